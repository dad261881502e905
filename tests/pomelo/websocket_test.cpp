/*
 * Checks the WebSocket helpers on byte buffers, with no socket and no state shared between tests.
 * Client frames are masked and server frames plain, so each direction has its own encoder and
 * decoder, and a round trip pairs the two. A decode takes the bytes and a payload cap, and reports
 * an error value beside the frame.
 */
#include <gtest/gtest.h>

#include "pomelo/websocket.h"

using namespace pomelo;
using ws::FrameError;
using ws::Opcode;

TEST(WebSocketCodec, AcceptKeyAndDigestsMatchKnownValues) {
    // The handshake example of the protocol's definition.
    EXPECT_EQ(ws::AcceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    EXPECT_EQ(ws::Base64(ws::Sha1("abc")), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
    // Two blocks of input, and the padding falling exactly at a block's end.
    EXPECT_EQ(ws::Base64(ws::Sha1(std::string(55, 'a'))), "wci73CJ5bijA4VFj0giZtlYh1lo=");
    // The 55 bytes, one marker byte and the 8-byte length fill a 64-byte block exactly; 64 bytes
    // push the padding into a second block.
    EXPECT_EQ(ws::Base64(ws::Sha1(std::string(64, 'a'))), "AJi6gktcFkJ716ESKlpEKiXsZE0=");
    // After 21 sextets the last character carries 2 data bits and 4 spare ones. Q (16) leaves the
    // spare bits zero, R (17) sets one, so that key is refused.
    for (auto [key, ok] : std::vector<std::pair<const char*, bool>>{{"dGhlIHNhbXBsZSBub25jZQ==", true},
                                                                    {"dGhlIHNhbXBsZSBub25jZR==", false},
                                                                    {"dGhlIHNhbXBsZSBub25jZQ=", false},
                                                                    {"dGhlIHNhbXBsZSBub25j!Q==", false},
                                                                    {"", false}})
        EXPECT_EQ(ws::IsValidClientKey(key), ok) << key;
}

TEST(WebSocketCodec, FramesRoundTripAtEveryLengthForm) {
    // 125 is the last length of the 7-bit form, 126 and 65535 bound the 16-bit form, and 65536
    // starts the 64-bit one.
    for (std::size_t n : {0u, 1u, 125u, 126u, 65535u, 65536u, 200000u}) {
        Bytes payload(n);
        for (std::size_t i = 0; i < n; ++i) payload[i] = static_cast<std::uint8_t>(i * 31);
        auto masked = ws::EncodeClientFrame(Opcode::Binary, payload, 0xdeadbeef);
        auto d = ws::DecodeClientFrame(masked, 1 << 20);
        ASSERT_EQ(d.error, FrameError::None) << n;
        EXPECT_EQ(d.consumed, masked.size());
        EXPECT_EQ(d.frame.payload, payload);
        EXPECT_TRUE(d.frame.fin);
        // Every byte short of the whole frame is "wait for more".
        for (std::size_t cut : {std::size_t{0}, std::size_t{1}, masked.size() / 2, masked.size() - 1}) {
            EXPECT_EQ(ws::DecodeClientFrame(ByteView(masked).first(cut), 1 << 20).error,
                      FrameError::Incomplete);
        }
        auto plain = ws::EncodeServerFrame(Opcode::Binary, payload);
        auto back = ws::DecodeServerFrame(plain, 1 << 20);
        ASSERT_EQ(back.error, FrameError::None);
        EXPECT_EQ(back.frame.payload, payload);
        // Each side refuses the other's kind of frame.
        EXPECT_EQ(ws::DecodeClientFrame(plain, 1 << 20).error, FrameError::Unmasked);
        // Here a mask is present where none belongs, yet the error is the same value: Unmasked
        // covers wrong masking in both directions.
        EXPECT_EQ(ws::DecodeServerFrame(masked, 1 << 20).error, FrameError::Unmasked);
    }
}

TEST(WebSocketCodec, HeadersThatCannotBeTakenAreRefusedBeforeTheirPayload) {
    struct Case {
        const char* what;
        Bytes bytes;
        FrameError error;
    };
    // No case holds a mask key or payload, so any answer but Incomplete comes from the header
    // alone. 0x0401 is 1025, one over the cap of 1024.
    const std::vector<Case> cases = {
        {"over the cap, announced in 16 bits", {0x82, 0xfe, 0x04, 0x01}, FrameError::TooLarge},
        {"over the cap, announced in 64 bits", {0x82, 0xff, 0, 0, 0, 0, 0, 0x01, 0, 0}, FrameError::TooLarge},
        {"top bit of a 64-bit length", {0x82, 0xff, 0x80, 0, 0, 0, 0, 0, 0, 0}, FrameError::BadLength},
        {"16-bit length that fits in 7", {0x82, 0xfe, 0x00, 0x10}, FrameError::BadLength},
        {"64-bit length that fits in 16", {0x82, 0xff, 0, 0, 0, 0, 0, 0, 0x01, 0x00}, FrameError::BadLength},
        {"reserved bit", {0xc2, 0x80}, FrameError::Reserved},
        {"opcode 3", {0x83, 0x80}, FrameError::Reserved},
        {"opcode 11", {0x8b, 0x80}, FrameError::Reserved},
        {"fragmented ping", {0x09, 0x80}, FrameError::BadControl},
        {"long close", {0x88, 0xfe, 0x00, 0x7e}, FrameError::BadControl},
        {"unmasked", {0x82, 0x00}, FrameError::Unmasked},
    };
    for (const auto& c : cases) EXPECT_EQ(ws::DecodeClientFrame(c.bytes, 1024).error, c.error) << c.what;
}

TEST(WebSocketCodec, CloseFramesCarryTheirCodeAndAShortReason) {
    // A control payload ends at 125 bytes: 2 for the code leave 123 of the 300 reason bytes.
    auto f = ws::DecodeServerFrame(ws::EncodeClose(ws::kCloseTooBig, std::string(300, 'r')), 1024);
    ASSERT_EQ(f.error, FrameError::None);
    EXPECT_EQ(f.frame.opcode, Opcode::Close);
    ASSERT_EQ(f.frame.payload.size(), 125u);
    EXPECT_EQ((f.frame.payload[0] << 8) | f.frame.payload[1], 1009);
}
