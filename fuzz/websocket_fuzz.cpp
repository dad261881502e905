// Feeds arbitrary bytes to the WebSocket frame decoder as a stream, the way a connection reads them.
#include <cstdint>
#include <cstdlib>

#include "pomelo/websocket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte picks a cap, so small and large limits are both exercised.
    std::size_t cap = size ? (std::size_t{data[0]} << 6) : 0;
    pomelo::ByteView rest(data, size);
    while (!rest.empty()) {
        auto d = pomelo::ws::DecodeClientFrame(rest, cap);
        if (d.error != pomelo::ws::FrameError::None) break;
        if (d.consumed == 0 || d.consumed > rest.size() || d.frame.payload.size() > cap) std::abort();
        // What was read encodes back to the same bytes with the same mask.
        std::size_t maskAt = d.consumed - d.frame.payload.size() - 4;
        std::uint32_t mask = (std::uint32_t{rest[maskAt]} << 24) | (std::uint32_t{rest[maskAt + 1]} << 16) |
                             (std::uint32_t{rest[maskAt + 2]} << 8) | rest[maskAt + 3];
        auto again = pomelo::ws::EncodeClientFrame(d.frame.opcode, d.frame.payload, mask, d.frame.fin);
        if (again.size() != d.consumed || !std::equal(again.begin(), again.end(), rest.begin())) std::abort();
        rest = rest.subspan(d.consumed);
    }
    return 0;
}
