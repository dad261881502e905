#pragma once

// One settings-file input. Every outcome is a setting in range or a message naming the file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/config.h"

namespace fuzzing {

inline int ReadSettingsInput(const std::uint8_t* data, std::size_t size) {
    app::Settings s;
    std::vector<std::string> warnings;
    auto err = app::ParseSettingsText(std::string_view(reinterpret_cast<const char*>(data), size),
                                      "settings.json", s, &warnings);
    if (err && err->message.rfind("settings.json: ", 0) != 0) std::abort();
    if (!err && s.frameRate != 30 && s.frameRate != 60) std::abort();
    return 0;
}

}  // namespace fuzzing
