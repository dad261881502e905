#pragma once

// WebSocket framing (RFC 6455) as far as a Pomelo connector needs it: a browser's pages cannot open
// TCP sockets, so they carry the same packages in binary frames, one package per frame.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "pomelo/codec.h"

namespace pomelo::ws {

enum class Opcode : std::uint8_t { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };

// Close codes sent back when a frame is refused.
inline constexpr std::uint16_t kCloseNormal = 1000;
inline constexpr std::uint16_t kCloseProtocolError = 1002;
inline constexpr std::uint16_t kCloseUnsupported = 1003;
inline constexpr std::uint16_t kClosePolicy = 1008;
inline constexpr std::uint16_t kCloseTooBig = 1009;

enum class FrameError {
    None,
    Incomplete,
    Unmasked,    // a client's frame must be masked
    Reserved,    // reserved bits set or an opcode the protocol does not define
    BadControl,  // a control frame fragmented or longer than 125 bytes
    BadLength,   // a length not in its shortest form, or with the top bit set
    TooLarge,
};

struct Frame {
    bool fin = true;
    Opcode opcode = Opcode::Binary;
    Bytes payload;  // unmasked
};

struct FrameDecode {
    FrameError error = FrameError::None;
    Frame frame;
    std::size_t consumed = 0;  // 0 unless error is None
};

// Reads a client's first frame. The length is checked against maxPayload from the header, before
// any payload byte is needed.
FrameDecode DecodeClientFrame(ByteView data, std::size_t maxPayload);

// A server's frame: never masked.
Bytes EncodeServerFrame(Opcode opcode, ByteView payload);
Bytes EncodeClose(std::uint16_t code, std::string_view reason = {});

// A client's frame, masked with `mask`; for tests and probes.
Bytes EncodeClientFrame(Opcode opcode, ByteView payload, std::uint32_t mask, bool fin = true);
// Reads a server's frame (unmasked); for tests and probes.
FrameDecode DecodeServerFrame(ByteView data, std::size_t maxPayload);

// Sec-WebSocket-Accept for a client's Sec-WebSocket-Key.
std::string AcceptKey(std::string_view clientKey);
// A key is 16 bytes in base64: 24 characters ending in "==".
bool IsValidClientKey(std::string_view key);

std::string Base64(ByteView bytes);
using Sha1Digest = std::array<std::uint8_t, 20>;
Sha1Digest Sha1(std::string_view data);

}  // namespace pomelo::ws
