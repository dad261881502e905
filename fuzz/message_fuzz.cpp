// Arbitrary bytes as a message body, with a small route dictionary in play.
#include <cstdint>
#include <cstdlib>

#include "pomelo/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const pomelo::RouteDictionary dict = [] {
        pomelo::RouteDictionary d;
        d.Add("connector.entryHandler.enter", 1);
        d.Add("user.userHandler.getTop", 2);
        d.Add("onLeave", 0x0102);
        return d;
    }();
    auto d = pomelo::DecodeMessage(pomelo::ByteView(data, size), &dict);
    if (d.error != pomelo::DecodeError::None) return 0;
    const auto& m = d.message;
    if (!pomelo::IsValidUtf8(m.route) && m.type != pomelo::MessageType::Response) std::abort();
    // A decoded message encodes and decodes to the same message.
    auto bytes = pomelo::EncodeMessage(m, &dict);
    if (!bytes) std::abort();
    auto back = pomelo::DecodeMessage(*bytes, &dict);
    if (back.error != pomelo::DecodeError::None || back.message.route != m.route || back.message.id != m.id ||
        back.message.body != m.body || back.message.type != m.type)
        std::abort();
    return 0;
}
