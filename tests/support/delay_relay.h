#pragma once
// A TCP relay on 127.0.0.1 that holds every chunk for a fixed time in each direction: a path
// with a known round trip (twice the delay) without kernel traffic shaping.

#include <QObject>
#include <QTcpServer>
#include <chrono>

namespace zelvan::testing {

class DelayRelay : public QObject {
public:
    // Forwards connections to 127.0.0.1:`targetPort`, delaying each direction by `delay`.
    DelayRelay(quint16 targetPort, std::chrono::milliseconds delay);

    quint16 port() const { return server_.serverPort(); }

private:
    void accept();

    QTcpServer server_;
    quint16 targetPort_;
    std::chrono::milliseconds delay_;
};

}  // namespace zelvan::testing
