#pragma once

// Text helpers of the tutorial's dialog: the typed name, the name put into a line, and the
// characters a line is typed by.

#include <string>
#include <string_view>
#include <vector>

namespace tutorial {

// The longest name the server keeps, in characters.
inline constexpr std::size_t kNameMaxChars = 32;

// The typed name made safe to keep and send: control characters, bidirectional controls (and
// broken UTF-8) dropped, cut to kNameMaxChars whole characters. Blanks stay as typed.
std::string CleanName(std::string_view typed);

// The line with every "{0}" of the line replaced by name. The name is put in as it is: a "{0}"
// inside the name stays.
std::string PutName(std::string_view line, std::string_view name);

// The line's characters as the typing shows them, one whole UTF-8 character each.
std::vector<std::string_view> TypedCharacters(std::string_view line);

}  // namespace tutorial
