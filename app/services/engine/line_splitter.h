#pragma once
// Cuts a stream of output bytes into text lines, at "\n", "\r\n" or "\r", whichever the program
// writes, even when a chunk ends between "\r" and "\n".

#include <QByteArray>
#include <string>
#include <vector>

namespace zelvan {

class LineSplitter {
public:
    // The lines completed by `bytes`, decoded as UTF-8 with malformed sequences replaced.
    std::vector<std::string> feed(const QByteArray& bytes);
    // The unfinished last line, if any; call when the stream has ended.
    std::vector<std::string> finish();

private:
    QByteArray pending_;
    bool afterCarriageReturn_ = false;
};

}  // namespace zelvan
