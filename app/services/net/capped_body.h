#pragma once
// A reply's body read as it arrives, up to a size cap. An answer that declares a larger length,
// or brings more bytes, is aborted at once, so memory follows the cap whatever the peer sends; so
// is one that fails on its way, so that it finishes.

#include <QByteArray>
#include <memory>

class QNetworkReply;

namespace zelvan {

class CappedBody {
public:
    // Starts reading `reply`, which outlives this object, keeping at most `limit` bytes.
    CappedBody(QNetworkReply& reply, qint64 limit);
    CappedBody(const CappedBody&) = delete;
    CappedBody& operator=(const CappedBody&) = delete;

    // Once the reply has finished: whether the cap ended it.
    bool tooLarge() const { return state_->tooLarge; }
    // Once the reply has finished: the whole body, what Qt still holds included.
    QByteArray take();

private:
    struct State {
        QByteArray body;
        bool tooLarge = false;
    };
    QNetworkReply& reply_;
    qint64 limit_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace zelvan
