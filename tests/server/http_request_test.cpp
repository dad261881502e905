/*
 * Feeds raw request text to ParseRequest and checks the status it returns, the bytes it consumed
 * and the fields it left in the Request. The tests go from one well-formed request, through a
 * table of malformed and ambiguous ones, to heads that outgrow the limits. Default limits apply
 * except where a test shrinks them to reach a bound with little text. PercentDecode is tested by
 * itself at the end.
 */
#include <gtest/gtest.h>

#include "server/http_request.h"

using server::http::ParseRequest;
using server::http::ParseStatus;
using server::http::Request;

TEST(HttpRequest, ReadsARequestWithItsHeadersAndBody) {
    // Content-Length is 5, so the body is "hello" and the text after it already belongs to the
    // next request on the connection.
    std::string text =
        "POST /api/x?a=1&b=2 HTTP/1.1\r\nHost: example.org\r\nX-Thing:   padded value  \r\n"
        "Connection: keep-alive, Upgrade\r\nContent-Length: 5\r\n\r\nhelloGET / HTTP/1.1\r\n";
    Request r;
    auto p = ParseRequest(text, {}, r);
    ASSERT_EQ(p.status, ParseStatus::Done);
    // consumed must stop right after the body, or a caller that goes on from there would lose or
    // reread part of the next request.
    EXPECT_EQ(text.substr(p.consumed), "GET / HTTP/1.1\r\n");
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/api/x");
    EXPECT_EQ(r.query, "a=1&b=2");
    // Padding around a value is dropped, and names match whatever their case.
    EXPECT_EQ(r.Get("x-thing"), "padded value");
    EXPECT_EQ(r.Get("HOST"), "example.org");
    // One item of the comma-separated list is enough, and case is ignored here too: "Upgrade" was
    // sent.
    EXPECT_TRUE(r.HasToken("connection", "upgrade"));
    EXPECT_FALSE(r.HasToken("connection", "close"));
    EXPECT_TRUE(r.KeepAlive());
    EXPECT_EQ(r.body, "hello");
    // Every cut short of the end waits for more.
    for (std::size_t cut = 0; cut < p.consumed; ++cut)
        ASSERT_EQ(ParseRequest(std::string_view(text).substr(0, cut), {}, r).status, ParseStatus::Incomplete)
            << cut;
}

TEST(HttpRequest, RequestsThatCouldBeReadTwoWaysAreRefused) {
    // Repeated Content-Length lines pass only when they agree. The 23-digit length is past 64 bits
    // and must come out as too large, not wrap to a small number. Both oversized lengths are
    // refused from the header alone, with no body sent.
    const std::pair<const char*, ParseStatus> cases[] = {
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", ParseStatus::Done},
        {"GET / HTTP/1.0\r\n\r\n", ParseStatus::Done},
        {"GET / HTTP/1.1\r\n\r\n", ParseStatus::Bad},  // no Host
        {"GET  / HTTP/1.1\r\nHost: x\r\n\r\n", ParseStatus::Bad},
        {"GET / HTTP/1.1 \r\nHost: x\r\n\r\n", ParseStatus::Bad},
        {"G(T / HTTP/1.1\r\nHost: x\r\n\r\n", ParseStatus::Bad},
        {"GET x HTTP/1.1\r\nHost: x\r\n\r\n", ParseStatus::Bad},
        {"GET * HTTP/1.1\r\nHost: x\r\n\r\n", ParseStatus::Bad},
        {"GET /\x7f HTTP/1.1\r\nHost: x\r\n\r\n", ParseStatus::Bad},
        {"GET / HTTP/2.0\r\nHost: x\r\n\r\n", ParseStatus::BadVersion},
        {"GET / HTTP/1.x\r\nHost: x\r\n\r\n", ParseStatus::BadVersion},
        {"GET / HTTQ/1.1\r\nHost: x\r\n\r\n", ParseStatus::Bad},
        {"GET / HTTP/1.1\r\nHost : x\r\n\r\n", ParseStatus::Bad},
        {"GET / HTTP/1.1\r\nHost: x\r\n folded\r\n\r\n", ParseStatus::Bad},
        {"GET / HTTP/1.1\r\nHost: x\r\nNoColon\r\n\r\n", ParseStatus::Bad},
        {"GET / HTTP/1.1\r\nHost: x\r\nX: a\x01z\r\n\r\n", ParseStatus::Bad},
        {"GET / HTTP/1.1\r\nHost: x\r\nX: a\nY: b\r\n\r\n", ParseStatus::Bad},
        {"GET / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", ParseStatus::Unsupported},
        {"GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", ParseStatus::Bad},
        {"GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nab", ParseStatus::Done},
        {"GET / HTTP/1.1\r\nHost: x\r\nContent-Length: +2\r\n\r\nab", ParseStatus::Bad},
        {"GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 2, 2\r\n\r\nab", ParseStatus::Bad},
        {"GET / HTTP/1.1\r\nHost: x\r\nContent-Length:\r\n\r\n", ParseStatus::Bad},
        {"GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999999\r\n\r\n",
         ParseStatus::BodyTooLarge},
        {"GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 65537\r\n\r\n", ParseStatus::BodyTooLarge},
    };
    for (const auto& [text, status] : cases) {
        // A new Request for each case, so no headers carry over.
        Request r;
        EXPECT_EQ(ParseRequest(text, {}, r).status, status) << text;
    }
}

TEST(HttpRequest, HeadsPastTheLimitAreRefusedWithoutWaitingForTheirEnd) {
    server::http::Limits limits;
    limits.maxHead = 100;
    limits.maxHeaders = 3;
    Request r;
    // 28 bytes of head plus 200 of value, with no blank line to end it.
    std::string unended = "GET / HTTP/1.1\r\nHost: x\r\nX: " + std::string(200, 'a');
    EXPECT_EQ(ParseRequest(unended, limits, r).status, ParseStatus::HeadTooLarge);
    // Exactly 100 bytes is still within maxHead, so the parser waits for more.
    EXPECT_EQ(ParseRequest(unended.substr(0, 100), limits, r).status, ParseStatus::Incomplete);
    // Only 45 bytes, but Host, A, B and C make four headers against a limit of three.
    EXPECT_EQ(ParseRequest("GET / HTTP/1.1\r\nHost: x\r\nA: 1\r\nB: 2\r\nC: 3\r\n\r\n", limits, r).status,
              ParseStatus::HeadTooLarge);
}

TEST(HttpRequest, PercentDecodingRefusesBrokenEscapes) {
    std::string out;
    // Decoding leaves ".." in place, so a check for it has to look at the decoded text.
    EXPECT_TRUE(server::http::PercentDecode("/a%2e%2E/b%20c", out));
    EXPECT_EQ(out, "/a../b c");
    // Cut short after no digit or one, then non-hex digits, the last after a valid start.
    for (const char* bad : {"%", "%2", "%zz", "/a%g0"})
        EXPECT_FALSE(server::http::PercentDecode(bad, out)) << bad;
}
