#pragma once

// One number-text input through the parse and the display converter (with the shipped unit
// table). A refusal is an answer; a crash, a wrong round trip or a slow unit is a fault.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/double2unit.h"
#include "core/number_text.h"
#include "platform/log.h"
#include "platform/resources.h"

namespace fuzzing {

inline int NumberTextInput(const std::uint8_t* data, std::size_t size) {
    static const bool loaded = [] {
        platform::SetLogToStderr(false);  // DDDD logs every plain number
        platform::Resources assets;
        Tools::Double2Unit::GetUnitJson(assets);
        Tools::DDDD::GetUnitJson(assets);
        return true;
    }();
    (void)loaded;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto v = Tools::TryParseDouble(text); v && std::isfinite(*v)) {
        // The number text of what was read reads back as the same 15 digits.
        auto again = Tools::TryParseDouble(Tools::NumberText(*v));
        if (!again || Tools::NumberText(*again) != Tools::NumberText(*v)) std::abort();
    }
    Tools::TryParseFloat(text);
    try {
        Tools::Double2Unit::D2U(text);
    } catch (const Tools::NumberFormatError&) {
    }
    try {
        Tools::DDDD::D2U(text);
    } catch (const Tools::NumberFormatError&) {
    }
    try {
        Tools::Double2Unit::U3D(text);
    } catch (const Tools::NumberFormatError&) {
    }
    return 0;
}

}  // namespace fuzzing
