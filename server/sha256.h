#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace server {

using Digest = std::array<std::uint8_t, 32>;

// SHA-256 of a short text; used to keep record tokens only as hashes.
Digest Sha256(std::string_view data);
// Compares in constant time, so how long it takes tells nothing about how much of a guess was right.
bool SameDigest(const Digest& a, const Digest& b);

}  // namespace server
