/*
 * Pins down the pomelo wire formats and the back-off steps without any socket: packages, the
 * messages carried inside them, the handshake JSON and the waits between tries. Round trips show
 * that encoder and decoder agree, but both could share a mistake, so other tests compare exact
 * bytes. Tables of malformed input fix which error each defect gives, which matters because a
 * reader goes on waiting after Incomplete and gives up after the others.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pomelo/backoff.h"
#include "pomelo/codec.h"
#include "pomelo/handshake.h"

using namespace pomelo;

namespace {

// Takes ints so that a table row can mix numbers and characters without casts; each value is cut
// to its low eight bits.
Bytes B(std::initializer_list<int> v) {
    Bytes out;
    for (int x : v) out.push_back(static_cast<std::uint8_t>(x));
    return out;
}

Bytes Text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

}  // namespace

TEST(PackageCodec, RoundTripsEveryTypeAndSize) {
    for (auto type : {PackageType::Handshake, PackageType::HandshakeAck, PackageType::Heartbeat,
                      PackageType::Data, PackageType::Kick}) {
        // The sizes sit on the edges of the length field: 255 and 256 on either side of the second
        // byte, 65535 and 65536 on either side of the third.
        for (std::size_t size : {0u, 1u, 255u, 256u, 65535u, 65536u, 70000u}) {
            Bytes body(size);
            // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, so a
            // shifted or shortened body would not compare equal.
            for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<std::uint8_t>(i * 7);
            auto enc = EncodePackage(type, body);
            ASSERT_TRUE(enc);
            ASSERT_EQ(enc->size(), size + kPackageHeaderSize);
            auto dec = DecodePackage(*enc);
            ASSERT_EQ(dec.error, DecodeError::None);
            EXPECT_EQ(dec.package.type, type);
            EXPECT_EQ(dec.package.body, body);
            EXPECT_EQ(dec.consumed, enc->size());
        }
    }
}

TEST(PackageCodec, LengthIsThreeBytesBigEndian) {
    // Round brackets make a body of 0x010203 (66051) zero bytes. Three different length bytes make
    // a wrong order visible.
    auto enc = EncodePackage(PackageType::Data, Bytes(0x010203));
    ASSERT_TRUE(enc);
    EXPECT_EQ((*enc)[0], 4);
    EXPECT_EQ((*enc)[1], 0x01);
    EXPECT_EQ((*enc)[2], 0x02);
    EXPECT_EQ((*enc)[3], 0x03);
}

TEST(PackageCodec, RefusesBodiesOverTheCap) {
    // The cap is inclusive: 100 bytes pass with a cap of 100 and 101 do not. Without the third
    // argument the cap is no higher than kMaxBodyLength.
    EXPECT_FALSE(EncodePackage(PackageType::Data, Bytes(101), 100));
    EXPECT_TRUE(EncodePackage(PackageType::Data, Bytes(100), 100));
    EXPECT_FALSE(EncodePackage(PackageType::Data, Bytes(kMaxBodyLength + 1)));
}

TEST(PackageCodec, DecodesTwoPackagesBackToBack) {
    auto a = *EncodePackage(PackageType::Heartbeat, Bytes());
    auto b = *EncodePackage(PackageType::Data, Text("xy"));
    Bytes both = a;
    both.insert(both.end(), b.begin(), b.end());
    auto first = DecodePackage(both);
    ASSERT_EQ(first.error, DecodeError::None);
    EXPECT_EQ(first.package.type, PackageType::Heartbeat);
    // The heartbeat has no body, so consumed is 4, just its header, and the second package starts
    // there. Bytes after the first package are no error.
    auto second = DecodePackage(ByteView(both).subspan(first.consumed));
    ASSERT_EQ(second.error, DecodeError::None);
    EXPECT_EQ(second.package.body, Text("xy"));
}

TEST(PackageCodec, MalformedInput) {
    struct Case {
        const char* name;
        Bytes data;
        std::size_t maxBody;
        DecodeError want;
    };
    // The checks go from left to right. A bad type is refused from the first byte alone, so 0x47,
    // the 'G' of an HTTP request, fails before a header is complete. The length is then held
    // against the cap before the body is waited for: 0, 1, 0 means 256, which is over 255 although
    // no body byte has come.
    const std::vector<Case> cases = {
        {"empty", B({}), kMaxBodyLength, DecodeError::Incomplete},
        {"type zero", B({0, 0, 0, 0}), kMaxBodyLength, DecodeError::BadPackageType},
        {"type six", B({6, 0, 0, 0}), kMaxBodyLength, DecodeError::BadPackageType},
        {"bad type before header is complete", B({0x47}), kMaxBodyLength, DecodeError::BadPackageType},
        {"header cut", B({4, 0, 0}), kMaxBodyLength, DecodeError::Incomplete},
        {"body cut", B({4, 0, 0, 3, 'a', 'b'}), kMaxBodyLength, DecodeError::Incomplete},
        {"length over cap", B({4, 0, 1, 0}), 255, DecodeError::TooLarge},
        {"huge length, few bytes", B({4, 0xff, 0xff, 0xff}), 65536, DecodeError::TooLarge},
        {"http request", Text("GET / HTTP/1.1\r\n"), kMaxBodyLength, DecodeError::BadPackageType},
    };
    for (const auto& c : cases) {
        auto d = DecodePackage(c.data, c.maxBody);
        EXPECT_EQ(d.error, c.want) << c.name;
        // On an error nothing counts as consumed, so a caller that drops consumed bytes keeps a
        // half-received package whole.
        if (d.error != DecodeError::None) {
            EXPECT_EQ(d.consumed, 0u) << c.name;
        }
    }
}

TEST(MessageCodec, RoundTripsEveryTypeWithAndWithoutDictionary) {
    RouteDictionary dict;
    dict.Add("user.userHandler.getTop", 7);
    // 300 is 0x012c, so this code needs both of its bytes, unlike 7.
    dict.Add("onLeave", 300);
    // The ids sit where the seven-bit groups grow: 127 fits one byte, 128 needs two, 16384 three
    // and 0xffffffff five. A route of 255 bytes is the longest its length byte can describe, and
    // the last route shows that text beyond ASCII survives.
    const std::vector<Message> messages = {
        {MessageType::Request, 1, "user.userHandler.getTop", R"({"limit":10})"},
        {MessageType::Request, 127, "connector.entryHandler.enter", "{}"},
        {MessageType::Request, 128, "a", ""},
        {MessageType::Request, 0xffffffffu, std::string(255, 'r'), "{}"},
        {MessageType::Notify, 0, "user.userHandler.getTop", "[1,2]"},
        {MessageType::Response, 16384, "", R"({"code":200})"},
        {MessageType::Push, 0, "onLeave", R"({"user":"x"})"},
        {MessageType::Push, 0, "玩家.离开", "{}"},
    };
    // Without a dictionary all routes travel as text. With it the two known ones become codes, and
    // the rest must still get through as text.
    const RouteDictionary* dicts[] = {nullptr, &dict};
    for (const RouteDictionary* d : dicts) {
        for (const auto& m : messages) {
            auto enc = EncodeMessage(m, d);
            ASSERT_TRUE(enc) << m.route;
            auto dec = DecodeMessage(*enc, d);
            ASSERT_EQ(dec.error, DecodeError::None) << m.route;
            EXPECT_EQ(dec.message.type, m.type);
            // Only requests and responses carry an id, and a response carries no route, so those
            // fields come back as 0 and empty whatever was put in.
            EXPECT_EQ(dec.message.id, HasId(m.type) ? m.id : 0u);
            EXPECT_EQ(dec.message.route, HasRoute(m.type) ? m.route : "");
            EXPECT_EQ(dec.message.body, m.body);
        }
    }
}

TEST(MessageCodec, WireLayoutOfFlagIdAndRoute) {
    RouteDictionary dict;
    dict.Add("r.h.m", 0x0102);
    // Request id 300: 300 = 0b10_0101100 -> 0xac 0x02, low seven bits first.
    auto plain = *EncodeMessage({MessageType::Request, 300, "r.h.m", "{}"});
    // The flag holds the type shifted left by one, with the lowest bit for a compressed route.
    // After the id come the route's length and text, and the body takes the rest with no length of
    // its own.
    EXPECT_EQ(plain, (Bytes{0x00, 0xac, 0x02, 5, 'r', '.', 'h', '.', 'm', '{', '}'}));
    auto compressed = *EncodeMessage({MessageType::Push, 0, "r.h.m", "{}"}, &dict);
    // 0x07 is push (3) shifted left plus the compressed bit; the route code follows in two bytes,
    // high byte first.
    EXPECT_EQ(compressed, (Bytes{0x07, 0x01, 0x02, '{', '}'}));
    auto response = *EncodeMessage({MessageType::Response, 5, "ignored", "{}"});
    // Response is type 2, so the flag is 0x04. The route given above is not written.
    EXPECT_EQ(response, (Bytes{0x04, 0x05, '{', '}'}));
}

TEST(MessageCodec, RefusesRouteLongerThanALengthByte) {
    // 256 would wrap to 0 in a single byte, so the encoder refuses the route instead of cutting
    // its length.
    EXPECT_FALSE(EncodeMessage({MessageType::Request, 1, std::string(256, 'x'), "{}"}));
}

TEST(MessageCodec, MalformedInput) {
    RouteDictionary dict;
    dict.Add("known", 9);
    struct Case {
        const char* name;
        Bytes data;
        DecodeError want;
    };
    // Flags outside the low four bits are refused, and so is a compressed bit on a response, which
    // has no route. Five id bytes hold 35 bits, so a fifth byte of 0x7f runs past 32 bits even
    // though the count is allowed. For text routes, 0xc3 needs a continuation byte that 0x28 is
    // not, and 0xc0 0xaf is a two-byte spelling of a one-byte character.
    const std::vector<Case> cases = {
        {"empty", B({}), DecodeError::BadFlag},
        {"gzip bit", B({0x10, 0x01, 0x01, 'a'}), DecodeError::BadFlag},
        {"high bit", B({0x80}), DecodeError::BadFlag},
        {"type four", B({0x08}), DecodeError::BadMessageType},
        {"type seven", B({0x0e}), DecodeError::BadMessageType},
        {"request without id", B({0x00}), DecodeError::BadId},
        {"id never ends", B({0x00, 0x80, 0x80}), DecodeError::BadId},
        {"id of six bytes", B({0x04, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}), DecodeError::BadId},
        {"id past 32 bits", B({0x04, 0xff, 0xff, 0xff, 0xff, 0x7f}), DecodeError::BadId},
        {"no route length", B({0x00, 0x01}), DecodeError::BadRoute},
        {"route cut short", B({0x00, 0x01, 0x05, 'a', 'b'}), DecodeError::BadRoute},
        {"route not utf-8", B({0x02, 0x02, 0xc3, 0x28}), DecodeError::BadRoute},
        {"overlong utf-8", B({0x02, 0x02, 0xc0, 0xaf}), DecodeError::BadRoute},
        {"compressed route cut", B({0x07, 0x00}), DecodeError::BadRoute},
        {"unknown route code", B({0x07, 0x00, 0x0a}), DecodeError::UnknownRouteCode},
        {"compressed response", B({0x05, 0x01}), DecodeError::BadFlag},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeMessage(c.data, &dict).error, c.want) << c.name;
    // Without a dictionary every compressed route is unknown.
    EXPECT_EQ(DecodeMessage(B({0x07, 0x00, 0x09}), nullptr).error, DecodeError::UnknownRouteCode);
    // The same bytes decode once the dictionary is there, so the error above comes from its
    // absence alone.
    EXPECT_EQ(DecodeMessage(B({0x07, 0x00, 0x09}), &dict).message.route, "known");
}

TEST(Handshake, ReadsHeartbeatAndDictionaryAndSkipsBadEntries) {
    auto reply = ParseHandshakeReply(
        R"({"code":200,"sys":{"heartbeat":3,"dict":{"a.b.c":1,"bad":"x","neg":-1,"big":70000}},"user":{}})");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 200);
    EXPECT_DOUBLE_EQ(reply->heartbeatSeconds, 3);
    // Of four entries one is left: "x" is no number, and -1 and 70000 do not fit the two bytes of
    // a route code.
    EXPECT_EQ(reply->dict.codes.size(), 1u);
    EXPECT_EQ(reply->dict.routes.at(1), "a.b.c");

    EXPECT_FALSE(ParseHandshakeReply("not json"));
    // Valid JSON is not enough, it must be an object. An object without sys is accepted, with a
    // heartbeat of 0.
    EXPECT_FALSE(ParseHandshakeReply("[1]"));
    auto noSys = ParseHandshakeReply(R"({"code":500})");
    ASSERT_TRUE(noSys);
    EXPECT_EQ(noSys->code, 500);
    EXPECT_EQ(noSys->heartbeatSeconds, 0);
    auto silly = ParseHandshakeReply(R"({"code":200,"sys":{"heartbeat":-4}})");
    // A negative interval is read as 0.
    EXPECT_EQ(silly->heartbeatSeconds, 0);
    // Codes beyond an int are no code at all, never one cut down to 200.
    for (const char* code : {"4294967496", "-4294967096", "18446744073709551615"}) {
        // The first two are 200 above 2^32 and 200 above -2^32, so keeping only 32 bits would give
        // exactly 200; the third is 2^64 - 1.
        auto huge = ParseHandshakeReply(std::string(R"({"code":)") + code + "}");
        ASSERT_TRUE(huge) << code;
        EXPECT_EQ(huge->code, 0) << code;
    }
}

TEST(Handshake, OurReplyParsesBack) {
    RouteDictionary dict;
    dict.Add("x.y.z", 4);
    auto reply = ParseHandshakeReply(MakeHandshakeReply(200, 0.5, dict));
    ASSERT_TRUE(reply);
    EXPECT_DOUBLE_EQ(reply->heartbeatSeconds, 0.5);
    EXPECT_EQ(reply->dict.codes.at("x.y.z"), 4);
    auto req = nlohmann::json::parse(MakeHandshakeRequest("t", "1.2"));
    EXPECT_EQ(req["sys"]["type"], "t");
    EXPECT_EQ(req["sys"]["version"], "1.2");
}

TEST(Backoff, DoublesUpToTheCapWithJitterInsideTheStep) {
    Backoff b(std::chrono::milliseconds(100), std::chrono::milliseconds(1000), 42);
    // The step after 800 would be 1600, so it is held at the cap of 1000 and stays there.
    const long long steps[] = {100, 200, 400, 800, 1000, 1000, 1000};
    for (long long step : steps) {
        // Step is read before Next, because Next moves on to the following step.
        EXPECT_EQ(b.Step().count(), step);
        auto wait = b.Next().count();
        // The wait lies between half the step and the whole step: 50 to 100 ms for the first.
        EXPECT_GE(wait, step / 2);
        EXPECT_LE(wait, step);
    }
    b.Reset();
    EXPECT_EQ(b.Step().count(), 100);
}

TEST(Backoff, TwoClientsDoNotWaitInLockstep) {
    Backoff a(std::chrono::milliseconds(1000), std::chrono::milliseconds(60000), 1);
    Backoff b(std::chrono::milliseconds(1000), std::chrono::milliseconds(60000), 2);
    int same = 0;
    // Each comparison adds 0 or 1. A few equal waits are tolerated; eight out of eight would mean
    // that the third argument makes no difference.
    for (int i = 0; i < 8; ++i) same += a.Next() == b.Next();
    EXPECT_LT(same, 8);
}
