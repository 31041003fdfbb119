#include "services/engine/probe_worker.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

#include "support/within.h"

namespace zelvan {
namespace {

using testing::within;

// A worker that goes away with exchanges in flight still ends every future with a failure:
// a coroutine awaiting it must never wait forever.
TEST(ProbeWorker, AbandonedExchangesEndTheirFutures) {
    // A proxy that accepts and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    std::vector<std::unique_ptr<QTcpSocket>> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = silent.nextPendingConnection()) {
            held.emplace_back(socket);
        }
    });
    auto worker = std::make_unique<ProbeWorker>();
    ProbeRequest request;
    request.proxyPort = silent.serverPort();
    request.url = "http://check.test/generate_204";
    request.fallbackUrl = request.url;
    request.deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    QFuture<ProbeOutcome> started = worker->measure(request);
    ASSERT_TRUE(within(3000, [&held] { return !held.empty(); })) << "the request is under way";
    QFuture<ProbeOutcome> queued = worker->measure(request);
    worker.reset();

    for (QFuture<ProbeOutcome>* future : {&started, &queued}) {
        ASSERT_TRUE(future->isFinished());
        ASSERT_EQ(future->resultCount(), 1);
        const ProbeOutcome outcome = future->result();
        EXPECT_FALSE(outcome.elapsedMs.has_value());
        ASSERT_TRUE(outcome.failure.has_value());
        EXPECT_EQ(outcome.failure->kind, ProbeFailure::Kind::NoResponse);
    }
}

}  // namespace
}  // namespace zelvan
