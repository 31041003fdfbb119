// Any bytes as a message on the owner's socket, arriving in pieces of any size (the first byte
// chooses it): the scanner tells the same whichever way the bytes come, a message it calls
// complete is all there for the reader, and whatever that reads is decoded or refused.
#include <QByteArray>
#include <QDataStream>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "services/store/data_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using zelvan::owner_protocol::MessageScanner;
    if (size == 0) {
        return 0;
    }
    const qsizetype piece = data[0] % 64 + 1;
    const QByteArray message(reinterpret_cast<const char*>(data + 1),
                             static_cast<qsizetype>(size - 1));

    MessageScanner atOnce;
    const MessageScanner::State whole = atOnce.scan(message);
    MessageScanner inPieces;
    QByteArray received;
    MessageScanner::State state = MessageScanner::State::Incomplete;
    for (qsizetype at = 0; state == MessageScanner::State::Incomplete && at < message.size();
         at += piece) {
        received += message.mid(at, piece);
        state = inPieces.scan(received);
    }
    if (state != whole) {
        __builtin_trap();
    }
    if (whole == MessageScanner::State::Complete) {
        QDataStream in(message);
        QStringList read;
        in >> read;
        if (in.status() == QDataStream::ReadPastEnd) {
            __builtin_trap();  // called complete, yet the reader ran out of bytes
        }
        if (in.status() == QDataStream::Ok) {
            (void)zelvan::owner_protocol::decodeCommand(read);
        }
    }
    return 0;
}
