#pragma once

// One save input: the bytes are the body of a save text whose checksum is right, imported into a
// store. A refused save changes nothing; an accepted one holds only values the game's rules take,
// and exports and imports again to the same store.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/keys.h"
#include "core/saved_value.h"
#include "platform/prefs.h"
#include "settings/save_transfer.h"

namespace fuzzing {

inline int ImportSaveInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    auto prefs = platform::Prefs::InMemory();
    prefs.SetInt(keys::kLevelNum, 3);
    const auto before = prefs.Snapshot();
    if (!save_transfer::Import(prefs, save_transfer::SaveText(body), {}).empty()) {
        if (prefs.Snapshot() != before) std::abort();
        return 0;
    }
    for (const auto& [key, value] : prefs.Snapshot())
        if (!saved::Unfit(key, value).empty()) std::abort();
    auto again = platform::Prefs::InMemory();
    if (!save_transfer::Import(again, save_transfer::Export(prefs), {}).empty()) std::abort();
    if (again.Snapshot() != prefs.Snapshot()) std::abort();
    return 0;
}

}  // namespace fuzzing
