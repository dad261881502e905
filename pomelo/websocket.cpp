/*
 * Reads and writes single WebSocket frames and computes the handshake's answer to a client key.
 * Both decoding directions share one parser and differ only in whether the mask bit must be set. A
 * caller passes the bytes it has gathered, drops `consumed` of them on success, and after
 * Incomplete tries again from the same start with more. Fragments are not joined: fin and the
 * opcode are handed back as read. No state is kept between calls.
 */
#include "pomelo/websocket.h"

#include <cstring>

namespace pomelo::ws {

namespace {

// Opcodes 3-7 and 11-15 are refused, so the later cast to Opcode always lands on a named value.
bool IsKnown(std::uint8_t op) {
    return op <= 2 || (op >= 8 && op <= 10);
}

// The checks follow the order of the header, so a bad or oversized frame is refused as soon as its
// header shows it, even if the rest has not arrived. Every error return leaves `frame` at its
// defaults and `consumed` at 0.
FrameDecode Decode(ByteView d, std::size_t maxPayload, bool fromClient) {
    FrameDecode out;
    if (d.size() < 2) {
        out.error = FrameError::Incomplete;
        return out;
    }
    std::uint8_t b0 = d[0], b1 = d[1];
    if ((b0 & 0x70) != 0 || !IsKnown(b0 & 0x0f)) {
        out.error = FrameError::Reserved;
        return out;
    }
    bool fin = (b0 & 0x80) != 0;
    auto op = static_cast<Opcode>(b0 & 0x0f);
    bool masked = (b1 & 0x80) != 0;
    // The mask bit must match the direction both ways: a masked frame from a server also ends up
    // here, under the same error.
    if (masked != fromClient) {
        out.error = FrameError::Unmasked;
        return out;
    }
    bool control = (b0 & 0x08) != 0;
    std::uint64_t len = b1 & 0x7f;
    std::size_t pos = 2;
    // Length markers 126 and 127 are above 125 too, so a control frame never reaches the extended
    // lengths below.
    if (control && (!fin || len > 125)) {
        out.error = FrameError::BadControl;
        return out;
    }
    if (len == 126) {
        if (d.size() < pos + 2) {
            out.error = FrameError::Incomplete;
            return out;
        }
        // The length is big-endian: bytes 01 00 give 256.
        len = (std::uint64_t{d[pos]} << 8) | d[pos + 1];
        pos += 2;
        // A length of 100 fits in the seven bits of the second byte, so sending it in this longer
        // form is an error.
        if (len < 126) {
            out.error = FrameError::BadLength;
            return out;
        }
    } else if (len == 127) {
        if (d.size() < pos + 8) {
            out.error = FrameError::Incomplete;
            return out;
        }
        len = 0;
        for (int i = 0; i < 8; ++i) len = (len << 8) | d[pos + i];
        pos += 8;
        // Anything up to 65535 belongs in the two-byte form; 65536 is the first length accepted
        // here.
        if (len >> 63 || len <= 0xffff) {
            out.error = FrameError::BadLength;
            return out;
        }
    }
    // This also bounds len by a size_t, so the narrowing cast further down loses nothing.
    if (len > maxPayload) {
        out.error = FrameError::TooLarge;
        return out;
    }
    std::uint8_t mask[4] = {0, 0, 0, 0};
    if (masked) {
        if (d.size() < pos + 4) {
            out.error = FrameError::Incomplete;
            return out;
        }
        std::memcpy(mask, d.data() + pos, 4);
        pos += 4;
    }
    // The earlier checks keep pos within d.size(), so the subtraction cannot wrap, whereas pos +
    // len might.
    if (d.size() - pos < len) {
        out.error = FrameError::Incomplete;
        return out;
    }
    auto n = static_cast<std::size_t>(len);
    out.frame.fin = fin;
    out.frame.opcode = op;
    out.frame.payload.assign(d.begin() + static_cast<std::ptrdiff_t>(pos),
                             d.begin() + static_cast<std::ptrdiff_t>(pos + n));
    // The four mask bytes repeat over the payload, so byte 5 is XORed with mask[1].
    if (masked)
        for (std::size_t i = 0; i < n; ++i) out.frame.payload[i] ^= mask[i & 3];
    // Header and payload together: a masked 5-byte payload consumes 2 + 4 + 5 = 11 bytes. Bytes
    // after that belong to the next frame.
    out.consumed = pos + n;
    return out;
}

// Picks the shortest length form, the only one Decode accepts: up to 125 takes a 2-byte header, up
// to 65535 takes 4 and more takes 10. With `masked` set the caller must append the four key bytes
// itself.
void AppendHeader(Bytes& out, std::uint8_t first, std::size_t len, bool masked) {
    std::uint8_t m = masked ? 0x80 : 0;
    out.push_back(first);
    if (len < 126) {
        out.push_back(static_cast<std::uint8_t>(m | len));
    } else if (len <= 0xffff) {
        out.push_back(m | 126);
        out.push_back(static_cast<std::uint8_t>(len >> 8));
        out.push_back(static_cast<std::uint8_t>(len));
    } else {
        out.push_back(m | 127);
        // Widened first because shifting a 32-bit size_t by 56 would be undefined.
        for (int i = 7; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(std::uint64_t{len} >> (8 * i)));
    }
}

// n must be 1 to 31: with 0 the right shift would be by 32, which is undefined.
std::uint32_t Rotl(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

}  // namespace

FrameDecode DecodeClientFrame(ByteView data, std::size_t maxPayload) {
    return Decode(data, maxPayload, true);
}

FrameDecode DecodeServerFrame(ByteView data, std::size_t maxPayload) {
    return Decode(data, maxPayload, false);
}

Bytes EncodeServerFrame(Opcode opcode, ByteView payload) {
    Bytes out;
    // Ten bytes is the longest unmasked header: two plus an eight-byte length.
    out.reserve(payload.size() + 10);
    // 0x80 is the fin bit, so each message leaves as one unfragmented frame.
    AppendHeader(out, static_cast<std::uint8_t>(0x80 | static_cast<std::uint8_t>(opcode)), payload.size(),
                 false);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// The code goes first in big-endian order: 1000 becomes 03 E8. Its two bytes plus 123 of reason
// make up the limit of 125.
Bytes EncodeClose(std::uint16_t code, std::string_view reason) {
    Bytes body{static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code)};
    // A close frame's payload is at most 125 bytes.
    reason = reason.substr(0, 123);
    body.insert(body.end(), reason.begin(), reason.end());
    return EncodeServerFrame(Opcode::Close, body);
}

Bytes EncodeClientFrame(Opcode opcode, ByteView payload, std::uint32_t mask, bool fin) {
    Bytes out;
    std::uint8_t first = static_cast<std::uint8_t>((fin ? 0x80 : 0) | static_cast<std::uint8_t>(opcode));
    AppendHeader(out, first, payload.size(), true);
    // The key is sent in the same byte order it is applied in: 0x01020304 is written, and XORed
    // over the payload, as 1, 2, 3, 4.
    std::uint8_t key[4] = {static_cast<std::uint8_t>(mask >> 24), static_cast<std::uint8_t>(mask >> 16),
                           static_cast<std::uint8_t>(mask >> 8), static_cast<std::uint8_t>(mask)};
    out.insert(out.end(), key, key + 4);
    for (std::size_t i = 0; i < payload.size(); ++i) out.push_back(payload[i] ^ key[i & 3]);
    return out;
}

// Pads the message to whole 64-byte blocks and folds each into five running words. A 60-byte text
// is 61 bytes with the 0x80 marker, too long to leave room for the length, so it is padded to 120
// and becomes two blocks.
Sha1Digest Sha1(std::string_view data) {
    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    Bytes msg(data.begin(), data.end());
    std::uint64_t bits = std::uint64_t{data.size()} * 8;
    msg.push_back(0x80);
    while (msg.size() % 64 != 56) msg.push_back(0);
    // The length is that of the message before padding, in bits, big-endian.
    for (int i = 7; i >= 0; --i) msg.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    for (std::size_t chunk = 0; chunk < msg.size(); chunk += 64) {
        std::uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            const std::uint8_t* p = &msg[chunk + 4 * static_cast<std::size_t>(i)];
            w[i] =
                (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
        }
        for (int i = 16; i < 80; ++i) w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            std::uint32_t t = Rotl(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = Rotl(b, 30);
            b = a;
            a = t;
        }
        // Adding to the previous words, not replacing them, chains each block to those before it.
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    Sha1Digest out{};
    for (int i = 0; i < 20; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return out;
}

// Three bytes become four characters, and a tail of one or two bytes is padded with '='. A 20-byte
// digest gives six full groups and a two-byte tail, 28 characters in all. Empty input gives an
// empty string.
std::string Base64(ByteView bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    // One byte left over: 01 becomes "AQ==".
    if (i + 1 == bytes.size()) {
        std::uint32_t v = std::uint32_t{bytes[i]} << 16;
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// The key is hashed as the text the client sent, not as the 16 bytes it encodes, with the fixed
// string of RFC 6455 behind it.
std::string AcceptKey(std::string_view clientKey) {
    std::string text(clientKey);
    text += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    auto digest = Sha1(text);
    return Base64(digest);
}

bool IsValidClientKey(std::string_view key) {
    // The size is tested first because substr(22) throws on a shorter string.
    if (key.size() != 24 || key.substr(22) != "==") return false;
    for (std::size_t i = 0; i < 22; ++i) {
        char c = key[i];
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                  c == '/';
        if (!ok) return false;
    }
    // The last character before the padding holds only four bits of the sixteenth byte.
    static const std::string_view lastChars = "AQgw";
    // 22 characters carry 132 bits for 128 of key, so the last four must be zero. Only values 0,
    // 16, 32 and 48 qualify: A, Q, g and w.
    return lastChars.find(key[21]) != std::string_view::npos;
}

}  // namespace pomelo::ws
