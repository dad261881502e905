/*
 * Small helpers that let the village screens format numbers, write labels that may be absent and
 * reach other subsystems by handler name.
 */
#include "village/progress_common.h"

#include <cmath>

#include "core/double2unit.h"
#include "core/number_text.h"
#include "platform/components.h"
#include "platform/engine.h"
#include "platform/registry.h"

namespace progress {

std::string BigText(double value) {
    return Tools::Double2Unit::D2U(Tools::NumberText(value));
}

void SetText(platform::Text* label, std::string text) {
    if (label) label->text = std::move(text);
}

void SetText(const std::vector<platform::Text*>& labels, std::size_t i, std::string text) {
    if (i < labels.size()) SetText(labels[i], std::move(text));
}

// Checking the name first lets a caller treat an absent subsystem as a plain false.
bool CallHandler(std::string_view handler, platform::Node* source, std::string_view arg,
                 std::string_view target) {
    auto& registry = platform::Engine::Current().registry();
    if (!registry.HasHandler(handler)) return false;
    platform::Binding b;
    b.handler = std::string(handler);
    b.arg = std::string(arg);
    b.target = std::string(target);
    return registry.Invoke(b, source);
}

// Ties go to the even digit: 0.125 becomes 12.5, then 12, and returns 0.12, while 0.375 returns
// 0.38. Infinities and NaN pass through unchanged.
double RoundTwoPlacesHalfEven(double value) {
    if (!std::isfinite(value)) return value;
    // Scaled, rounded to the nearest whole number with ties to even (the default mode), scaled back.
    return std::nearbyint(value * 100) / 100;
}

}  // namespace progress
