// Answers built to exhaust the client: a compressed body that unpacks to gigabytes ends at once
// with its own message, not at the time limit; a list longer than a subscription keeps is cut.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "core/errors.h"
#include "core/lang.h"
#include "core/subscription/subscription_changes.h"
#include "services/subscriptions/subscription_service.h"
#include "support/local_http_server.h"
#include "support/run_task.h"

namespace zelvan {
namespace {

using namespace std::chrono_literals;
using testing::HttpRequest;
using testing::HttpResponse;
using testing::LocalHttpServer;

// `size` zero bytes, gzip-compressed (quickly rather than small), made a piece at a time.
std::string gzipZeros(std::size_t size) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    const std::string piece(std::size_t{1} << 20, '\0');
    std::string out;
    char buffer[1 << 16];
    for (std::size_t done = 0; done < size; done += piece.size()) {
        const bool last = done + piece.size() >= size;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        stream.avail_in = static_cast<uInt>(piece.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

TEST(SubscriptionServiceLimitsTest, ACompressedBombEndsAtOnceWithItsMessage) {
    Lang::setCurrent("en");
    const HttpResponse bomb =
        HttpResponse::ok(gzipZeros(std::size_t{2} << 30), {{"Content-Encoding", "gzip"}});
    LocalHttpServer server([&](const HttpRequest&) { return bomb; });
    SubscriptionService::Options options;
    options.timeout = 20s;
    options.proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    SubscriptionService service({}, "hw-123", options);
    std::string message;
    try {
        testing::runTask(service.fetch(server.url("/sub")));
    } catch (const std::exception& e) {
        message = errorText(e);
    }
    // Not "Request timed out after 20 s": Qt reports the bomb and then never finishes the reply.
    EXPECT_EQ(message, "Exception: The subscription's compressed answer could not be unpacked");
    Lang::setCurrent("system");
}

// A seller's list longer than a subscription keeps: the first servers, in the seller's order,
// and the count of those left out.
TEST(SubscriptionServiceLimitsTest, AListPastTheLimitKeepsItsFirstServers) {
    std::string body;
    for (std::size_t i = 0; i < kMaxServersPerSubscription + 5; ++i) {
        body += "trojan://pw@h" + std::to_string(i) + ".example:443#S" + std::to_string(i) + "\n";
    }
    LocalHttpServer server([&](const HttpRequest&) { return HttpResponse::ok(body); });
    SubscriptionService::Options options;
    options.proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    SubscriptionService service({}, "hw-123", options);
    const SubscriptionResult result = testing::runTask(service.fetch(server.url("/sub")));
    ASSERT_EQ(result.servers.size(), kMaxServersPerSubscription);
    EXPECT_EQ(result.servers.front().name, "S0");
    EXPECT_EQ(result.servers.back().name, "S" + std::to_string(kMaxServersPerSubscription - 1));
    EXPECT_EQ(result.overLimit, 5u);
}

}  // namespace
}  // namespace zelvan
