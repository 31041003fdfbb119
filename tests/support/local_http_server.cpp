/*
 * Answers HTTP/1.1 requests over Qt sockets, driven by socket signals and timers. accept() gives
 * each socket its own shared Connection; arriving bytes collect in its buffer, and serve() cuts
 * complete requests off the front, records them, asks the handler and hands the answer to send().
 * The Connection's state keeps answers in request order: serve() works only while it is Reading, a
 * delayed answer holds it at Answering until finish() resumes, and Done is final. What send()
 * returns decides between Reading and Done.
 */
#include "support/local_http_server.h"

#include <QHostAddress>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace zelvan::testing {
namespace {

// Longest request head we wait for before calling the bytes garbage.
constexpr std::size_t kMaxHead = 64 * 1024;

// Folds ASCII letters only, whatever the locale; other bytes pass unchanged.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// The result is a view into the caller's text, so copy it before that text changes. All-blank
// input gives an empty view.
std::string_view stripBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// A status not listed still needs some phrase for its status line: 204 is sent as "HTTP/1.1 204
// Status".
const char* reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 307:
            return "Temporary Redirect";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

bool hasHeader(const HeaderPairs& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (lower(key) == lower(name)) {
            return true;
        }
    }
    return false;
}

std::string serialize(const HttpResponse& response) {
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " +
                      reasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) {
        out += name + ": " + value + "\r\n";
    }
    // The body is left to stream(), which frames it in chunks, so no length is announced here.
    if (response.endless) {
        return out + "Transfer-Encoding: chunked\r\n\r\n";
    }
    // A Content-Length from the handler wins in any letter case, even when it disagrees with the
    // body's size.
    if (!hasHeader(response.headers, "Content-Length")) {
        out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    }
    if (response.close && !hasHeader(response.headers, "Connection")) {
        out += "Connection: close\r\n";
    }
    return out + "\r\n" + response.body;
}

// Reads one request from the front of `buffer` and removes it; absent while it is incomplete.
std::optional<HttpRequest> takeRequest(std::string& buffer) {
    // Until head and body are both complete the buffer stays untouched, so the next call parses
    // again from the start.
    const std::size_t headEnd = buffer.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
        return std::nullopt;
    }
    HttpRequest request;
    std::size_t lineStart = 0;
    bool first = true;
    std::size_t contentLength = 0;
    // The last header line ends at headEnd itself, so the search for its line end succeeds. For
    // "GET / HTTP/1.1" and a blank line, headEnd and lineEnd are both 14, lineStart becomes 16 and
    // the loop stops.
    while (lineStart < headEnd) {
        std::size_t lineEnd = buffer.find("\r\n", lineStart);
        const std::string_view line(buffer.data() + lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        if (first) {
            first = false;
            const std::size_t space = line.find(' ');
            // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters
            // from 4. Without a second space the count is huge and substr stops at the end of the
            // line.
            const std::size_t secondSpace = line.find(' ', space + 1);
            request.method = std::string(line.substr(0, space));
            request.target = std::string(line.substr(space + 1, secondSpace - space - 1));
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        std::string name(stripBlanks(line.substr(0, colon)));
        std::string value(stripBlanks(line.substr(colon + 1)));
        if (lower(name) == "content-length") {
            // A value that doesn't start with a number counts as 0, meaning no body; of repeated
            // headers the last one counts.
            contentLength = std::strtoull(value.c_str(), nullptr, 10);
        }
        request.headers.emplace_back(std::move(name), std::move(value));
    }
    const std::size_t bodyStart = headEnd + 4;
    if (buffer.size() < bodyStart + contentLength) {
        return std::nullopt;
    }
    request.body = buffer.substr(bodyStart, contentLength);
    // Removes just this request; bytes of a following one stay at the front for serve()'s next
    // round.
    buffer.erase(0, bodyStart + contentLength);
    return request;
}

// Keeps a chunked body flowing: a chunk more whenever little is left to write, so the bytes
// wait in the peer's buffers rather than in this process.
void stream(QTcpSocket* socket, const std::string& piece) {
    constexpr qint64 kLowWater = 256 * 1024;
    std::string chunk;
    // Repeats the piece until the chunk holds at least 64 KiB. An empty piece would loop forever,
    // which is why send() puts "x" in its place.
    for (int i = 0; chunk.size() < 64 * 1024; ++i) {
        chunk += piece;
    }
    char size[32];
    // Chunk sizes are written in hexadecimal: a piece of "x" gives 65536 bytes and the line
    // "10000".
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    chunk = size + chunk + "\r\n";
    // Over TLS the bytes wait encrypted, and bytesToWrite() alone would never rise.
    auto* tls = qobject_cast<QSslSocket*>(socket);
    // Holds its own copy of the chunk, because it runs on later signals, long after stream() has
    // returned.
    auto refill = [socket, tls, chunk] {
        while (socket->bytesToWrite() + (tls != nullptr ? tls->encryptedBytesToWrite() : 0) <
               kLowWater) {
            socket->write(chunk.data(), static_cast<qint64>(chunk.size()));
        }
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, refill);
    if (tls != nullptr) {
        QObject::connect(tls, &QSslSocket::encryptedBytesWritten, socket, refill);
    }
    refill();
}

// Writes the answer; true when the connection stays open for the next request.
bool send(QTcpSocket* socket, const HttpResponse& response) {
    // Checked first, so a drop overrides every other setting of the answer except the delay, which
    // serve() has already waited out.
    if (response.drop) {
        socket->disconnectFromHost();
        return false;
    }
    if (response.endless) {
        const std::string head = serialize(response);
        socket->write(head.data(), static_cast<qint64>(head.size()));
        stream(socket, response.body.empty() ? std::string("x") : response.body);
        // The connection is still open, but false makes the caller mark it Done, so no later
        // answer lands inside the endless body.
        return false;
    }
    const std::string bytes = serialize(response);
    // The limit counts the head too: 10 on a status 200 sends just "HTTP/1.1 2". A limit beyond
    // the answer's size sends all of it.
    const std::size_t count = std::min(bytes.size(), response.stallAfter.value_or(bytes.size()));
    socket->write(bytes.data(), static_cast<qint64>(count));
    // Being set is enough: even a limit that cuts nothing off holds the connection, and it takes
    // precedence over close.
    if (response.stallAfter) {
        return false;  // silent from here on
    }
    if (response.close) {
        socket->disconnectFromHost();  // after the pending bytes are written
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> HttpRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (lower(key) == lower(name)) {
            return value;
        }
    }
    return std::nullopt;
}

HttpResponse HttpResponse::ok(std::string body, HeaderPairs headers) {
    HttpResponse response;
    response.body = std::move(body);
    response.headers = std::move(headers);
    return response;
}

HttpResponse HttpResponse::redirect(std::string location, int status) {
    HttpResponse response;
    response.status = status;
    response.headers.emplace_back("Location", std::move(location));
    return response;
}

LocalHttpServer::LocalHttpServer(Handler handler, std::optional<QSslConfiguration> tls)
    : handler_(std::move(handler)), tls_(tls.has_value()) {
    // Both kinds are held as a QTcpServer, so accept() treats them alike; stream() finds out by a
    // cast whether a socket is encrypted.
    if (tls) {
        auto secure = std::make_unique<QSslServer>();
        secure->setSslConfiguration(*tls);
        server_ = std::move(secure);
    } else {
        server_ = std::make_unique<QTcpServer>();
    }
    // A TLS connection is pending only once its handshake is done.
    QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, server_.get(),
                     [this] { accept(); });
    // Both signals may announce the same connection. accept() empties the queue, so the second
    // call finds nothing and the connection is counted once.
    QObject::connect(server_.get(), &QTcpServer::newConnection, server_.get(),
                     [this] { accept(); });
    if (!server_->listen(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("local HTTP server: " + server_->errorString().toStdString());
    }
}

std::string LocalHttpServer::url(std::string_view target) const {
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port()) +
           std::string(target);
}

quint16 LocalHttpServer::closedPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("local HTTP server: no free port");
    }
    // The number is read before the probe's destructor closes the port; nothing reserves it
    // afterwards.
    return probe.serverPort();
}

void LocalHttpServer::accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        ++connections_;
        // The socket is the server's child; it goes when the connection or the server does.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Shared by the read handler and any delay timer, so the buffer and state last as long as
        // either needs them.
        auto connection = std::make_shared<Connection>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, connection] {
            const QByteArray chunk = socket->readAll();
            // Bytes are collected in every state; while an answer is delayed, serve() returns at
            // once and they wait here.
            connection->buffer.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
            serve(socket, connection);
        });
    }
}

void LocalHttpServer::serve(QTcpSocket* socket, const std::shared_ptr<Connection>& connection) {
    while (connection->state == Connection::State::Reading && !connection->buffer.empty()) {
        std::string& buffer = connection->buffer;
        // Not HTTP (a TLS handshake, say): answer as a plain server would, and close.
        const bool garbage =
            buffer.front() < 'A' || buffer.front() > 'Z' ||
            (buffer.size() > kMaxHead && buffer.find("\r\n\r\n") == std::string::npos);
        // The first byte must be a capital letter, as in "GET"; a lower-case method is refused
        // too. The size limit applies only while no blank line has arrived, so a large body after
        // a complete head passes.
        if (garbage) {
            connection->state = Connection::State::Done;
            HttpResponse bad;
            bad.status = 400;
            bad.close = true;
            send(socket, bad);
            return;
        }
        std::optional<HttpRequest> request = takeRequest(buffer);
        if (!request) {
            return;  // wait for the rest
        }
        // Recorded before the handler runs, so requests() already includes it there. The handler's
        // reference points into this vector and can dangle once another request is added; copy
        // what must be kept.
        requests_.push_back(std::move(*request));
        HttpResponse response;
        if (handler_) {
            response = handler_(requests_.back());
        } else {
            response.status = 404;
        }
        if (response.delay.count() > 0) {
            // Leaving Reading keeps later requests in the buffer, so none is answered ahead of
            // this one. The socket is the timer's context: if it is deleted first, finish() is not
            // called.
            connection->state = Connection::State::Answering;
            QTimer::singleShot(response.delay, socket, [this, socket, connection, response] {
                finish(socket, connection, response);
            });
            return;
        }
        if (!send(socket, response)) {
            connection->state = Connection::State::Done;
        }
    }
}

void LocalHttpServer::finish(QTcpSocket* socket, const std::shared_ptr<Connection>& connection,
                             const HttpResponse& response) {
    // The state must be Reading again before serve() is called, or its loop would not run.
    // Requests already in the buffer bring no further readyRead, so they are served from here.
    connection->state =
        send(socket, response) ? Connection::State::Reading : Connection::State::Done;
    if (connection->state == Connection::State::Reading) {
        serve(socket, connection);  // a request that arrived meanwhile
    }
}

}  // namespace zelvan::testing
