/*
 * Accepts TCP connections on a pool of io_contexts and carries each through a loop: read, parse,
 * dispatch, send, then start over or close. Accept picks a context and registers the Connection;
 * its later steps run as handlers on that context, without a lock on its fields. Dispatch reads
 * routes and upgrades without a lock too, so they must be filled before Start. One timer per
 * connection bounds both the wait for a request and each write. An answer of 101 on an upgrade
 * route leaves the loop and gives the raw descriptor away. Stop closes everything and joins the
 * pool before freeing what the handlers use.
 */
#include "server/http_server.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <asio.hpp>

#include "pomelo/connection_registry.h"
#include "pomelo/context_pool.h"

namespace server::http {

using asio::ip::tcp;

class Connection;

// Connections keep a plain reference to this and the accept handlers a raw pointer, so it must
// outlive every handler in the pool.
struct Server::Impl {
    explicit Impl(ServerOptions o) : options(std::move(o)) {}

    struct UpgradeRoute {
        std::string path;
        Handler answer;
        TakeOver take;
    };

    ServerOptions options;
    std::vector<std::pair<std::string, Handler>> routes;
    // SendThenHandOver keeps a reference into an element across an asynchronous write, so this
    // must not grow while serving.
    std::vector<UpgradeRoute> upgrades;
    pomelo::ContextPool pool;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<asio::steady_timer> acceptWait;
    std::atomic<std::uint64_t> nextId{1};
    // Not atomic: Start and Stop must not run at the same time.
    bool running = false;

    pomelo::ConnectionRegistry<Connection> registry;

    void Accept();
    void Unregister(std::uint64_t id, const std::string& address);
    // The answer, and the upgrade route when it is one.
    Response Dispatch(const Request& request, const UpgradeRoute*& upgrade) const;
};

// Each pending operation holds a shared_ptr to the connection, which therefore lives until its
// last handler has run. At most one read or write is outstanding at a time.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(Server::Impl& server, std::shared_ptr<asio::io_context> io, tcp::socket socket,
               std::uint64_t id, std::string address)
        : ioHold_(std::move(io)),
          server_(server),
          socket_(std::move(socket)),
          timer_(*ioHold_),
          id_(id),
          address_(std::move(address)) {}

    void Start(bool over) {
        // Stop may have queued Close ahead of this call, in which case the socket is gone already.
        if (closed_) return;
        // A head and its body go in separate writes: waiting for the first's acknowledgement
        // before sending the rest of a short answer would cost a round of delayed acks.
        std::error_code ignored;
        socket_.set_option(tcp::no_delay(true), ignored);
        if (over) return Send(Response::Text(503, "too many connections").Closing(), false);
        ArmRequestDeadline();
        Read();
    }

    // The timer, a failed read or write and Stop can all end up here; closed_ makes the later
    // calls do nothing, so the registry entry is removed once. Handlers still queued see closed_
    // and return.
    void Close() {
        if (closed_) return;
        closed_ = true;
        std::error_code ignored;
        timer_.cancel();
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
        server_.Unregister(id_, address_);
    }

    asio::io_context& Context() { return *ioHold_; }
    std::uint64_t Id() const { return id_; }

  private:
    // Armed once per request and not again by Read, so bytes arriving one by one do not extend it.
    void ArmRequestDeadline() { Arm(server_.options.requestTimeout); }

    // One timer for whatever the connection waits on: the rest of a request, or a write.
    void Arm(std::chrono::milliseconds after) {
        timer_.expires_after(after);
        // Setting a new expiry cancels the old wait, but a handler that was already queued still
        // arrives without an error. Its generation is then behind timerGen_, so it cannot close
        // the connection for a deadline that was met.
        timer_.async_wait([self = shared_from_this(), gen = ++timerGen_](std::error_code ec) {
            if (!ec && gen == self->timerGen_) self->Close();
        });
    }

    void Read() {
        socket_.async_read_some(
            asio::buffer(readbuf_), [self = shared_from_this()](std::error_code ec, std::size_t n) {
                if (self->closed_) return;
                if (ec) return self->Close();
                self->buf_.append(reinterpret_cast<const char*>(self->readbuf_.data()), n);
                self->Process();
            });
    }

    // Parses from the front of buf_ anew after each read, into a fresh Request, so nothing is kept
    // from an incomplete try. The refusals below all close: where the next request would begin is
    // not known.
    void Process() {
        Request request;
        auto parsed = ParseRequest(buf_, server_.options.limits, request);
        switch (parsed.status) {
            case ParseStatus::Incomplete:
                return Read();
            case ParseStatus::Bad:
                return Send(Response::Text(400, "bad request").Closing(), false);
            case ParseStatus::HeadTooLarge:
                return Send(Response::Text(431, "request head too large").Closing(), false);
            case ParseStatus::BodyTooLarge:
                return Send(Response::Text(413, "request body too large").Closing(), false);
            case ParseStatus::Unsupported:
                return Send(Response::Text(501, "transfer codings are not taken").Closing(), false);
            case ParseStatus::BadVersion:
                return Send(Response::Text(505, "HTTP/1.x only").Closing(), false);
            case ParseStatus::Done:
                break;
        }
        // What follows the request stays for later. With requests of 100 and 80 bytes in buf_, the
        // first pass removes 100, and the Process call after the answer finds the other 80 without
        // reading.
        buf_.erase(0, parsed.consumed);
        request.remoteAddress = address_;
        const Server::Impl::UpgradeRoute* upgrade = nullptr;
        Response r = server_.Dispatch(request, upgrade);
        if (!request.KeepAlive()) r.close = true;
        // The route is set as soon as its path matches, even if its handler refuses; only the
        // status tells whether to hand over.
        if (upgrade && r.status == 101) {
            // Undoes the close set just above: after this head the stream belongs to the other
            // protocol, so no body may follow either.
            r.close = false;
            r.file.reset();
            r.body.clear();
            return SendThenHandOver(std::move(r), upgrade->take);
        }
        Send(std::move(r), request.method == "HEAD");
    }

    // The head and the file are kept in members because the buffers must stay valid until the
    // asynchronous write completes. For HEAD the head is still built from the full response, so
    // its length is that of the body left out.
    void Send(Response r, bool headOnly) {
        head_ = ResponseHead(r);
        if (!headOnly && !r.file) head_ += r.body;
        file_ = headOnly ? nullptr : r.file;
        offset_ = 0;
        close_ = r.close;
        Arm(server_.options.writeTimeout);
        asio::async_write(socket_, asio::buffer(head_),
                          [self = shared_from_this()](std::error_code ec, std::size_t) {
                              if (self->closed_) return;
                              if (ec) return self->Close();
                              self->SendFile();
                          });
    }

    // The file in pieces, so a large one is never held in memory whole.
    void SendFile() {
        // Also the common end of answers without a file, which skip this block. A file of 150000
        // bytes goes out as 65536, 65536 and 18928.
        if (file_ && offset_ < file_->size) {
            chunk_.resize(kChunk);
            auto want = std::min(chunk_.size(), file_->size - offset_);
            // Reads at an explicit offset, so the descriptor's own position plays no part. A short
            // read is fine: only the n bytes read are sent and counted.
            auto n = ::pread(file_->fd, chunk_.data(), want, static_cast<off_t>(offset_));
            // The file changed under us: the length already sent cannot be kept, so hang up.
            if (n <= 0) return Close();
            offset_ += static_cast<std::size_t>(n);
            // Renewed for each piece, so the limit is on one write and not on the whole download.
            Arm(server_.options.writeTimeout);
            asio::async_write(socket_, asio::buffer(chunk_.data(), static_cast<std::size_t>(n)),
                              [self = shared_from_this()](std::error_code ec, std::size_t) {
                                  if (self->closed_) return;
                                  if (ec) return self->Close();
                                  self->SendFile();
                              });
            return;
        }
        file_.reset();
        // Held only while a file is sent, so idle and upgrading connections stay small.
        chunk_ = {};
        if (close_) return Close();
        // The next request on the same connection; it may already be here.
        ArmRequestDeadline();
        Process();
    }

    // Sends only the head, then parts with the socket. The take reference points into the server's
    // upgrades, not at a copy.
    void SendThenHandOver(Response r, const TakeOver& take) {
        head_ = ResponseHead(r);
        Arm(server_.options.writeTimeout);
        asio::async_write(socket_, asio::buffer(head_),
                          [self = shared_from_this(), &take](std::error_code ec, std::size_t) {
                              if (self->closed_) return;
                              if (ec) return self->Close();
                              // Does by hand what Close would do, except for shutting the socket
                              // down, since the new owner goes on using it.
                              self->closed_ = true;
                              ++self->timerGen_;
                              self->timer_.cancel();
                              std::error_code ignored;
                              int fd = self->socket_.release(ignored);
                              // From here the connection no longer counts here, and Stop will not
                              // close it.
                              self->server_.Unregister(self->id_, self->address_);
                              if (fd < 0) return;
                              // A client may send its first bytes of the new protocol along with
                              // the request; they are in buf_ and would be lost otherwise.
                              std::vector<std::uint8_t> early(self->buf_.begin(), self->buf_.end());
                              take(fd, self->address_, std::move(early));
                          });
    }

    std::shared_ptr<asio::io_context> ioHold_;  // first member: the last to go
    Server::Impl& server_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    std::uint64_t timerGen_ = 0;
    std::uint64_t id_;
    std::string address_;
    bool closed_ = false;
    bool close_ = false;
    std::string buf_;
    std::string head_;
    std::shared_ptr<FileBody> file_;
    std::size_t offset_ = 0;
    std::array<std::uint8_t, 8192> readbuf_{};
    static constexpr std::size_t kChunk = 64 * 1024;
    std::vector<char> chunk_;
};

// Exact upgrade paths come before prefixes. With routes "/" and "/a", the path "/a/b" goes to
// "/a", 2 characters against 1. Prefixes compare as plain text, so "/ab" matches "/a" as well. Of
// two equal prefixes the first registered wins.
Response Server::Impl::Dispatch(const Request& request, const UpgradeRoute*& upgrade) const {
    try {
        for (auto& u : upgrades)
            if (request.path == u.path) {
                upgrade = &u;
                return u.answer(request);
            }
        const Handler* best = nullptr;
        std::size_t bestLength = 0;
        for (auto& [prefix, handler] : routes)
            if (request.path.compare(0, prefix.size(), prefix) == 0 &&
                (!best || prefix.size() > bestLength)) {
                best = &handler;
                bestLength = prefix.size();
            }
        if (!best) return Response::Text(404, "not found");
        return (*best)(request);
    } catch (const std::exception&) {
        // A handler's exception becomes an answer here instead of escaping into the thread that
        // runs the context.
        return Response::Text(500, "internal error").Closing();
    }
}

void Server::Impl::Accept() {
    // Chosen before a client arrives, because the new socket is created on this context. The
    // captured pointer keeps it alive meanwhile.
    auto io = pool.Next();
    acceptor->async_accept(*io, [this, io](std::error_code ec, tcp::socket socket) {
        if (ec) {
            // The way the loop ends when Stop closes the acceptor.
            if (ec == asio::error::operation_aborted || !acceptor->is_open()) return;
            // Out of descriptors and the like: wait a little instead of spinning.
            acceptWait->expires_after(std::chrono::milliseconds(100));
            acceptWait->async_wait([this](std::error_code e) {
                if (!e) Accept();
            });
            return;
        }
        std::error_code epErr;
        auto ep = socket.remote_endpoint(epErr);
        // Peers whose address cannot be read share the name "?", and so one limit.
        std::string address = epErr ? std::string("?") : ep.address().to_string();
        auto c = std::make_shared<Connection>(*this, io, std::move(socket), nextId++, address);
        bool over = false;
        // A refusal leaves the connection unstarted and ends the accept loop. Being over the limit
        // is not a refusal: Start then answers 503.
        if (!registry.Add(c->Id(), c, address, options.maxConnectionsPerAddress, over)) return;
        // This handler runs on the acceptor's context, so the start is posted to the connection's
        // own.
        asio::post(*io, [c, over] { c->Start(over); });
        Accept();
    });
}

void Server::Impl::Unregister(std::uint64_t id, const std::string& address) {
    registry.Remove(id, address);
}

Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Server::~Server() {
    Stop();
}

void Server::Route(std::string prefix, Handler handler) {
    impl_->routes.emplace_back(std::move(prefix), std::move(handler));
}

void Server::Upgrade(std::string path, Handler answer, TakeOver take) {
    impl_->upgrades.push_back({std::move(path), std::move(answer), std::move(take)});
}

void Server::Start() {
    auto& im = *impl_;
    if (im.running) return;
    int n = std::max(1, im.options.threads);
    im.pool.Create(n);
    tcp::endpoint ep(asio::ip::make_address(im.options.address), im.options.port);
    im.acceptor = std::make_unique<tcp::acceptor>(im.pool.First());
    im.acceptWait = std::make_unique<asio::steady_timer>(im.pool.First());
    try {
        im.acceptor->open(ep.protocol());
        im.acceptor->set_option(tcp::acceptor::reuse_address(true));
        im.acceptor->bind(ep);
        im.acceptor->listen(asio::socket_base::max_listen_connections);
    } catch (...) {
        // Back to the state before Start, so it can be called again and Port gives 0.
        im.acceptWait.reset();
        im.acceptor.reset();
        im.pool.Clear();
        throw;
    }
    // The registry must be open before the first accept is queued.
    im.registry.Open();
    im.Accept();
    im.pool.Run();
    im.running = true;
}

void Server::Stop() {
    auto& im = *impl_;
    if (!im.running) return;
    im.running = false;
    // The acceptor and its timer are used by handlers on the first context, so they are closed
    // there and not from the caller's thread.
    asio::post(im.pool.First(), [&im] {
        std::error_code ignored;
        im.acceptor->close(ignored);
        im.acceptWait->cancel();
    });
    auto live = im.registry.Close();
    // Each connection is closed on its own context, as its fields have no lock.
    for (auto& c : live) asio::post(c->Context(), [c] { c->Close(); });
    // Otherwise this list would hold connections, with their sockets, past the clearing of the
    // pool.
    live.clear();
    im.pool.Join();
    // Both belong to a context of the pool, so they go before it.
    im.acceptWait.reset();
    im.acceptor.reset();
    im.pool.Clear();
    im.registry.Clear();
}

std::uint16_t Server::Port() const {
    if (!impl_->acceptor) return 0;
    std::error_code ec;
    auto ep = impl_->acceptor->local_endpoint(ec);
    return ec ? 0 : ep.port();
}

std::size_t Server::ConnectionCount() const {
    return impl_->registry.Count();
}

}  // namespace server::http
