#pragma once

// Small pieces shared by the rebirth, tavern and smithy screens.

#include <string>
#include <string_view>
#include <vector>

namespace platform {
struct Text;
class Node;
}  // namespace platform

namespace progress {

// The big-number text of a value (number text through the display converter).
std::string BigText(double value);

// Writes a label if it is there.
void SetText(platform::Text* label, std::string text);
void SetText(const std::vector<platform::Text*>& labels, std::size_t i, std::string text);

// Calls a handler of another subsystem by its name, as a button bound to it would, with the
// node as the press's source; false when nothing answers (that subsystem is not built).
bool CallHandler(std::string_view handler, platform::Node* source, std::string_view arg = {},
                 std::string_view target = {});

// Rounds to two decimal places with halves to even, as the bonus rule wants.
double RoundTwoPlacesHalfEven(double value);

}  // namespace progress

namespace platform {
class Registry;
}
// Registers the rebirth, tavern and smithy behaviours and handlers (called by RegisterVillage).
void RegisterProgress(platform::Registry& r);
