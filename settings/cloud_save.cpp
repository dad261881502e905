/*
 * Moves the save between the local store and the server. Uploads go through MakeUpload, which
 * builds the text or a reason not to send it; restores go through ApplyRestore, which replaces the
 * store and then writes the record's identity. Send, RequestCode and Restore may call done before
 * they return, when no request is needed or possible, and otherwise from the reply. Replies look
 * the engine up again, since it may be gone by then.
 */
#include "settings/cloud_save.h"

#include "core/keys.h"
#include "online/cloud_link.h"
#include "online/error_code.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "settings/save_transfer.h"

namespace cloud_save {

namespace {

// The two secrets never leave the device inside a save.
constexpr std::string_view kKeptHere[] = {keys::kPlayToken, keys::kCloudCode};

// When the save was made, on the game's clock (the server keeps the newest by it).
std::int64_t SavedAtNow() {
    // Milliseconds since the epoch. Without a running engine the system clock stands in for the
    // game's.
    auto* e = platform::Engine::CurrentOrNull();
    auto now = e ? e->clock().Now() : std::chrono::system_clock::now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
}

}  // namespace

Upload MakeUpload(const platform::Prefs& prefs) {
    if (prefs.GetString(keys::kPlayID).empty() || prefs.GetString(keys::kPlayToken).empty())
        return {{}, "No server record yet"};
    // Through a store of its own, as an import would take it: what cannot be imported is not sent.
    auto copy = platform::Prefs::InMemory();
    // The empty backup folder means that this trial import writes no file.
    if (auto why = save_transfer::Import(copy, save_transfer::Export(prefs), {}); !why.empty())
        return {{}, "The save cannot be read back: " + why};
    // Deleted from the copy, so the live store keeps its token and code.
    for (auto key : kKeptHere) copy.DeleteKey(key);
    auto text = save_transfer::Export(copy);
    // The limit applies to the encoded text, which is about a third longer than the JSON inside
    // it.
    if (text.size() > cloud_link::MaxSaveBytes()) return {{}, "The save is too large to upload"};
    return {text, {}};
}

void Send(Done done) {
    auto& e = platform::Engine::Current();
    auto upload = MakeUpload(e.prefs());
    if (!upload.why.empty()) return done(upload.why);
    cloud_link::Upload(e.prefs().GetString(keys::kPlayID), e.prefs().GetString(keys::kPlayToken), upload.text,
                       SavedAtNow(), [done](const std::optional<RequestData>& r) {
                           if (!r) return done("Cannot reach the server");
                           if (r->Code() != ErrorCode::OK) return done("Not uploaded: " + r->Msg());
                           done("Saved to the cloud");
                       });
}

void RequestCode(Done done) {
    auto& prefs = platform::Engine::Current().prefs();
    // A stored code is answered at once without asking the server.
    if (auto code = prefs.GetString(keys::kCloudCode); !code.empty()) return done(code);
    if (prefs.GetString(keys::kPlayID).empty()) return done("");
    cloud_link::AskCode(prefs.GetString(keys::kPlayID), prefs.GetString(keys::kPlayToken),
                        [done](const std::optional<RequestData>& r) {
                            auto code = r ? cloud_link::CodeOf(*r) : std::string();
                            auto* e = platform::Engine::CurrentOrNull();
                            // Only a real code is stored, so after a failed request the next call
                            // asks again.
                            if (e && !code.empty()) e->prefs().SetString(keys::kCloudCode, code);
                            done(code);
                        });
}

std::string ApplyRestore(platform::Prefs& prefs, const std::string& id, const std::string& token,
                         const std::string& save, const std::string& code) {
    // The save is checked whole before anything changes; the store it replaces is kept.
    platform::Prefs::Transaction tx(prefs);
    if (auto why = save_transfer::Import(prefs, save, save_transfer::BackupDir(prefs)); !why.empty())
        return why;
    // These follow the import because it clears the store and would wipe them. MakeUpload strips
    // the token and the code from what it sends, so they have to come from the caller.
    prefs.SetString(keys::kPlayID, id);
    prefs.SetString(keys::kPlayToken, token);
    prefs.SetString(keys::kCloudCode, code);
    tx.Commit();
    return {};
}

void Restore(const std::string& code, Done done) {
    if (code.empty()) return done("Type the restore code first");
    // The code is captured too, because ApplyRestore stores it and RequestCode can then answer
    // without a request.
    cloud_link::Fetch(code, [done, code](const std::optional<RequestData>& r) {
        if (!r) return done("Cannot reach the server");
        if (r->Code() != ErrorCode::OK) return done("Not restored: " + r->Msg());
        auto restored = cloud_link::RestoredOf(*r);
        if (!restored) return done("Not restored: the server's answer is not a save");
        auto* e = platform::Engine::CurrentOrNull();
        // With the engine gone there is no store to restore into, and done is not called.
        if (!e) return;
        auto why = ApplyRestore(e->prefs(), restored->id, restored->token, restored->save, code);
        done(why.empty() ? std::string() : "Not restored: " + why);
    });
}

bool UploadBeforeExit(platform::Prefs& prefs, std::chrono::milliseconds timeout) {
    auto upload = MakeUpload(prefs);
    if (!upload.why.empty()) return false;
    // Unlike Send, this waits for the result here, because a reply arriving after the game has
    // closed would find nothing to run it.
    bool ok = cloud_link::UploadAndWait(prefs.GetString(keys::kPlayID), prefs.GetString(keys::kPlayToken),
                                        upload.text, SavedAtNow(), timeout);
    platform::Log(ok ? "save uploaded before closing" : "the save was not uploaded before closing");
    return ok;
}

}  // namespace cloud_save
