#pragma once

// UTF-8 as JSON takes it (no stray or missing continuation byte, no overlong form, no surrogate,
// nothing beyond U+10FFFF). Text that is not cannot be written as JSON, so the store keeps none
// and typed or pasted text is cleaned on the way in.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The length of the character at s[i], or 0 when the bytes there are not one.
std::size_t Utf8CharLength(std::string_view s, std::size_t i);
bool IsUtf8(std::string_view s);
// The text with every byte that is not part of a character dropped.
std::string DropBrokenUtf8(std::string_view s);
// The text for a message: bytes that are not part of a character written as \xNN.
std::string ShowBrokenUtf8(std::string_view s);

}  // namespace platform
