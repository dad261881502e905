/*
 * Converts packages and messages to bytes and back, with no state of its own. A package is a type
 * byte, a three-byte big-endian length and a body; the body of a Data package is a message, made
 * of a flag byte, an optional id, an optional route and the text. Each decoder stops at the first
 * fault and names it in the result. DecodePackage can ask for more bytes, but DecodeMessage
 * expects a complete message and treats a truncated header as a fault.
 */
#include "pomelo/codec.h"

namespace pomelo {

namespace {

// The flag byte holds the compression bit at the bottom and the message type in the three bits
// above it. A push with a compressed route is (3 << 1) | 1 = 7.
constexpr std::uint8_t kRouteCompressed = 0x01;
constexpr std::uint8_t kTypeMask = 0x0e;
// A route sent as text has its length in a single byte.
constexpr std::size_t kMaxRouteLength = 255;
// Five groups of seven bits give 35 bits, enough for a 32-bit id. The three spare bits are caught
// by the range check in DecodeMessage.
constexpr std::size_t kMaxVarintBytes = 5;

// Must match the range of PackageType, because DecodePackage casts the byte to that enum on the
// strength of this check.
bool ValidPackageType(std::uint8_t t) {
    return t >= 1 && t <= 5;
}

}  // namespace

std::string_view ToString(DecodeError error) {
    switch (error) {
        case DecodeError::None:
            return "none";
        case DecodeError::Incomplete:
            return "incomplete";
        case DecodeError::BadPackageType:
            return "bad package type";
        case DecodeError::TooLarge:
            return "package too large";
        case DecodeError::BadFlag:
            return "bad message flag";
        case DecodeError::BadMessageType:
            return "bad message type";
        case DecodeError::BadId:
            return "bad message id";
        case DecodeError::BadRoute:
            return "bad route";
        case DecodeError::UnknownRouteCode:
            return "unknown route code";
    }
    return "unknown";
}

std::optional<Bytes> EncodePackage(PackageType type, ByteView body, std::size_t maxBody) {
    // A larger limit would let through a length whose upper bits the three-byte field cannot hold.
    if (maxBody > kMaxBodyLength) maxBody = kMaxBodyLength;
    if (body.size() > maxBody || !ValidPackageType(static_cast<std::uint8_t>(type))) return std::nullopt;
    Bytes out;
    out.reserve(kPackageHeaderSize + body.size());
    // A Data package with a 300-byte body starts 04 00 01 2c, since 300 is 0x12c.
    out.push_back(static_cast<std::uint8_t>(type));
    out.push_back(static_cast<std::uint8_t>((body.size() >> 16) & 0xff));
    out.push_back(static_cast<std::uint8_t>((body.size() >> 8) & 0xff));
    out.push_back(static_cast<std::uint8_t>(body.size() & 0xff));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::optional<Bytes> EncodePackage(PackageType type, std::string_view body, std::size_t maxBody) {
    return EncodePackage(type, ByteView(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()),
                         maxBody);
}

PackageDecode DecodePackage(ByteView data, std::size_t maxBody) {
    PackageDecode result;
    if (maxBody > kMaxBodyLength) maxBody = kMaxBodyLength;
    if (data.empty()) {
        result.error = DecodeError::Incomplete;
        return result;
    }
    // Judge the type as soon as the first byte is there: garbage is refused without waiting.
    if (!ValidPackageType(data[0])) {
        result.error = DecodeError::BadPackageType;
        return result;
    }
    if (data.size() < kPackageHeaderSize) {
        result.error = DecodeError::Incomplete;
        return result;
    }
    std::size_t length = (std::size_t{data[1]} << 16) | (std::size_t{data[2]} << 8) | std::size_t{data[3]};
    if (length > maxBody) {
        result.error = DecodeError::TooLarge;
        return result;
    }
    // The header check above guarantees at least four bytes, so the subtraction cannot wrap.
    if (data.size() - kPackageHeaderSize < length) {
        result.error = DecodeError::Incomplete;
        return result;
    }
    result.package.type = static_cast<PackageType>(data[0]);
    result.package.body.assign(data.begin() + kPackageHeaderSize, data.begin() + kPackageHeaderSize + length);
    result.consumed = kPackageHeaderSize + length;
    return result;
}

// Both maps are filled together: EncodeMessage looks up codes by route, and DecodeMessage looks up
// routes by code.
void RouteDictionary::Add(const std::string& route, std::uint16_t code) {
    codes[route] = code;
    routes[code] = route;
}

// The top bit of a byte says that more follow: 300 becomes ac 02. The loop tests at the end so
// that zero still writes one byte.
void AppendVarint(Bytes& out, std::uint32_t value) {
    do {
        std::uint8_t byte = value & 0x7f;
        value >>= 7;
        if (value != 0) byte |= 0x80;
        out.push_back(byte);
    } while (value != 0);
}

// Without a dictionary, a request with id 1, route "a.b" and body "{}" becomes 00 01 03, the three
// route bytes and the two body bytes.
std::optional<Bytes> EncodeMessage(const Message& message, const RouteDictionary* dict) {
    auto typeBits = static_cast<std::uint8_t>(message.type);
    if (typeBits > 3) return std::nullopt;
    std::optional<std::uint16_t> code;
    if (HasRoute(message.type)) {
        if (dict) {
            auto it = dict->codes.find(message.route);
            if (it != dict->codes.end()) code = it->second;
        }
        // The length matters only for a route sent as text; a longer one that has a code is
        // accepted.
        if (!code && message.route.size() > kMaxRouteLength) return std::nullopt;
    }
    Bytes out;
    // Eight bytes cover the largest header besides the route text: one for the flag, five for the
    // id and two for a route code.
    out.reserve(8 + message.route.size() + message.body.size());
    out.push_back(static_cast<std::uint8_t>((typeBits << 1) | (code ? kRouteCompressed : 0)));
    if (HasId(message.type)) AppendVarint(out, message.id);
    if (HasRoute(message.type)) {
        if (code) {
            out.push_back(static_cast<std::uint8_t>(*code >> 8));
            out.push_back(static_cast<std::uint8_t>(*code & 0xff));
        } else {
            out.push_back(static_cast<std::uint8_t>(message.route.size()));
            out.insert(out.end(), message.route.begin(), message.route.end());
        }
    }
    out.insert(out.end(), message.body.begin(), message.body.end());
    return out;
}

MessageDecode DecodeMessage(ByteView data, const RouteDictionary* dict) {
    MessageDecode result;
    std::size_t pos = 0;
    if (data.empty()) {
        result.error = DecodeError::BadFlag;
        return result;
    }
    std::uint8_t flag = data[pos++];
    // Bit 4 is gzip in some servers; we never ask for it, so it and the high bits are refused.
    if (flag & 0xf0) {
        result.error = DecodeError::BadFlag;
        return result;
    }
    // Three bits can hold 0 to 7, but only 0 to 3 name a message type.
    std::uint8_t typeBits = (flag & kTypeMask) >> 1;
    if (typeBits > 3) {
        result.error = DecodeError::BadMessageType;
        return result;
    }
    bool compressed = flag & kRouteCompressed;
    Message& m = result.message;
    m.type = static_cast<MessageType>(typeBits);

    if (HasId(m.type)) {
        // Kept in 64 bits so that a fifth group, shifted by 28, does not lose its upper bits
        // before the range check. The bytes ff ff ff ff 0f give the largest valid id, while a last
        // byte of 1f is refused.
        std::uint64_t id = 0;
        std::size_t n = 0;
        while (true) {
            // Refuses both an id cut off by the end of the data and one that would need a sixth
            // byte.
            if (pos >= data.size() || n >= kMaxVarintBytes) {
                result.error = DecodeError::BadId;
                return result;
            }
            std::uint8_t byte = data[pos++];
            id |= std::uint64_t{byte & 0x7fu} << (7 * n);
            ++n;
            if (!(byte & 0x80)) break;
        }
        if (id > 0xffffffffu) {
            result.error = DecodeError::BadId;
            return result;
        }
        m.id = static_cast<std::uint32_t>(id);
    }

    if (HasRoute(m.type)) {
        if (compressed) {
            // pos never passes the end of the data, so this subtraction cannot wrap.
            if (data.size() - pos < 2) {
                result.error = DecodeError::BadRoute;
                return result;
            }
            std::uint16_t code = static_cast<std::uint16_t>((data[pos] << 8) | data[pos + 1]);
            pos += 2;
            if (!dict) {
                result.error = DecodeError::UnknownRouteCode;
                return result;
            }
            auto it = dict->routes.find(code);
            if (it == dict->routes.end()) {
                result.error = DecodeError::UnknownRouteCode;
                return result;
            }
            m.route = it->second;
        } else {
            if (pos >= data.size()) {
                result.error = DecodeError::BadRoute;
                return result;
            }
            std::size_t length = data[pos++];
            // A length of zero passes and gives an empty route.
            if (data.size() - pos < length) {
                result.error = DecodeError::BadRoute;
                return result;
            }
            m.route.assign(reinterpret_cast<const char*>(data.data() + pos), length);
            pos += length;
            // Only routes sent as text are checked here; those from the dictionary are used as
            // stored.
            if (!IsValidUtf8(m.route)) {
                result.error = DecodeError::BadRoute;
                return result;
            }
        }
    } else if (compressed) {
        // A response carries no route, so a compression bit on it is nonsense.
        result.error = DecodeError::BadFlag;
        return result;
    }

    // Whatever remains is the body, possibly nothing. It is not checked as UTF-8 or JSON here.
    m.body.assign(reinterpret_cast<const char*>(data.data() + pos), data.size() - pos);
    return result;
}

// The lead byte gives the number of continuation bytes and the first bits of the code point, and
// each continuation byte adds six. For e2 82 ac, cp goes from 2 to 0x82 to 0x20ac, which is in
// range for three bytes. The pair c0 80 decodes to 0, which fits in one byte, so it is refused.
// Empty text is valid.
bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    while (i < n) {
        unsigned char c = s[i];
        std::size_t extra;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            extra = 1;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The sequence needs extra + 1 bytes counting the lead, so one cut off by the end of the
        // text is refused before anything past it is read.
        if (n - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3f);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
            cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace pomelo
