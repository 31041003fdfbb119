#include "services/net/capped_body.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <algorithm>

namespace zelvan {
namespace {

// How much Qt's network thread reads ahead of ours before it waits for us to take it.
constexpr qint64 kReadAhead = 1024 * 1024;

void takeAvailable(QNetworkReply& reply, qint64 limit, QByteArray& body, bool& tooLarge) {
    if (tooLarge) {
        return;
    }
    if (body.size() + reply.bytesAvailable() > limit) {
        tooLarge = true;
        reply.abort();
        return;
    }
    body.append(reply.readAll());
}

}  // namespace

CappedBody::CappedBody(QNetworkReply& reply, qint64 limit) : reply_(reply), limit_(limit) {
    // The connections are the reply's, so they end with it; the state outlives this object.
    QObject::connect(&reply, &QNetworkReply::metaDataChanged, &reply,
                     [state = state_, limit, raw = &reply] {
                         bool known = false;
                         const qint64 declared =
                             raw->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
                         if (known && declared > limit && !state->tooLarge) {
                             state->tooLarge = true;
                             raw->abort();
                         }
                     });
    QObject::connect(&reply, &QNetworkReply::readyRead, &reply,
                     [state = state_, limit, raw = &reply] {
                         takeAvailable(*raw, limit, state->body, state->tooLarge);
                     });
    // Qt may report a failure of an answer whose head was good (a compressed body that unpacks
    // to far more than was sent) and then never finish the reply: it is ended, keeping that first
    // failure. An error status comes with its answer, which finishes as usual.
    QObject::connect(&reply, &QNetworkReply::errorOccurred, &reply, [raw = &reply] {
        const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 200 && status < 300) {
            QTimer::singleShot(0, raw, [raw] {
                if (!raw->isFinished()) {
                    raw->abort();
                }
            });
        }
    });
    reply.setReadBufferSize(std::min(kReadAhead, limit + 1));
}

QByteArray CappedBody::take() {
    takeAvailable(reply_, limit_, state_->body, state_->tooLarge);
    return std::exchange(state_->body, QByteArray());
}

}  // namespace zelvan
