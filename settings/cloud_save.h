#pragma once

// Cloud save: the save goes up to the server under the record's token (from the settings panel,
// every few minutes while online, and when the game closes), and comes back on another device
// with the record's restore code. What goes up is the export of the store without the two
// secrets (the token and the restore code), checked as an import checks it; what comes back is
// checked the same way, and what it replaces is kept as a backup.
#include <chrono>
#include <functional>
#include <string>

namespace platform {
class Prefs;
}

namespace cloud_save {

inline constexpr double kUploadEverySeconds = 300;

// The text to upload, or the reason there is none (no record, a save import would refuse, too
// large).
struct Upload {
    std::string text;
    std::string why;
};
Upload MakeUpload(const platform::Prefs& prefs);

// What a reply says, for the panel's status line. `done` runs on the main thread.
using Done = std::function<void(const std::string& status)>;

// Uploads the save now.
void Send(Done done);
// Asks for a restore code once (kept in the store), then tells it.
void RequestCode(Done done);
// Fetches the newest save with a code, checks it and replaces the store with it, keeping what
// it replaces as a backup; `done` tells what happened ("" once restored: the game starts again).
void Restore(const std::string& code, Done done);
// Applies a restored save to the store: checked first, nothing changed when it is refused; the
// reason, or "" when it was restored.
std::string ApplyRestore(platform::Prefs& prefs, const std::string& id, const std::string& token,
                         const std::string& save, const std::string& code);

// Uploads and waits up to `timeout` for the answer, for the game's last moments; true when the
// server took it.
bool UploadBeforeExit(platform::Prefs& prefs, std::chrono::milliseconds timeout);

}  // namespace cloud_save
