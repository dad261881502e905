// Arbitrary text as a server's handshake reply.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pomelo/handshake.h"

// Aborts when an accepted reply holds a heartbeat outside 0 to 86400 seconds or a dictionary route
// longer than 255 bytes; a refused reply passes quietly.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto reply = pomelo::ParseHandshakeReply(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!reply) return 0;
    if (reply->heartbeatSeconds < 0 || reply->heartbeatSeconds > 86400) std::abort();
    for (auto& [route, code] : reply->dict.codes)
        if (route.size() > 255) std::abort();
    return 0;
}
