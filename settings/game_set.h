#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game/switches.h"
#include "platform/behaviour.h"
#include "platform/components.h"

// The settings panel: music and sound switches, the statistics block, the player's name and
// head image (also sent to the game server), and the frame-rate cap.
class GameSet : public platform::Behaviour {
  public:
    // Whether effect sounds play; on at every start of the process (kept in the game tier, which
    // every effect reads).
    static inline bool& soundEffctPlay = game::Switches::soundEffctPlay;

    static constexpr int kHeadImages = 20;
    static constexpr int kDefaultHeadImage = 18;

    void Bind(platform::RefTable& t) override;
    void Start() override;

    // ---- references set in the scene file --------------------------------------------------
    platform::Node* gameSetPanel = nullptr;
    std::vector<platform::Text*> inforTexts;    // the statistics block, seven labels
    std::vector<platform::Image*> musicButton;  // 0 music, 1 sound effects
    std::vector<std::string> musicSprite;       // 0 off, 1 on
    platform::AudioSource* bgmAudio = nullptr;
    platform::AudioSource* clickMusic = nullptr;
    platform::Text* playName = nullptr;
    std::vector<platform::Image*> playImage;  // every place showing the player's head image
    platform::Node* playHeadImagePanel = nullptr;
    std::vector<platform::Toggle*> playHeadToggles;
    // The frame-rate switch and its label (optional).
    platform::Image* frameRateButton = nullptr;
    platform::Text* frameRateText = nullptr;
    platform::Image* reducedMotionButton = nullptr;
    platform::Text* textSizeText = nullptr;
    // The save box (export fills it, import reads it), its status line and the backup line.
    platform::TextInput* saveText = nullptr;
    platform::Text* saveStatus = nullptr;
    // The cloud-save panel: the restore code, where a code is typed on a new device, the status.
    platform::Node* cloudPanel = nullptr;
    platform::Text* cloudCodeText = nullptr;
    platform::TextInput* cloudCodeInput = nullptr;
    platform::Text* cloudStatus = nullptr;

    // ---- handlers ----------------------------------------------------------------------------
    void GameSetRead();
    void GameSetOpen();
    void GameSetClose();
    void MusicClickOne();
    void MusicClickTwo();
    void PlayPanelOpen();
    void PlayPanelClose();
    void PlayHeadImageClick(bool name);
    // A toggle's change event as bound in the scene ("1" on, "0" off).
    void HeadToggleChanged(std::string_view arg) { PlayHeadImageClick(arg == "1"); }
    // Switches the frame-rate cap between 60 and 30 (battery).
    void FrameRateClick();
    // Reduced motion on or off.
    void ReducedMotionClick();
    // The next text-size step (normal, large, larger, then normal again).
    void TextSizeClick();
    static constexpr float kTextScales[] = {1.0f, 1.12f, 1.25f};
    // The whole save as text in the box (and in save-export.txt in the data directory).
    void SaveExport();
    // Replaces the store with the save in the box, after checking it; the game starts again.
    void SaveImport();
    // Restores the newest daily backup of the store; the game starts again.
    void BackupRestore();
    // The cloud-save panel: opening it shows the restore code (asked for once); upload now;
    // restore from the code typed in (the game starts again).
    void CloudOpen();
    void CloudClose();
    void CloudUpload();
    void CloudRestore();
    // Uploads the save every few minutes while a record exists.
    void Update() override;

    // The head-image update to the server; tests put a recorder here.
    static inline std::function<void(int)> sendHeadImage;

  private:
    // The panel as a reply finds it: gone when its node is.
    struct Weak {
        platform::NodeHandle node;
        GameSet* Get() const;
    };
    Weak Self() const;
    void CloudSay(const std::string& text);
    double sinceUpload_ = 0;
    void ShowHeadImage(int n);
    void ShowSwitch(std::size_t i, bool on);
    void SetMusic(bool on);
    void SetSoundEffects(bool on);
    void ApplyFrameRate();
    void ApplyDisplay();
};
