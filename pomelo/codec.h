#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pomelo {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

enum class PackageType : std::uint8_t { Handshake = 1, HandshakeAck = 2, Heartbeat = 3, Data = 4, Kick = 5 };

enum class MessageType : std::uint8_t { Request = 0, Notify = 1, Response = 2, Push = 3 };

// Every way a decode can fail. Incomplete means "wait for more bytes", not a fault.
enum class DecodeError {
    None,
    Incomplete,
    BadPackageType,
    TooLarge,
    BadFlag,
    BadMessageType,
    BadId,
    BadRoute,
    UnknownRouteCode,
};

std::string_view ToString(DecodeError error);

inline constexpr std::size_t kPackageHeaderSize = 4;
// The length field has three bytes.
inline constexpr std::size_t kMaxBodyLength = (std::size_t{1} << 24) - 1;

struct Package {
    PackageType type = PackageType::Data;
    Bytes body;
};

struct PackageDecode {
    DecodeError error = DecodeError::None;
    Package package;
    // Bytes used from the front of the input; 0 unless error is None.
    std::size_t consumed = 0;
};

// Returns nothing when the body is longer than maxBody (itself capped at kMaxBodyLength).
std::optional<Bytes> EncodePackage(PackageType type, ByteView body, std::size_t maxBody = kMaxBodyLength);
std::optional<Bytes> EncodePackage(PackageType type, std::string_view body,
                                   std::size_t maxBody = kMaxBodyLength);

// Reads the first package of data. The length is checked against maxBody before any body byte is
// needed, so an oversized package is refused from its header alone.
PackageDecode DecodePackage(ByteView data, std::size_t maxBody = kMaxBodyLength);

// Route dictionary from the handshake: route text to its two-byte code and back.
struct RouteDictionary {
    std::unordered_map<std::string, std::uint16_t> codes;
    std::unordered_map<std::uint16_t, std::string> routes;

    void Add(const std::string& route, std::uint16_t code);
    bool Empty() const { return codes.empty(); }
};

struct Message {
    MessageType type = MessageType::Request;
    std::uint32_t id = 0;  // requests and responses only
    std::string route;     // requests, notifies and pushes
    std::string body;      // JSON text
};

inline bool HasId(MessageType t) {
    return t == MessageType::Request || t == MessageType::Response;
}
inline bool HasRoute(MessageType t) {
    return t != MessageType::Response;
}

// Compresses the route when the dictionary knows it. Nothing when the route is longer than 255 bytes.
std::optional<Bytes> EncodeMessage(const Message& message, const RouteDictionary* dict = nullptr);

struct MessageDecode {
    DecodeError error = DecodeError::None;
    Message message;
};

// A compressed route is looked up in dict; without the code there it is UnknownRouteCode.
MessageDecode DecodeMessage(ByteView data, const RouteDictionary* dict = nullptr);

// Base-128, low seven bits first. At most five bytes (a 32-bit id).
void AppendVarint(Bytes& out, std::uint32_t value);

bool IsValidUtf8(std::string_view text);

}  // namespace pomelo
