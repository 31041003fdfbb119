// Latency probe accuracy: a vless server (Debian's v2ray) behind a relay that delays each
// direction by D ms, probed through the engine with v2ray as the probe core. Prints, for each D,
// the round trip of the same path measured directly (an HTTP request over an open connection
// through an identical relay to the check server) and the probe's results.
//
//   bench_probe_accuracy [ROUNDS]      (needs v2ray and openssl; loopback only)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <numeric>

#include "e2e/v2ray_peer.h"
#include "services/engine/desktop_engine.h"
#include "support/delay_relay.h"
#include "support/local_http_server.h"
#include "support/run_task.h"

namespace {

using namespace zelvan;
using namespace std::chrono_literals;

constexpr const char* kUuid = "b831381d-6324-4d53-ad4f-8cda48b30811";

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One GET over an already open connection through the relay: the path's round trip.
double directRoundTrip(quint16 relayPort) {
    QTcpSocket socket;
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket.connectToHost(QHostAddress::LocalHost, relayPort);
    socket.waitForConnected(2000);
    // Let the relay's own upstream connection settle first.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 50) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QElapsedTimer timer;
    timer.start();
    socket.write("GET /generate_204 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    while (!socket.canReadLine() && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        socket.waitForReadyRead(1);
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;

    testing::LocalHttpServer check([](const testing::HttpRequest&) {
        testing::HttpResponse answer;
        answer.status = 204;
        return answer;
    });
    testing::V2rayPeer server(
        Json{{"protocol", "vless"},
             {"settings", {{"clients", {{{"id", kUuid}}}}, {"decryption", "none"}}}});
    QTemporaryDir coreDir;
    QFile::link(ZELVAN_V2RAY_ADAPTER_PATH, coreDir.filePath("xray"));

    AppSettings settings;
    settings.pingUrl = check.url("/generate_204");
    DesktopEngine::Options options;
    options.coreDir = coreDir.path();
    options.primaryCheckUrl = settings.pingUrl;
    options.fallbackCheckUrl = settings.pingUrl;
    DesktopEngine engine([](const CoreStatus&) {}, [&] { return settings; }, options);

    std::printf("%-8s %-14s %-14s %-14s %-10s\n", "delay", "true RTT (ms)", "probe median",
                "probe mean", "error");
    for (const auto delay : {0ms, 20ms, 40ms}) {
        testing::DelayRelay toServer(static_cast<quint16>(server.port()), delay);
        testing::DelayRelay toCheck(check.port(), delay);
        std::vector<double> direct;
        std::vector<double> probed;
        const std::string link = "vless://" + std::string(kUuid) +
                                 "@127.0.0.1:" + std::to_string(toServer.port()) +
                                 "?type=tcp&security=none#b";
        for (int i = 0; i < rounds; ++i) {
            direct.push_back(directRoundTrip(toCheck.port()));
            probed.push_back(
                static_cast<double>(testing::runTask(engine.ping(ServerItem("bench", link)))));
        }
        const double trueRtt = median(direct);
        const double probeMedian = median(probed);
        const double mean = std::accumulate(probed.begin(), probed.end(), 0.0) / rounds;
        std::printf("%-8lld %-14.1f %-14.1f %-14.1f %+.1f ms\n",
                    static_cast<long long>(delay.count()), trueRtt, probeMedian, mean,
                    probeMedian - trueRtt);
    }

    // Thirty servers measured six at a time, as a measurement run of the controller does.
    QElapsedTimer timer;
    timer.start();
    testing::DelayRelay slow(static_cast<quint16>(server.port()), 40ms);
    const std::string link = "vless://" + std::string(kUuid) +
                             "@127.0.0.1:" + std::to_string(slow.port()) +
                             "?type=tcp&security=none#b";
    int running = 0;
    int done = 0;
    int started = 0;
    std::function<void()> startNext = [&] {
        while (running < 6 && started < 30) {
            ++running;
            ++started;
            QCoro::connect(engine.ping(ServerItem("bench", link)), &app, [&](std::int64_t) {
                --running;
                ++done;
                startNext();
            });
        }
    };
    startNext();
    while (done < 30) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    std::printf("30 servers (40 ms each way), 6 at a time: %.0f ms\n",
                static_cast<double>(timer.elapsed()));
    return 0;
}
