/*
 * Collects bytes in pending_ until a line end arrives, then decodes the whole line at once, so a
 * UTF-8 character split between two chunks is still read intact. State carries over between feed()
 * calls, and finish() hands out the rest and resets it.
 */
#include "services/engine/line_splitter.h"

#include <QString>

namespace zelvan {
namespace {

std::string decode(const QByteArray& bytes) {
    return QString::fromUtf8(bytes).toStdString();
}

}  // namespace

std::vector<std::string> LineSplitter::feed(const QByteArray& bytes) {
    std::vector<std::string> lines;
    for (const char c : bytes) {
        // With "a\r" then "\nb", the first call returns "a" and the second skips the "\n" and
        // keeps "b" pending.
        if (c == '\n' && afterCarriageReturn_) {
            afterCarriageReturn_ = false;  // the second half of "\r\n"
            continue;
        }
        afterCarriageReturn_ = c == '\r';
        if (c == '\n' || c == '\r') {
            lines.push_back(decode(pending_));
            pending_.clear();
        } else {
            pending_.append(c);
        }
    }
    return lines;
}

std::vector<std::string> LineSplitter::finish() {
    std::vector<std::string> lines;
    if (!pending_.isEmpty()) {
        lines.push_back(decode(pending_));
        pending_.clear();
    }
    // Otherwise a "\n" opening the next stream would be swallowed.
    afterCarriageReturn_ = false;
    return lines;
}

}  // namespace zelvan
