/*
 * Measures latency by chaining asynchronous GETs on one worker thread. measure() queues a step
 * that creates an Exchange under root_; its run() starts the warm-up, then warmedUp() chooses
 * between timing, the fallback and giving up. The GETs of an exchange go through get() and share
 * one deadline, and its normal paths end in finish(). The outcome travels through a Delivery held
 * first by the queued step and then by the Exchange, so the future ends even when either is
 * destroyed early.
 */
#include "services/engine/probe_worker.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPromise>
#include <QTimer>
#include <functional>
#include <memory>

namespace zelvan {
namespace {

using std::chrono::milliseconds;

ProbeFailure noResponse() {
    ProbeFailure failure;
    failure.kind = ProbeFailure::Kind::NoResponse;
    return failure;
}

// The one outcome of an exchange. Shared by the exchange and the step that creates it, so that
// an exchange abandoned (or never begun) when the thread ends still ends its future.
class Delivery {
public:
    Delivery() { promise_.start(); }
    // Runs when the last holder lets go. If nothing was delivered, it adds a NoResponse outcome,
    // because a QPromise destroyed unfinished would leave its future cancelled and without a
    // result.
    ~Delivery() {
        if (!delivered_) {
            ProbeOutcome abandoned;
            abandoned.failure = noResponse();
            deliver(std::move(abandoned));
        }
    }
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

    QFuture<ProbeOutcome> future() { return promise_.future(); }
    void deliver(ProbeOutcome outcome) {
        delivered_ = true;
        promise_.addResult(std::move(outcome));
        promise_.finish();
    }

private:
    QPromise<ProbeOutcome> promise_;
    bool delivered_ = false;
};

// One probe's exchange, on the worker's thread from its first step to its last.
class Exchange : public QObject {
public:
    Exchange(ProbeRequest request, std::shared_ptr<Delivery> delivery, QObject* root)
        : QObject(root), request_(std::move(request)), delivery_(std::move(delivery)) {}

    // The first step; runs on the worker's thread.
    void run() {
        client_ = new QNetworkAccessManager(this);
        client_->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1",
                                        static_cast<quint16>(request_.proxyPort)));
        url_ = request_.url;
        get([this](std::optional<ProbeFailure> failure) { warmedUp(std::move(failure)); });
    }

private:
    using Done = std::function<void(std::optional<ProbeFailure>)>;

    void warmedUp(std::optional<ProbeFailure> failure) {
        if (!failure) {
            timed();
            return;
        }
        // With fallbackMinRemaining at 2000 ms and 1500 ms left, the probe ends with the warm-up's
        // own failure; with exactly 2000 ms left, the fallback is still tried.
        if (std::chrono::steady_clock::now() + request_.fallbackMinRemaining > request_.deadline) {
            finish(std::move(failure));
            return;
        }
        outcome_.fellBackAfter = std::move(failure);
        // url_ stays on the fallback from here on, so timed() measures the address that answered.
        url_ = request_.fallbackUrl;
        get([this](std::optional<ProbeFailure> fallbackFailure) {
            if (fallbackFailure) {
                finish(std::move(fallbackFailure));
            } else {
                timed();
            }
        });
    }

    void timed() {
        // Started after the warm-up, so its connection set-up is not counted; the same client can
        // reuse the open connection for this GET. The time runs until the reply has finished, body
        // included.
        stopwatch_.start();
        get([this](std::optional<ProbeFailure> failure) {
            if (!failure) {
                outcome_.elapsedMs = stopwatch_.elapsed();
            }
            finish(std::move(failure));
        });
    }

    // One GET within the time left, which covers connecting too.
    void get(Done done) {
        // Computed afresh for each GET, so later ones get only what earlier ones left over. With
        // nothing left, done runs before get() returns, and no request is sent.
        const auto left = std::chrono::duration_cast<milliseconds>(
            request_.deadline - std::chrono::steady_clock::now());
        if (left <= milliseconds(0)) {
            done(noResponse());
            return;
        }
        QNetworkReply* reply = client_->get(QNetworkRequest(QUrl(QString::fromStdString(url_))));
        // Owned by the reply, so deleting the reply also removes its timer.
        auto* limit = new QTimer(reply);
        limit->setSingleShot(true);
        QObject::connect(limit, &QTimer::timeout, this, [reply, done] {
            // abort() emits finished() before it returns; with that handler still connected, done
            // would run twice for one GET.
            QObject::disconnect(reply, &QNetworkReply::finished, nullptr, nullptr);
            reply->abort();
            reply->deleteLater();
            done(noResponse());
        });
        QObject::connect(reply, &QNetworkReply::finished, this, [reply, limit, done] {
            limit->stop();
            reply->deleteLater();
            done(failureOf(*reply));
        });
        limit->start(left);
    }

    static std::optional<ProbeFailure> failureOf(QNetworkReply& reply) {
        // Zero when no HTTP answer arrived. The status is checked before error() because Qt also
        // reports an error for statuses such as 404, which must come out as HttpStatus with its
        // number.
        const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 400) {
            ProbeFailure failure;
            failure.kind = ProbeFailure::Kind::HttpStatus;
            failure.status = status;
            return failure;
        }
        if (reply.error() == QNetworkReply::TimeoutError ||
            reply.error() == QNetworkReply::OperationCanceledError) {
            return noResponse();
        }
        if (reply.error() != QNetworkReply::NoError) {
            ProbeFailure failure;
            failure.text = reply.errorString().toStdString();
            return failure;
        }
        reply.readAll();
        return std::nullopt;
    }

    void finish(std::optional<ProbeFailure> failure) {
        outcome_.failure = std::move(failure);
        delivery_->deliver(outcome_);
        // Deferred because finish() is called from callbacks that still run inside this object's
        // methods.
        deleteLater();
    }

    ProbeRequest request_;
    std::shared_ptr<Delivery> delivery_;
    ProbeOutcome outcome_;
    QNetworkAccessManager* client_ = nullptr;
    std::string url_;
    QElapsedTimer stopwatch_;
};

}  // namespace

ProbeWorker::ProbeWorker() : root_(new QObject) {
    thread_.setObjectName("probe");
    // Must come before any Exchange is created: a QObject's parent has to live in the same thread
    // as the child.
    root_->moveToThread(&thread_);
    // Exchanges still running when the thread ends go with their root, on that thread.
    QObject::connect(&thread_, &QThread::finished, root_, &QObject::deleteLater);
    thread_.start();
}

ProbeWorker::~ProbeWorker() {
    // Ends the event loop, then waits until the thread is done, since a QThread must not be
    // destroyed while running. Deleting root_ deletes its exchanges, which release their
    // deliveries.
    thread_.quit();
    thread_.wait();
}

QFuture<ProbeOutcome> ProbeWorker::measure(ProbeRequest request) {
    auto delivery = std::make_shared<Delivery>();
    QFuture<ProbeOutcome> future = delivery->future();
    // A copy of the pointer, so the queued step does not touch this ProbeWorker from the other
    // thread.
    QObject* const root = root_;
    QMetaObject::invokeMethod(
        root_,
        [request = std::move(request), delivery, root]() mutable {
            (new Exchange(std::move(request), std::move(delivery), root))->run();
        },
        Qt::QueuedConnection);
    return future;
}

}  // namespace zelvan
