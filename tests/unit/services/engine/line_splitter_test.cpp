/*
 * Checks that splitting does not depend on where the input is cut. The chunks of each case go
 * through one splitter in order, then finish() hands over what is still pending, such as the
 * unterminated "d" of the first case.
 */
#include "services/engine/line_splitter.h"

#include <gtest/gtest.h>

namespace zelvan {
namespace {

TEST(LineSplitter, SplitsAtEveryLineEndAcrossChunks) {
    struct Case {
        std::vector<QByteArray> chunks;
        std::vector<std::string> lines;
    };
    // A "\r" closing one chunk pairs with a "\n" opening the next, so {"a\r", "\r\n"} yields one
    // empty line, not two.
    const Case cases[] = {
        {{"a\nb\r\nc\rd"}, {"a", "b", "c", "d"}},
        {{"a\r", "\nb"}, {"a", "b"}},
        {{"a\r", "\r\n"}, {"a", ""}},
        {{"\n\n"}, {"", ""}},
        {{"hal", "f line\n"}, {"half line"}},
        {{"bad \xff\xfe end\n"}, {"bad \xEF\xBF\xBD\xEF\xBF\xBD end"}},
        {{"\xD0", "\x9F\n"}, {"\xD0\x9F"}},  // a character cut between chunks stays whole
    };
    for (const Case& c : cases) {
        LineSplitter splitter;
        std::vector<std::string> lines;
        for (const QByteArray& chunk : c.chunks) {
            for (std::string& line : splitter.feed(chunk)) {
                lines.push_back(std::move(line));
            }
        }
        for (std::string& line : splitter.finish()) {
            lines.push_back(std::move(line));
        }
        EXPECT_EQ(lines, c.lines) << c.chunks.front().toStdString();
    }
}

}  // namespace
}  // namespace zelvan
