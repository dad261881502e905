// Feeds arbitrary bytes to the package decoder as a stream, the way a connection reads them.
#include <cstdint>
#include <cstdlib>

#include "pomelo/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte picks a cap, so small and large limits are both exercised.
    std::size_t cap = size ? (std::size_t{data[0]} << 8) : 0;
    pomelo::ByteView rest(data, size);
    while (!rest.empty()) {
        auto d = pomelo::DecodePackage(rest, cap);
        if (d.error != pomelo::DecodeError::None) break;
        if (d.consumed == 0 || d.consumed > rest.size()) std::abort();
        if (d.package.body.size() > cap || d.package.body.size() + pomelo::kPackageHeaderSize != d.consumed)
            std::abort();
        // What was read encodes back to the same bytes.
        auto again = pomelo::EncodePackage(d.package.type, d.package.body, cap);
        if (!again || !std::equal(again->begin(), again->end(), rest.begin())) std::abort();
        rest = rest.subspan(d.consumed);
    }
    return 0;
}
