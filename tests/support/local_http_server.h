#pragma once
// A scriptable HTTP/1.1 server on 127.0.0.1 for tests: a handler chooses each answer (status,
// raw header bytes, body, a delay, a stall or a dropped connection), and every request is
// recorded with its headers. Connections are kept alive between requests unless an answer
// says otherwise.

#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvan::testing {

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;
    std::string target;   // path and query as sent
    HeaderPairs headers;  // in arrival order, values without surrounding blanks
    std::string body;

    // The first header of that name, matched without regard to letter case.
    std::optional<std::string> header(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    HeaderPairs headers;  // written byte for byte; Content-Length is added when missing
    std::string body;
    // Wait this long before answering.
    std::chrono::milliseconds delay{0};
    // Send only the first this-many bytes of the answer, then hold the connection silently.
    std::optional<std::size_t> stallAfter;
    // Close the connection without answering.
    bool drop = false;
    // Close the connection after answering (otherwise it stays open for the next request).
    bool close = false;
    // Send `body` over and over as a chunked body that never ends, as fast as the peer reads,
    // until the peer closes the connection.
    bool endless = false;

    static HttpResponse ok(std::string body, HeaderPairs headers = {});
    static HttpResponse redirect(std::string location, int status = 302);
};

class LocalHttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    // Listens on a free loopback port at once. Without a handler every request gets a 404. With
    // `tls` it speaks HTTPS (only complete handshakes reach the handler).
    explicit LocalHttpServer(Handler handler = {},
                             std::optional<QSslConfiguration> tls = std::nullopt);
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    void setHandler(Handler handler) { handler_ = std::move(handler); }

    quint16 port() const { return server_->serverPort(); }
    // "http://127.0.0.1:<port>" (https with TLS) followed by `target`.
    std::string url(std::string_view target = "/") const;

    // Complete requests, in arrival order.
    const std::vector<HttpRequest>& requests() const { return requests_; }
    // Accepted connections, including those that never sent a readable request.
    int connectionCount() const { return connections_; }

    // A loopback port nobody listens on (bound, then released).
    static quint16 closedPort();

private:
    struct Connection {
        enum class State { Reading, Answering, Done };
        std::string buffer;
        State state = State::Reading;
    };

    void accept();
    // Answers every complete request in the buffer, in order, while the connection allows.
    void serve(QTcpSocket* socket, const std::shared_ptr<Connection>& connection);
    // Sends a delayed answer, then goes on with requests that arrived meanwhile.
    void finish(QTcpSocket* socket, const std::shared_ptr<Connection>& connection,
                const HttpResponse& response);

    Handler handler_;
    std::unique_ptr<QTcpServer> server_;
    bool tls_ = false;
    std::vector<HttpRequest> requests_;
    int connections_ = 0;
};

}  // namespace zelvan::testing
