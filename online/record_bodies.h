#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "online/request_data.h"

namespace platform {
class Prefs;
}

// The player-record bodies the game sends, built from the store.
struct RecordBodies {
    using Json = nlohmann::json;

    // Creation: the name, balances, hero damage and level, highest level, the given play time and
    // head image 18.
    static Json Insert(const platform::Prefs& prefs, const std::string& braveId,
                       const std::string& histroyLevelTime);
    // Update of everything but name and picture; nothing when there is no "playID".
    static std::optional<Json> UpdateAll(const platform::Prefs& prefs, const std::string& histroyLevelTime);
    // Head image: sent even without "playID" (then with an empty id).
    static Json ImgIndex(const platform::Prefs& prefs, int imgIndex);
    // Saves "id" (and the token) of a creation reply. False when the reply has no id: then
    // nothing is saved and updates stay off.
    static bool SaveInsertReply(platform::Prefs& prefs, const RequestData& data);

    // Seconds since the application started, as number text of a float.
    static std::string SecondsSinceStart();
};

// The sends, as the tutorial, the leaderboard and the settings panel use them.
// The creation; onSaved runs (main thread) once the reply's id is saved. Returns false, sending
// nothing, while an earlier creation has not answered yet.
bool SendInsert(const std::string& braveId, std::function<void()> onSaved = {});
// Returns false when nothing was sent (no "playID").
bool SendUpdateAll(const std::string& histroyLevelTime,
                   std::function<void(const RequestData&)> onSuccess = {});
void SendImgIndex(int imgIndex);
