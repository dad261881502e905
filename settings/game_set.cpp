/*
 * Drives the settings panel. A click writes the choice to the store and applies it to the audio,
 * the screen or the pictures, and GameSetRead applies the stored choices again at start. Save
 * text, backups and cloud copies are left to save_transfer and cloud_save; once one of them has
 * replaced the store, the "main" scene is loaded again. Cloud replies can come after the panel is
 * gone, so their callbacks hold a Weak and look the panel up before touching it.
 */
#include "settings/game_set.h"

#include <algorithm>
#include <cmath>

#include <fstream>
#include "core/attribute.h"
#include "core/double2unit.h"
#include "core/keys.h"
#include "core/number_text.h"
#include "game/game_clock.h"
#include "online/record_bodies.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "settings/cloud_save.h"
#include "settings/save_transfer.h"

namespace {

platform::Prefs& Store() {
    return platform::Engine::Current().prefs();
}

constexpr float kMusicOnVolume = 0.7f;
// The first rate is the default: ApplyFrameRate takes a stored value other than the second as the
// first.
constexpr int kFrameRates[] = {60, 30};

// A switch is off only when its key holds the int 0; anything else stored there plays as on.
bool SwitchOff(std::string_view key) {
    return Store().HasKey(key) && Store().GetInt(key, 1) == 0;
}

std::string HeadImagePath(int n) {
    return "伙伴头像/" + std::to_string(n);
}

}  // namespace

// The strings are the names the scene file uses, so a member renamed in C++ must keep its string
// here.
void GameSet::Bind(platform::RefTable& t) {
    t.Ref("gameSetPanel", gameSetPanel);
    t.Refs("inforTexts", inforTexts);
    t.Refs("musicButton", musicButton);
    t.Strings("musicSprite", musicSprite);
    t.Optional("bgmAudio", bgmAudio);
    t.Optional("clickMusic", clickMusic);
    t.Optional("playName", playName);
    t.Refs("playImage", playImage);
    t.Ref("playHeadImagePanel", playHeadImagePanel);
    t.Refs("playHeadToggles", playHeadToggles);
    t.Optional("frameRateButton", frameRateButton);
    t.Optional("frameRateText", frameRateText);
    t.Optional("saveText", saveText);
    t.Optional("reducedMotionButton", reducedMotionButton);
    t.Optional("textSizeText", textSizeText);
    t.Optional("saveStatus", saveStatus);
    t.Optional("cloudPanel", cloudPanel);
    t.Optional("cloudCodeText", cloudCodeText);
    t.Optional("cloudCodeInput", cloudCodeInput);
    t.Optional("cloudStatus", cloudStatus);
}

// The backup is named by the game clock's date. A second start on the same day finds that file and
// leaves it alone, so it holds the store as it was at the day's first start.
void GameSet::Start() {
    if (gameSetPanel) gameSetPanel->SetActive(false);
    GameSetRead();
    save_transfer::MakeDailyBackup(Store(), game::GameClock::TodayText());
}

void GameSet::ShowHeadImage(int n) {
    for (auto* i : playImage)
        if (i) i->sprite = HeadImagePath(n);
}

void GameSet::GameSetRead() {
    auto& prefs = Store();
    // Without a stored choice the pictures stay as the scene set them. A stored number out of
    // range is pulled in: 25 shows picture 19.
    if (prefs.HasKey(keys::kPlayHeadImageNum))
        ShowHeadImage(std::clamp(prefs.GetInt(keys::kPlayHeadImageNum), 0, kHeadImages - 1));
    // Only an off switch needs applying. When a switch is on, the scene's own volumes and pictures
    // are left untouched.
    if (SwitchOff(keys::kMusic)) SetMusic(false);
    if (SwitchOff(keys::kSoundEffect)) SetSoundEffects(false);
    ApplyFrameRate();
    ApplyDisplay();
}

// The index and picture checks let a scene carry fewer buttons or sprites than the panel knows.
void GameSet::ShowSwitch(std::size_t i, bool on) {
    std::size_t picture = on ? 1 : 0;
    if (i < musicButton.size() && musicButton[i] && picture < musicSprite.size())
        musicButton[i]->sprite = musicSprite[picture];
}

void GameSet::SetMusic(bool on) {
    auto& audio = platform::Engine::Current().audio();
    ShowSwitch(0, on);
    if (bgmAudio) bgmAudio->volume = on ? kMusicOnVolume : 0;
    // The volume is set before the music is switched on, so it comes on at the right level.
    // Switching off leaves the engine's volume alone.
    if (on) audio.SetMusicVolume(kMusicOnVolume);
    audio.SetMusicOn(on);
    Store().SetInt(keys::kMusic, on ? 1 : 0);
}

void GameSet::SetSoundEffects(bool on) {
    ShowSwitch(1, on);
    if (clickMusic) clickMusic->volume = on ? 1.0f : 0.0f;
    // This is a reference to the game tier's switch, so the write reaches the effects that read it
    // there.
    soundEffctPlay = on;
    // The engine's own switch too, so no effect sounds however it is played.
    platform::Engine::Current().audio().SetSoundOn(on);
    Store().SetInt(keys::kSoundEffect, on ? 1 : 0);
}

// Off switches on; anything else, a stored value other than 0 or 1 included (it plays as on),
// switches off and stores 0, so no stored value can leave a switch stuck.
void GameSet::MusicClickOne() {
    // Whether the switch is off now is also the state to go to: an off switch gives true, which
    // turns the music on.
    SetMusic(SwitchOff(keys::kMusic));
}

void GameSet::MusicClickTwo() {
    SetSoundEffects(SwitchOff(keys::kSoundEffect));
}

// The labels are filled only here, so numbers that change while the panel is open show at the next
// opening.
void GameSet::GameSetOpen() {
    auto& prefs = Store();
    auto label = [&](std::size_t i, std::string text) {
        if (i < inforTexts.size() && inforTexts[i]) inforTexts[i]->text = std::move(text);
    };
    // Chances and factors are fractions: shown with their decimals, big numbers with units.
    using Tools::StatText;
    // This value is shown as it stands with a percent sign, while attribute21 below is a fraction
    // and is multiplied first: 0.25 shows as 25%.
    label(0, StatText(Attribute::attribute2) + "%");
    // Rounded to two decimals: 1.2345 becomes 123 after scaling and rounding, then 1.23.
    label(1, StatText(std::round(Attribute::attribute3 * 100) / 100));
    label(2, StatText(static_cast<double>(Attribute::attribute21) * 100) + "%");
    label(3, StatText(prefs.GetInt(keys::kMaxLevelNum, 0)));
    label(4, StatText(prefs.GetInt(keys::kZhuanShengNum, 0)));
    label(5, StatText(prefs.GetInt(keys::kHeroMaxLevel, 0)));
    // This number is kept as text; a missing or unreadable one shows as 0.
    label(6, StatText(Tools::TryParseDouble(prefs.GetString(keys::kHeroMaxDps)).value_or(0.0)));
    // Only the off picture is set here. A switch that is on keeps the picture from the scene or
    // from the last ShowSwitch.
    for (std::size_t i = 0; i < 2 && i < musicButton.size(); ++i) {
        std::string_view key = i == 0 ? keys::kMusic : keys::kSoundEffect;
        if (musicButton[i] && !musicSprite.empty() && SwitchOff(key))
            musicButton[i]->sprite = musicSprite[0];
    }
    if (playName) playName->text = prefs.GetString(keys::kPlayName);
    if (gameSetPanel) gameSetPanel->SetActive(true);
}

void GameSet::GameSetClose() {
    if (gameSetPanel) gameSetPanel->SetActive(false);
}

void GameSet::PlayPanelOpen() {
    // With nothing stored the default picture is marked. The clamp keeps k a valid picture number
    // whatever the store holds.
    int k = std::clamp(Store().GetInt(keys::kPlayHeadImageNum, kDefaultHeadImage), 0, kHeadImages - 1);
    // Filling the chooser is not a choice: the states are set without their change events.
    for (std::size_t i = 0; i < playHeadToggles.size(); ++i) {
        auto* t = playHeadToggles[i];
        if (!t) continue;
        t->isOn = static_cast<int>(i) == k;
        if (auto* image = t->owner->Get<platform::Image>())
            image->sprite = HeadImagePath(static_cast<int>(i));
    }
    if (playHeadImagePanel) playHeadImagePanel->SetActive(true);
}

void GameSet::PlayPanelClose() {
    if (playHeadImagePanel) playHeadImagePanel->SetActive(false);
}

void GameSet::PlayHeadImageClick(bool name) {
    if (name) return;  // the group reports each change once, through the toggle that turned off
    // Going from picture 3 to 7, the call for 7 turning on has returned above, and the call for 3
    // turning off scans here and finds 7. If no toggle is on, the default is taken.
    int n = kDefaultHeadImage;
    for (std::size_t i = 0; i < playHeadToggles.size(); ++i) {
        if (playHeadToggles[i] && playHeadToggles[i]->isOn) {
            n = static_cast<int>(i);
            break;
        }
    }
    n = std::clamp(n, 0, kHeadImages - 1);
    // Stored and shown before the server is told, so the choice holds on this device without a
    // record or a connection.
    Store().SetInt(keys::kPlayHeadImageNum, n);
    ShowHeadImage(n);
    // Without a server record there is nothing to update.
    if (Store().GetString(keys::kPlayID).empty()) return;
    if (sendHeadImage) {
        sendHeadImage(n);
    } else {
        SendImgIndex(n);
    }
}

void GameSet::ApplyFrameRate() {
    int fps = Store().GetInt(keys::kFrameRateCap, kFrameRates[0]) == kFrameRates[1] ? kFrameRates[1]
                                                                                    : kFrameRates[0];
    platform::Screen::SetTargetFrameRate(fps);
    if (frameRateText) frameRateText->text = std::to_string(fps) + " FPS";
    if (frameRateButton && musicSprite.size() > 1)
        frameRateButton->sprite = fps == kFrameRates[0] ? musicSprite[1] : musicSprite[0];
}

void GameSet::FrameRateClick() {
    int now = Store().GetInt(keys::kFrameRateCap, kFrameRates[0]);
    // A stored value other than 30 runs as 60, so the click goes to 30; from 30 it goes to 60.
    Store().SetInt(keys::kFrameRateCap, now == kFrameRates[1] ? kFrameRates[0] : kFrameRates[1]);
    ApplyFrameRate();
}

void GameSet::SaveExport() {
    // The text is long: it goes to the clipboard and to a file the player can copy, not into the
    // small box. Each is reported as it went, so a failed write is never told as done.
    const std::string text = save_transfer::Export(Store());
    const bool copied = platform::Engine::Current().clipboard().SetText(text);
    auto dir = save_transfer::BackupDir(Store());
    bool written = false;
    if (!dir.empty()) {
        // BackupDir is a folder beside the store file, so its parent is the folder that holds the
        // store.
        std::ofstream out(dir.parent_path() / "save-export.txt");
        out << text << "\n";
        // Output is buffered, so a full disk may show only at the flush; testing the stream before
        // it could report a write that failed.
        out.flush();
        written = static_cast<bool>(out);
    }
    if (!saveStatus) return;
    if (written)
        saveStatus->text = copied ? "Copied, and exported to save-export.txt" : "Exported to save-export.txt";
    else if (copied)
        saveStatus->text = dir.empty() ? "Copied" : "Copied; save-export.txt could not be written";
    else
        saveStatus->text =
            dir.empty() ? "No data directory to export to" : "save-export.txt could not be written";
}

void GameSet::SaveImport() {
    // The pasted text, else save-import.txt in the data directory.
    std::string text = saveText ? saveText->text : std::string();
    auto dir = save_transfer::BackupDir(Store());
    if (text.empty() && !dir.empty()) {
        std::ifstream in(dir.parent_path() / "save-import.txt");
        // One line is enough, because an export is written as a single line. With no text at all,
        // Import refuses it for lacking the save mark.
        std::getline(in, text);
    }
    // Passing the folder makes Import keep the replaced store there first. When the store has no
    // file the folder is empty and no copy is kept.
    std::string why = save_transfer::Import(Store(), text, dir);
    if (!why.empty()) {
        if (saveStatus) saveStatus->text = "Not imported: " + why;
        return;
    }
    // Everything on screen was read from the old store: start the game scene again.
    node().manager().LoadScene("main");
}

void GameSet::BackupRestore() {
    // "latest" takes the backup written last, whatever date its name bears. The store it replaces
    // is itself kept as a "replaced-" file.
    std::string why = save_transfer::RestoreBackup(Store(), "latest");
    if (!why.empty()) {
        if (saveStatus) saveStatus->text = "No backup restored";
        return;
    }
    node().manager().LoadScene("main");
}

GameSet::Weak GameSet::Self() const {
    return Weak{nodeHandle()};
}

// Null once the node is gone or no longer carries a GameSet, so each callback must test the result
// before using it.
GameSet* GameSet::Weak::Get() const {
    auto* n = node.Get();
    return n ? n->GetBehaviour<GameSet>() : nullptr;
}

void GameSet::CloudSay(const std::string& text) {
    if (cloudStatus) cloudStatus->text = text;
}

void GameSet::CloudOpen() {
    if (cloudPanel) cloudPanel->SetActive(true);
    // Shows the stored code, or a placeholder until the reply comes.
    if (cloudCodeText) cloudCodeText->text = Store().GetString(keys::kCloudCode, "…");
    auto panel = Self();
    cloud_save::RequestCode([panel](const std::string& code) {
        auto* self = panel.Get();
        if (!self || !self->cloudCodeText) return;
        self->cloudCodeText->text = code.empty() ? "Not online yet" : code;
    });
}

void GameSet::CloudClose() {
    if (cloudPanel) cloudPanel->SetActive(false);
}

void GameSet::CloudUpload() {
    // Set before Send, which may report a refusal at once; set afterwards, this text would cover
    // the reason.
    CloudSay("Uploading…");
    auto panel = Self();
    cloud_save::Send([panel](const std::string& status) {
        if (auto* self = panel.Get()) self->CloudSay(status);
    });
    // Starts the interval over, so the timed upload does not follow right behind this one.
    sinceUpload_ = 0;
}

void GameSet::CloudRestore() {
    std::string code = cloudCodeInput ? cloudCodeInput->text : std::string();
    CloudSay("Restoring…");
    auto panel = Self();
    cloud_save::Restore(code, [panel](const std::string& status) {
        auto* self = panel.Get();
        if (!self) return;
        // An empty status means that the store was replaced; other text is a reason to show, and
        // the scene stays.
        if (!status.empty()) return self->CloudSay(status);
        // Everything on screen was read from the old store: start the game scene again.
        self->node().manager().LoadScene("main");
    });
}

void GameSet::Update() {
    // Unscaled time keeps the interval in real seconds even when the game's time is slowed or
    // stopped.
    sinceUpload_ += platform::Time::unscaledDeltaTime();
    if (sinceUpload_ < cloud_save::kUploadEverySeconds) return;
    // Reset even when there is no record, so the store is looked at once per interval and not on
    // each frame.
    sinceUpload_ = 0;
    // Quietly: a failed upload is tried again at the next turn.
    if (!Store().GetString(keys::kPlayID).empty()) cloud_save::Send([](const std::string&) {});
}

void GameSet::ApplyDisplay() {
    bool reduced = Store().GetInt(keys::kReducedMotion, 0) == 1;
    platform::Screen::SetReducedMotion(reduced);
    if (reducedMotionButton && musicSprite.size() > 1)
        reducedMotionButton->sprite = musicSprite[reduced ? 1 : 0];
    // The range matches the three entries of kTextScales and kNames; a stored 7 gives step 2. A
    // new step needs both arrays, this clamp, and the clamp and modulus in TextSizeClick changed
    // together.
    int step = std::clamp(Store().GetInt(keys::kTextSizeStep, 0), 0, 2);
    platform::Screen::SetTextScale(kTextScales[step]);
    static constexpr const char* kNames[] = {"Text A", "Text A+", "Text A++"};
    if (textSizeText) textSizeText->text = kNames[step];
}

void GameSet::ReducedMotionClick() {
    // Values other than 1 count as off, so a click on one of them stores 1.
    Store().SetInt(keys::kReducedMotion, Store().GetInt(keys::kReducedMotion, 0) == 1 ? 0 : 1);
    ApplyDisplay();
}

void GameSet::TextSizeClick() {
    int step = std::clamp(Store().GetInt(keys::kTextSizeStep, 0), 0, 2);
    // Steps run 0, 1, 2, then 0 again. The clamp comes first, so a stored 5 counts as 2 and the
    // click returns to 0.
    Store().SetInt(keys::kTextSizeStep, (step + 1) % 3);
    ApplyDisplay();
}
