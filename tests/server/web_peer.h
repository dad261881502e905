#pragma once

// Raw HTTP and WebSocket on a plain socket, for tests that speak to the web listener, politely or
// not. Built on the raw Pomelo peer's socket.
#include <map>
#include <string>

#include "pomelo/raw_peer.h"
#include "pomelo/websocket.h"
#include "server/fixture.h"
#include "server/web_front.h"

namespace webpeer {

using namespace std::chrono_literals;
using rawpeer::RawConnection;

struct HttpReply {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string Header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// Bytes from a socket with a deadline; what has come stays in `buf`.
inline bool Fill(int fd, std::string& buf, std::chrono::steady_clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char tmp[16384];
    auto n = ::recv(fd, tmp, sizeof tmp, 0);
    if (n <= 0) return false;
    buf.append(tmp, static_cast<std::size_t>(n));
    return true;
}

// Reads one answer: its head, then as many body bytes as it says (none for HEAD, 101 or 304).
inline std::optional<HttpReply> ReadReply(int fd, std::string& buf, bool headOnly = false,
                                          std::chrono::milliseconds timeout = 5000ms) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t end;
    while ((end = buf.find("\r\n\r\n")) == std::string::npos)
        if (!Fill(fd, buf, deadline)) return std::nullopt;
    HttpReply r;
    std::string head = buf.substr(0, end + 2);
    buf.erase(0, end + 4);
    auto eol = head.find("\r\n");
    auto line = head.substr(0, eol);
    if (line.size() < 12 || line.compare(0, 9, "HTTP/1.1 ") != 0) return std::nullopt;
    r.status = std::atoi(line.c_str() + 9);
    std::size_t pos = eol + 2;
    while (pos < head.size()) {
        auto e = head.find("\r\n", pos);
        auto h = head.substr(pos, e - pos);
        pos = e + 2;
        auto colon = h.find(':');
        std::string name = h.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto value = h.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        r.headers[name] = value;
    }
    if (headOnly || r.status == 101 || r.status == 304) return r;
    std::size_t length = static_cast<std::size_t>(std::atoll(r.Header("content-length").c_str()));
    while (buf.size() < length)
        if (!Fill(fd, buf, deadline)) return std::nullopt;
    r.body = buf.substr(0, length);
    buf.erase(0, length);
    return r;
}

// One request on a connection of its own.
inline std::optional<HttpReply> Get(std::uint16_t port, const std::string& path,
                                    const std::vector<std::string>& headers = {},
                                    const std::string& method = "GET") {
    auto c = RawConnection::Dial(port);
    if (!c.Ok()) return std::nullopt;
    std::string req = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    for (auto& h : headers) req += h + "\r\n";
    req += "\r\n";
    c.Send(req.data(), req.size());
    std::string buf;
    return ReadReply(c.fd(), buf, method == "HEAD");
}

inline std::string UpgradeRequest(std::uint16_t port, const std::vector<std::string>& extra = {}) {
    std::string req = "GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                      "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    for (auto& h : extra) req += h + "\r\n";
    return req + "\r\n";
}

// A WebSocket client on a raw socket: sends masked frames it is told to, reads the server's.
class WsPeer {
  public:
    // Dials and upgrades; Ok() is false unless the answer was 101.
    static WsPeer Open(std::uint16_t port, const std::vector<std::string>& extra = {}) {
        WsPeer p;
        p.conn_ = RawConnection::Dial(port);
        if (!p.conn_.Ok()) return p;
        auto req = UpgradeRequest(port, extra);
        p.conn_.Send(req.data(), req.size());
        auto r = webpeer::ReadReply(p.conn_.fd(), p.buf_);
        p.upgraded_ = r && r->status == 101 &&
                      r->Header("sec-websocket-accept") == pomelo::ws::AcceptKey("dGhlIHNhbXBsZSBub25jZQ==");
        return p;
    }
    bool Ok() const { return upgraded_; }
    RawConnection& Raw() { return conn_; }

    bool SendFrame(pomelo::ws::Opcode op, pomelo::ByteView payload, bool fin = true) {
        return conn_.Send(pomelo::ws::EncodeClientFrame(op, payload, 0x1a2b3c4d, fin));
    }
    bool SendPackage(pomelo::PackageType t, std::string_view body = {}) {
        return SendFrame(pomelo::ws::Opcode::Binary, *pomelo::EncodePackage(t, body));
    }
    bool SendRequest(std::uint32_t id, const std::string& route, const nlohmann::json& body) {
        auto m = pomelo::EncodeMessage({pomelo::MessageType::Request, id, route, body.dump()});
        return SendFrame(pomelo::ws::Opcode::Binary, *pomelo::EncodePackage(pomelo::PackageType::Data, *m));
    }

    std::optional<pomelo::ws::Frame> ReadFrame(std::chrono::milliseconds timeout = 5000ms) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            auto d = pomelo::ws::DecodeServerFrame(
                pomelo::ByteView(reinterpret_cast<const std::uint8_t*>(buf_.data()), buf_.size()), 1 << 24);
            if (d.error == pomelo::ws::FrameError::None) {
                buf_.erase(0, d.consumed);
                return d.frame;
            }
            if (d.error != pomelo::ws::FrameError::Incomplete) return std::nullopt;
            if (!Fill(conn_.fd(), buf_, deadline)) {
                ended_ = std::chrono::steady_clock::now() < deadline;
                return std::nullopt;
            }
        }
    }

    // The next package of the type, each from a binary frame of its own; nothing on a close.
    std::optional<pomelo::Package> ReadPackage(pomelo::PackageType t,
                                               std::chrono::milliseconds timeout = 5000ms) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (auto f = ReadFrame(std::chrono::duration_cast<std::chrono::milliseconds>(
                   deadline - std::chrono::steady_clock::now()))) {
            if (f->opcode != pomelo::ws::Opcode::Binary) {
                if (f->opcode == pomelo::ws::Opcode::Close) closeCode_ = CloseCode(*f);
                return std::nullopt;
            }
            auto d = pomelo::DecodePackage(f->payload);
            // One whole package per frame, nothing more.
            if (d.error != pomelo::DecodeError::None || d.consumed != f->payload.size()) return std::nullopt;
            if (d.package.type == t) return d.package;
        }
        return std::nullopt;
    }

    std::optional<nlohmann::json> ReadReply() {
        auto p = ReadPackage(pomelo::PackageType::Data);
        if (!p) return std::nullopt;
        auto m = pomelo::DecodeMessage(p->body);
        if (m.error != pomelo::DecodeError::None) return std::nullopt;
        return nlohmann::json::parse(m.message.body, nullptr, false);
    }

    bool Handshake() {
        if (!SendPackage(pomelo::PackageType::Handshake, pomelo::MakeHandshakeRequest("raw", "1")))
            return false;
        auto p = ReadPackage(pomelo::PackageType::Handshake);
        if (!p) return false;
        SendPackage(pomelo::PackageType::HandshakeAck);
        return true;
    }

    // Reads until the server's close frame and the end of the connection; the frame's code, or 0
    // when the connection ended without one, or -1 when it did not end in time.
    int WaitClose(std::chrono::milliseconds timeout = 3000ms) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (auto f = ReadFrame(std::chrono::duration_cast<std::chrono::milliseconds>(
                   deadline - std::chrono::steady_clock::now())))
            if (f->opcode == pomelo::ws::Opcode::Close) closeCode_ = CloseCode(*f);
        return ended_ ? closeCode_ : -1;
    }

  private:
    static int CloseCode(const pomelo::ws::Frame& f) {
        return f.payload.size() >= 2 ? (f.payload[0] << 8) | f.payload[1] : 0;
    }
    RawConnection conn_;
    std::string buf_;
    bool upgraded_ = false;
    int closeCode_ = 0;
    bool ended_ = false;  // the server hung up
};

// The game server with the web listener in front of it, on free loopback ports.
struct WebFixture {
    explicit WebFixture(pomelo::ServerOptions options = GameServerFixture::Defaults(),
                        server::WebOptions web = {})
        : game(options) {
        front = std::make_unique<server::WebFront>(std::move(web), *game.transport);
        front->Start();
    }
    ~WebFixture() { front->Stop(); }
    std::uint16_t Port() const { return front->Port(); }

    GameServerFixture game;
    std::unique_ptr<server::WebFront> front;
};

}  // namespace webpeer
