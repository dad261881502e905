#pragma once

// The tutorial: the title and comic, the dialog box with its typed lines, the highlight masks,
// the naming of the player, and the lessons on the battle screen, in the village and at the first
// rebirth. It reads the other screens only by node path and presses their operations by handler
// name, so a screen that is not in the scene makes its lesson step pass instead of waiting forever.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/behaviour.h"
#include "platform/components.h"
#include "platform/layout.h"
#include "platform/node.h"
#include "platform/routine.h"

class NewHandTeacher : public platform::Behaviour {
  public:
    // Whether the tutorial runs in this process. The game's window turns it on; headless runs and
    // tests of other screens leave it off, and then the scene plays as for a finished tutorial
    // without touching the store (no title, no covers, no locks, the shop running).
    static inline bool runs = false;

    void Bind(platform::RefTable& t) override;
    void Awake() override;
    void Start() override;
    void Update() override;

    // ---- dialog lines --------------------------------------------------------------------------
    static constexpr std::array<std::string_view, 4> speakWord = {
        "It hasn't rained in our village for several months. Thanks to the guidance of the elf Lord, we "
        "need a hero to find food\u2026",
        "Leave it to me!", "Oh, young man! Who are you?",
        "It's you, {0}. Here, this is the best sword in the village, take it!"};
    static constexpr std::string_view fairySpeakWord = "Click anywhere on the screen and cut the fruit!";
    static constexpr std::string_view threeWord = "Enhance your strength and eliminate it more effectively!";
    static constexpr std::string_view threeWord2 = "Too slow to go up one level at a time?!";
    static constexpr std::string_view fourWord =
        "Tired of working alone? Never mind, there are many partners who want to join you!";
    static constexpr std::array<std::string_view, 10> villageSpeakWord = {
        "Go back to the village and have a look.",
        "There are many useful buildings in the village and you can build them, but you need gold to "
        "build them.",
        "You can purchase gold from the shop.",
        "There are also free ways to get gold.",
        "When your warrior reach level 500, you can return to the village, the higher the level you "
        "reach, the more gold you can get.",
        "Let's upgrade the tavern.",
        "In the tavern, you can send your partners on a task to acquire ores.",
        "It takes 5 minutes to perform this task. Click the 'speed up' button to finish it immediately.",
        "Steelman brought some ores back. Let's see what the ores can do.",
        "Nice! You've learned how to build and operate villages. Now go ahead and continue your adventure!"};
    static constexpr std::string_view zhuanShenWOrd =
        "Great, {0}! LV500! Take the spoils to the village, the village head must be looking forward to "
        "your return!";
    static constexpr std::string_view kChief = "Chief";
    static constexpr std::string_view kWarrior = "Warrior";
    static constexpr std::string_view kElf = "ELF";
    // Seconds per typed character.
    static constexpr double kTypeStep = 0.02;
    // The typing's blip: its clip, how soft, and the least real time between two.
    static constexpr const char* kBlipClip = "dialog_blip";
    static constexpr float kBlipVolume = 0.35f;
    static constexpr double kBlipEvery = 0.07;
    static constexpr int kMaskCount = 22;

    // ---- state ---------------------------------------------------------------------------------
    bool isSpeaker = false;
    int speaknum = 0;

    // ---- own scene objects (the tutorial's prefab) --------------------------------------------
    std::vector<platform::Toggle*> masks;
    platform::Node* newHandMaskPanel = nullptr;
    platform::Node* heroMask = nullptr;
    platform::Node* shopMask = nullptr;
    platform::Node* friendMask = nullptr;
    platform::Node* cover = nullptr;
    platform::Image* coverImage = nullptr;
    std::vector<std::string> coveSprites;
    platform::Node* gameBeginButton = nullptr;
    platform::Node* topStar = nullptr;
    std::vector<platform::Image*> manHuaImags;
    platform::Node* coverSkipButton = nullptr;
    platform::Node* coverCloseButton = nullptr;
    platform::Node* talkObj = nullptr;
    std::vector<platform::Node*> names;
    std::vector<platform::Image*> roleImages;
    platform::Text* speakText = nullptr;
    platform::Node* talkObjCloseButton = nullptr;
    std::string villageSprite, heroSprite, fairySprite;
    platform::Node* teacherOneButton = nullptr;
    platform::Node* inputName = nullptr;
    platform::Node* skipPanel = nullptr;  // "played before?", asked once after the name
    platform::Node* teacherTwoButton = nullptr;
    platform::Node* boxButton = nullptr;
    platform::Node* threeButton = nullptr;
    platform::Node* threeButton2 = nullptr;
    platform::Node* teacherFourButton = nullptr;
    std::vector<platform::Node*> villageNextButtons;
    platform::Node* zhuanShenbutton = nullptr;
    platform::Vec2 posVector{0, 1.8f};  // world point where the elf stops for the box

    // ---- other screens, by node path (fields of the prefab) -----------------------------------
    std::string bosshp = "Canvas/hpFrame/hpFill";
    std::string goldText = "Canvas/topBar/juicePill/value";  // the juice counter
    std::string heroPanel = "Canvas/heroPanel";
    std::string herolv = "Canvas/heroPanel/row/level";
    std::string heroScrollRect;
    std::string friendPanel, friendScrollRect, friendUnlockButton;
    std::string qianDaoSys;
    std::string villagePanel, villageScroll, barPanel, missonMask, friendChoosePanel;
    std::string missonCompleteButton, missionSlider, smithyPanel, smithyMask, equiptText, equipPrice;
    std::string skillConten, zhuanShengPanel;
    std::vector<std::string> shopPanel;
    std::string newHandGift;  // the new-hand gift's button

    // ---- handlers --------------------------------------------------------------------------------
    void GameBegin();
    void CartoonChange();
    void CartoonClose();
    void TeacherPanelOneChange();
    void NameInputConfirm();
    void SkipTutorial();
    void KeepTutorial();
    void TalkObjClose();
    void TeacherPanelTwoChange();
    void TeacherTFChange();
    void ThreeButtonClick();
    void ThreeButton2();
    void FourButtonClick();
    void VillageNextButtonClick0();
    void VillageNextButtonClick1();
    void VillageNextButtonClick2();
    void VillageNextButtonClick3();
    void ZhuanshengButtonClick();
    void ZhuanShengTest();

    // ---- steps other code and tests reach ------------------------------------------------------
    void TeacherPanelOpen();
    void TeacherPanelTwo();
    void TeacherPanelThree();
    void FiveTeacherBegin();
    void TeaCherOver2();
    // Shows mask k (the others go, one toggle group); -1 none.
    void ShowMask(int k);
    void MaskOff(int k);
    int shownMask() const;
    void SpeakTextChange(std::string_view s);
    void ElfSpeakerSetUp();
    // The canvas rect of the lit hole of mask k, when its control is on screen.
    std::optional<platform::CanvasRect> MaskHole(int k) const;
    // The path of the control mask k lights now ("" when none is on screen).
    std::string MaskTarget(int k) const;

  private:
    struct Placement {
        platform::Node* node = nullptr;
        std::vector<std::string> targets;  // the first one shown wins
        bool dim = true;                   // a dimmed screen around the hole (else the hand only)
    };

    platform::Node* Find(std::string_view path) const;
    bool Shown(std::string_view path) const;
    float AnchoredY(std::string_view path, float whenMissing) const;
    void SetScrolling(std::string_view path, bool on);
    // Presses another subsystem's operation by handler name; false when it is not registered.
    bool Press(std::string_view handler, std::string_view arg = {}, std::string_view target = {});
    void ShopRunning();
    int HeroLevel() const;
    std::optional<platform::CanvasRect> TargetRect(const Placement& p) const;
    void Place(const Placement& p);
    void PlaceNode(platform::Node& n, const platform::CanvasRect& r);
    // Whether something other than the lit control takes a press at the hole's centre.
    bool Covered(const Placement& p, platform::Vec2 centre);
    void ApplyNoTutorial();
    void StartWatcher(std::string_view name, platform::Routine r);

    platform::Routine CoveImageChange();
    platform::Routine CoveImageChange2();
    platform::Routine ManHuaChange();
    platform::Routine CoveClose();
    platform::Routine TeacherPanelLateOpen();
    platform::Routine Typing(std::string line);
    platform::Routine ShowLater(platform::Node* n, double seconds);
    platform::Routine ShowNameLater();
    // The line under the name field that says why a name was not taken ("" clears it).
    void SayOnNamePanel(const std::string& why);
    platform::Routine NextAgainLater();
    // battle lessons
    platform::Routine teacherTwoFiveTest();
    platform::Routine FlyTest();
    platform::Routine BossTest();
    platform::Routine ThreePanelTest();
    platform::Routine ThreePanelTest3();
    platform::Routine FourPanelTest();
    platform::Routine QianDaoTest();
    platform::Routine FriendPanelTest();
    // village lessons
    platform::Routine FivePanelTest();
    platform::Routine VillageTest();
    platform::Routine VillageHintLater();
    platform::Routine HeroPanelShow();
    platform::Routine BarTeaCherOpen();
    platform::Routine WaitLine(double extra);
    platform::Routine WaitDialogClosed();
    platform::Routine WaitShown(std::string path, bool shown);
    // rebirth lesson
    platform::Routine ZhuanShengTest1();
    platform::Routine ZhuanshengIeu();

    void TeacherPanelTwoFive();
    void EnterVillage();
    void FiveTeacherTwo();
    void ZhuanSHengNext();
    bool MissionRunning() const;
    bool PartnerAvailable() const;

    std::vector<Placement> maskPlaces_;
    std::vector<Placement> coverPlaces_;
    bool nameConfirmed_ = false;
    bool coverClosed_ = false;
    bool begun_ = false;
    bool rebirthLessonStarted_ = false;
    int levelledSince_ = 0;  // hero purchases seen since a watcher began
    int coverCheck_ = 0;
    const platform::Node* coverCheckNode_ = nullptr;
    bool covered_ = false;
};

// The level-unlock notice and the locked controls. It lives on a node of its own that stays
// active, so the notice works also after the rebirth lesson has hidden the tutorial.
class NumLevelUnlockNotice : public platform::Behaviour {
  public:
    void Bind(platform::RefTable& t) override;
    void Awake() override;
    void Update() override;

    void NumLevelUnlock(int level);

    platform::Text* needText = nullptr;
    platform::Node* needMore = nullptr;

  private:
    struct Lock {
        platform::Node* node = nullptr;
        std::string target;
        int level = 0;
        bool placed = false;  // moved onto its control
    };
    void Place(Lock& lock, platform::Node& target);
    platform::Routine HideLater();
    std::vector<Lock> locks_;
};
