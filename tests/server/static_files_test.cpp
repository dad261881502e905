/*
 * Serves a throwaway folder through a real web server and checks the replies over TCP: types,
 * caching headers, path handling, gzip, revalidation, streaming and the isolation headers. A test
 * that serves files builds its WebRoot before its WebFixture, so the server is torn down before
 * the folder under it is deleted. Some tests rewrite files while the server runs, and the next
 * reply must follow the file on disk, not an earlier copy. Single requests go through
 * webpeer::Get; pipelining and stalled reads need a raw connection.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "server/web_peer.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using webpeer::Get;

namespace {

// A web root in a temporary folder, with a secret beside it that must never be served.
struct WebRoot {
    // The process id keeps test programs running side by side apart, and the counter separates the
    // roots made within one process, as in quillast-web-4711-1 and then quillast-web-4711-2.
    WebRoot() {
        base = fs::temp_directory_path() /
               ("quillast-web-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
        root = base / "root";
        fs::create_directories(root / "sub");
        // One level above the root, so "/../secret.txt" would really reach it. Were the file
        // missing, a 404 would prove nothing.
        Write(base / "secret.txt", "the secret");
        // Each body names its own file, so a test sees which file was served and not only that
        // some file was.
        for (auto name :
             {"index.html", "sw.js", "app.js", "app.3f9a1c2e.js", "game.wasm", "game.data", "data.json",
              "manifest.webmanifest", "icon.png", "logo.svg", "notes.unknown", ".hidden", "sub/index.html"})
            Write(root / name, std::string("contents of ") + name);
        // Not a real gzip stream: the text shows that the server sends this file byte for byte. It
        // is written after game.wasm because a .gz older than its file is passed over.
        Write(root / "game.wasm.gz", "gzipped wasm");
        // Two links lead out of the root, one to a file and one to a folder. The third has a
        // relative target, which is resolved from the link's own folder and so stays inside.
        fs::create_symlink(base / "secret.txt", root / "leak");
        fs::create_symlink(base, root / "up");
        fs::create_symlink("index.html", root / "inner");
    }
    // The error_code form keeps a failed removal from throwing out of the destructor, which would
    // end the whole test program. The links are removed themselves and not followed.
    ~WebRoot() {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
    // The stream is a temporary, so it is flushed and closed by the end of the statement and the
    // next request sees the whole text. An existing file is replaced, which is how tests change a
    // file under a running server.
    static void Write(const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }
    server::WebOptions Options(bool isolation = false) const {
        server::WebOptions w;
        w.root = root.string();
        w.crossOriginIsolation = isolation;
        return w;
    }
    inline static int count = 0;
    fs::path base, root;
};

}  // namespace

// Only the name with a hash-like part, app.3f9a1c2e.js, may be kept for a year without asking (365
// × 86400 = 31536000 seconds). The others get no-cache, which lets a browser store them but makes
// it ask again before use. An unknown extension falls back to application/octet-stream.
TEST(StaticFiles, TypesAndCachingFollowTheFileName) {
    WebRoot r;
    webpeer::WebFixture f(GameServerFixture::Defaults(), r.Options());
    struct Case {
        const char* path;
        const char* type;
        const char* cache;
    };
    const Case cases[] = {
        {"/", "text/html; charset=utf-8", "no-cache"},
        {"/index.html", "text/html; charset=utf-8", "no-cache"},
        {"/sw.js", "text/javascript; charset=utf-8", "no-cache"},
        {"/app.js", "text/javascript; charset=utf-8", "no-cache"},
        {"/app.3f9a1c2e.js", "text/javascript; charset=utf-8", "public, max-age=31536000, immutable"},
        {"/game.wasm", "application/wasm", "no-cache"},
        {"/game.data", "application/octet-stream", "no-cache"},
        {"/data.json", "application/json", "no-cache"},
        {"/manifest.webmanifest", "application/manifest+json", "no-cache"},
        {"/icon.png", "image/png", "no-cache"},
        {"/logo.svg", "image/svg+xml", "no-cache"},
        {"/notes.unknown", "application/octet-stream", "no-cache"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto reply = Get(f.Port(), c.path);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->Header("content-type"), c.type);
        EXPECT_EQ(reply->Header("cache-control"), c.cache);
        EXPECT_EQ(reply->Header("x-content-type-options"), "nosniff");
        // Without a tag a browser holding a no-cache file would have nothing to send in
        // If-None-Match.
        EXPECT_FALSE(reply->Header("etag").empty());
        EXPECT_EQ(reply->Header("cross-origin-opener-policy"), "");
    }
    EXPECT_EQ(Get(f.Port(), "/")->body, "contents of index.html");
    // A folder gives its index.html with or without the closing slash, in both cases directly and
    // not by a redirect.
    EXPECT_EQ(Get(f.Port(), "/sub/")->body, "contents of sub/index.html");
    EXPECT_EQ(Get(f.Port(), "/sub")->body, "contents of sub/index.html");
    // A link that stays inside the root is followed.
    EXPECT_EQ(Get(f.Port(), "/inner")->body, "contents of index.html");
    EXPECT_EQ(Get(f.Port(), "/missing.js")->status, 404);
}

TEST(StaticFiles, NothingOutsideTheRootIsServed) {
    WebRoot r;
    webpeer::WebFixture f(GameServerFixture::Defaults(), r.Options());
    // The same climb is written in several ways: plain dots, escaped dots, escaped slashes and
    // backslashes. "/sub/%2e%2e/%2e%2e/secret.txt", for example, decodes to
    // "/sub/../../secret.txt", one level above the root. The others try links, hidden files, a
    // zero byte and broken escapes.
    const char* paths[] = {
        "/../secret.txt",
        "/sub/../../secret.txt",
        "/%2e%2e/secret.txt",
        "/%2E%2E/secret.txt",
        "/..%2fsecret.txt",
        "/sub/%2e%2e/%2e%2e/secret.txt",
        "/.%2e/secret.txt",
        "/..%5csecret.txt",
        "/leak",
        "/up/secret.txt",
        "/.hidden",
        "/sub/.%2e/.%2e/secret.txt",
        "/index.html%00.png",
        "/%zz",
        "/%",
        "/sub/..",
    };
    for (auto path : paths) {
        SCOPED_TRACE(path);
        auto reply = Get(f.Port(), path);
        ASSERT_TRUE(reply);
        // Either status will do, since a malformed path may be refused as a bad request or treated
        // as not found.
        EXPECT_TRUE(reply->status == 404 || reply->status == 400) << reply->status;
        EXPECT_EQ(reply->body.find("secret"), std::string::npos);
        // Catches paths that end inside the root after all: "/sub/.." would come down to the
        // root's index.html, and so would "/index.html%00.png" if the name were cut at the zero
        // byte.
        EXPECT_EQ(reply->body.find("contents of"), std::string::npos);
    }
}

TEST(StaticFiles, AGzipBesideAFileIsSentToBrowsersThatTakeIt) {
    WebRoot r;
    webpeer::WebFixture f(GameServerFixture::Defaults(), r.Options());
    struct Case {
        const char* acceptEncoding;
        bool gzip;
    };
    // A null entry sends no header at all. Coding names match in any case, q=0 means the coding is
    // refused, and an entry naming gzip outweighs "*", so "*, gzip;q=0" gets the plain file.
    const Case cases[] = {
        {nullptr, false},
        {"gzip, deflate, br", true},
        {"br;q=1.0, GZIP;q=0.5", true},
        {"gzip;q=0", false},
        {"*", true},
        {"*, gzip;q=0", false},
        {"identity", false},
        {"deflate", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.acceptEncoding ? c.acceptEncoding : "none");
        std::vector<std::string> headers;
        if (c.acceptEncoding) headers.push_back(std::string("Accept-Encoding: ") + c.acceptEncoding);
        auto reply = Get(f.Port(), "/game.wasm", headers);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->body, c.gzip ? "gzipped wasm" : "contents of game.wasm");
        EXPECT_EQ(reply->Header("content-encoding"), c.gzip ? "gzip" : "");
        EXPECT_EQ(reply->Header("content-type"), "application/wasm");
        // Expected on the plain reply too: a cache holding it must know that another
        // Accept-Encoding could have brought other bytes.
        EXPECT_EQ(reply->Header("vary"), "Accept-Encoding");
    }
    // The two forms are told apart by their tags, so a cache never mixes them up.
    EXPECT_NE(Get(f.Port(), "/game.wasm", {"Accept-Encoding: gzip"})->Header("etag"),
              Get(f.Port(), "/game.wasm")->Header("etag"));
    // A .gz older than its file is a stale build and is not sent.
    fs::last_write_time(r.root / "game.wasm.gz", fs::last_write_time(r.root / "game.wasm") - 1h);
    EXPECT_EQ(Get(f.Port(), "/game.wasm", {"Accept-Encoding: gzip"})->body, "contents of game.wasm");
}

namespace {

// Unpacks a whole gzip body, or returns "not gzip" so that a bad body shows up as an ordinary
// mismatch in the caller's check. Only Z_STREAM_END counts as success: a body cut short runs out
// of input, inflate then returns Z_BUF_ERROR, and the loop ends.
std::string Gunzip(const std::string& packed) {
    z_stream z{};
    // 15 is the largest window, 32 KiB, and the added 16 makes zlib accept the gzip wrapper only,
    // so a zlib or raw deflate body fails here.
    inflateInit2(&z, 15 + 16);
    std::string out(1 << 20, '\0'), all;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    int rc;
    do {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        rc = inflate(&z, Z_NO_FLUSH);
        // The buffer is reused in each pass, and avail_out is what inflate left unfilled: with
        // 1048000 of 1048576 bytes left over, 576 are appended.
        all.append(out.data(), out.size() - z.avail_out);
    } while (rc == Z_OK);
    inflateEnd(&z);
    return rc == Z_STREAM_END ? all : std::string("not gzip");
}

}  // namespace

TEST(StaticFiles, FilesWithoutAGzipAreCompressedHere) {
    WebRoot r;
    std::string js;
    // Thousands of nearly equal lines shrink very well, which makes the bound of a quarter below
    // an easy one for gzip.
    for (int i = 0; i < 5000; ++i)
        js += "function f" + std::to_string(i) + "() { return " + std::to_string(i) + "; }\n";
    WebRoot::Write(r.root / "game.js", js);
    webpeer::WebFixture f(GameServerFixture::Defaults(), r.Options());
    auto packed = Get(f.Port(), "/game.js", {"Accept-Encoding: gzip"});
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->Header("content-encoding"), "gzip");
    EXPECT_LT(packed->body.size(), js.size() / 4);
    EXPECT_EQ(Gunzip(packed->body), js);
    EXPECT_EQ(Get(f.Port(), "/game.js")->body, js);
    // Made once, the same until the file changes.
    auto again = Get(f.Port(), "/game.js", {"Accept-Encoding: gzip"});
    EXPECT_EQ(again->body, packed->body);
    EXPECT_EQ(again->Header("etag"), packed->Header("etag"));
    // Twice the text changes the size as well as the time, so the change can be noticed even where
    // two writes fall within one tick of the file clock.
    WebRoot::Write(r.root / "game.js", js + js);
    auto changed = Get(f.Port(), "/game.js", {"Accept-Encoding: gzip"});
    EXPECT_EQ(Gunzip(changed->body), js + js);
    EXPECT_NE(changed->Header("etag"), packed->Header("etag"));
    // Asked for at once by several browsers, it is made by whoever comes first and the same for all.
    WebRoot::Write(r.root / "other.js", js + "// other\n");
    std::vector<std::optional<webpeer::HttpReply>> replies(8);
    {
        std::vector<std::thread> askers;
        // Each thread fills its own element, so no lock is needed. Capturing reply by reference is
        // fine although the loop moves on, because it refers to the vector's element and not to a
        // loop variable.
        for (auto& reply : replies)
            askers.emplace_back([&] { reply = Get(f.Port(), "/other.js", {"Accept-Encoding: gzip"}); });
        // Joined before the replies are read below; until then the threads may still be writing
        // them.
        for (auto& t : askers) t.join();
    }
    for (const auto& reply : replies) {
        ASSERT_TRUE(reply);
        EXPECT_EQ(Gunzip(reply->body), js + "// other\n");
        EXPECT_EQ(reply->Header("etag"), replies[0]->Header("etag"));
    }
    // What gzip cannot shrink, and what is not worth it, goes as it is.
    EXPECT_EQ(Get(f.Port(), "/app.js", {"Accept-Encoding: gzip"})->Header("content-encoding"), "");
    // The content is the same text that shrank well as game.js, so only the name can be the reason
    // it goes uncompressed. app.js above is the other case, with a body of just 18 bytes.
    WebRoot::Write(r.root / "big.png", js);
    EXPECT_EQ(Get(f.Port(), "/big.png", {"Accept-Encoding: gzip"})->Header("content-encoding"), "");
}

TEST(StaticFiles, RevalidationHeadKeepAliveAndMethods) {
    WebRoot r;
    webpeer::WebFixture f(GameServerFixture::Defaults(), r.Options());
    auto first = Get(f.Port(), "/sw.js");
    ASSERT_TRUE(first);
    auto etag = first->Header("etag");
    auto again = Get(f.Port(), "/sw.js", {"If-None-Match: " + etag});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_EQ(again->Header("etag"), etag);
    EXPECT_EQ(Get(f.Port(), "/sw.js", {"If-None-Match: \"other\""})->status, 200);
    // A changed file has a new tag.
    WebRoot::Write(r.root / "sw.js", "a new service worker");
    // The old tag must no longer match. The new text is 20 bytes against 17 before, so the
    // difference does not rest on the file time alone.
    auto changed = Get(f.Port(), "/sw.js", {"If-None-Match: " + etag});
    EXPECT_EQ(changed->status, 200);
    EXPECT_EQ(changed->body, "a new service worker");

    auto head = Get(f.Port(), "/index.html", {}, "HEAD");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    // HEAD announces the length a GET would have, 22 bytes here.
    EXPECT_EQ(head->Header("content-length"), std::to_string(std::string("contents of index.html").size()));
    EXPECT_EQ(Get(f.Port(), "/index.html", {"Content-Length: 0"}, "POST")->status, 405);

    // Several requests on one connection, the second sent before the first is answered.
    auto c = rawpeer::RawConnection::Dial(f.Port());
    // HTTP/1.1 keeps the connection open unless told otherwise, so both requests can go out in one
    // write, and the replies must come back in the order asked.
    std::string two = "GET /app.js HTTP/1.1\r\nHost: x\r\n\r\nGET /icon.png HTTP/1.1\r\nHost: x\r\n\r\n";
    c.Send(two.data(), two.size());
    // Shared by all reads on this connection, since one read may already bring in the start of the
    // next reply.
    std::string buf;
    auto a = webpeer::ReadReply(c.fd(), buf);
    auto b = webpeer::ReadReply(c.fd(), buf);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->body, "contents of app.js");
    EXPECT_EQ(b->body, "contents of icon.png");
    std::string last = "GET /logo.svg HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    c.Send(last.data(), last.size());
    auto closing = webpeer::ReadReply(c.fd(), buf);
    ASSERT_TRUE(closing);
    EXPECT_EQ(closing->body, "contents of logo.svg");
    EXPECT_TRUE(c.WaitClosed(2000ms));
}

TEST(StaticFiles, LargeFilesStreamWhole) {
    WebRoot r;
    // The odd 17 bytes keep the size off any round block size, so the last piece sent is a partial
    // one.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    // The pattern (0, 138, 25, ...) repeats only every 251 bytes, a prime, so a block of a
    // power-of-two size that is lost, doubled or swapped shows up as a difference.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7919 % 251);
    WebRoot::Write(r.root / "big.data", big);
    webpeer::WebFixture f(GameServerFixture::Defaults(), r.Options());
    auto reply = Get(f.Port(), "/big.data");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body.size(), big.size());
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of bytes.
    EXPECT_TRUE(reply->body == big);
}

// A client that asks for a large file and reads none of it is dropped once a write stalls.
TEST(StaticFiles, AClientThatDoesNotReadIsDropped) {
    WebRoot r;
    // 64 MiB is meant to be more than the socket buffers on both sides take in, so the server's
    // writes have to stall.
    WebRoot::Write(r.root / "huge.data", std::string(64 << 20, 'x'));
    auto options = r.Options();
    options.writeTimeout = 300ms;
    webpeer::WebFixture f(GameServerFixture::Defaults(), options);
    auto c = rawpeer::RawConnection::Dial(f.Port());
    int small = 4096;
    setsockopt(c.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::string req = "GET /huge.data HTTP/1.1\r\nHost: x\r\n\r\n";
    c.Send(req.data(), req.size());
    auto deadline = std::chrono::steady_clock::now() + 5s;
    // Gives the server time to accept the connection. Were it still uncounted, the loop below
    // would see zero at once and the test would pass without a stall.
    std::this_thread::sleep_for(100ms);
    while (f.front->Http().ConnectionCount() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(f.front->Http().ConnectionCount(), 0u);
}

TEST(StaticFiles, IsolationHeadersOnlyWhenAsked) {
    WebRoot r;
    webpeer::WebFixture f(GameServerFixture::Defaults(), r.Options(true));
    for (auto path : {"/", "/game.wasm", "/app.js"}) {
        auto reply = Get(f.Port(), path);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->Header("cross-origin-opener-policy"), "same-origin");
        EXPECT_EQ(reply->Header("cross-origin-embedder-policy"), "require-corp");
    }
}

// With no root set, a plain path finds nothing, yet the WebSocket handshake on the same port still
// works.
TEST(StaticFiles, WithoutARootOnlyTheWebSocketIsThere) {
    webpeer::WebFixture f(GameServerFixture::Defaults(), server::WebOptions{});
    EXPECT_EQ(Get(f.Port(), "/")->status, 404);
    EXPECT_TRUE(webpeer::WsPeer::Open(f.Port()).Handshake());
}
