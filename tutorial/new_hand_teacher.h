#pragma once

// The tutorial: the title and comic, the dialog box with its typed lines, the highlight masks,
// the naming of the player, and the lessons on the battle screen, in the village and at the first
// rebirth. It reads the other screens only by node path and presses their operations by handler
// name, so a screen that is not in the scene makes its lesson step pass instead of waiting forever.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/currency.h"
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
    // The masks and covers are laid out after the frame's routines and animation, where the
    // panels they follow stand when the frame is drawn and the next press is routed.
    void LateUpdate() override;
    bool WantsLateUpdate() const override { return true; }

    // ---- dialog lines --------------------------------------------------------------------------
    static constexpr std::array<std::string_view, 4> speakWord = {
        "It hasn't rained in our village for several months. Thanks to the guidance of the elf Lord, we "
        "need a hero to find food\u2026",
        "Leave it to me!", "oh, young man! Who are you?",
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
    std::string barPrice, smithyPrice;  // the raise buttons' price labels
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
    void MasksOff();
    // Mask k, or none for -1, without switching a mask that is already on again.
    void SetMask(int k);
    int shownMask() const;
    void SpeakTextChange(std::string_view s);
    void ElfSpeakerSetUp();
    // The canvas rect of the lit hole of mask k as last laid out, when it lights a control.
    std::optional<platform::CanvasRect> MaskHole(int k) const;
    // The path of the control mask k lights now: one it names, or the close button of a screen
    // lying over that one; "" when a press could reach neither (nothing is lit then).
    std::string MaskTarget(int k) const;
    // Mask k lights this control while it is shown, before the ones it names.
    void SetMaskTarget(int k, std::string path);

  private:
    struct Placement {
        platform::Node* node = nullptr;
        std::vector<std::string> targets;  // the first one shown that a press reaches wins
        bool dim = true;                   // a dimmed screen around the hole (else the hand only)
        std::string via;                   // a world object's: the element that takes presses on it
        std::string chosen;                // set by a lesson, before the targets
    };
    struct Lit {
        platform::NodeHandle node;  // none: nothing lit
        platform::CanvasRect hole;
    };

    platform::Node* Find(std::string_view path) const;
    bool Shown(std::string_view path) const;
    float AnchoredY(std::string_view path, float whenMissing) const;
    void SetScrolling(std::string_view path, bool on);
    // Presses another subsystem's operation by handler name; false when it is not registered.
    bool Press(std::string_view handler, std::string_view arg = {}, std::string_view target = {});
    void ShopRunning();
    // The lessons give what the next step costs, topping up: the player keeps what they had, and
    // a restart of the stage grants nothing twice.
    static void TopUp(game::Currency c, double amount);
    // Juice for the hero's next level, so a lit buy button always buys.
    void TopUpForHeroLevel();
    // Up to the price a shown label gives; false while the label is not on screen.
    bool TopUpToPrice(game::Currency c, const std::string& label);
    int HeroLevel() const;
    // The controls the mask names that are shown on screen, in its order.
    std::vector<platform::Node*> ShownTargets(const Placement& p) const;
    // Whether a press at the control's centre goes to it (cover: lands on it or inside it).
    // hit, when given, gets what lies at the centre.
    bool Reached(const platform::Node& target, const Placement& p, bool cover, platform::Node** hit) const;
    platform::CanvasRect RectOf(const platform::Node& n) const;
    // The close button of the screen around this covering element, when a press reaches it.
    platform::Node* CloseOver(platform::Node* hit);
    // k: the mask's index, -1 for a cover.
    void Place(const Placement& p, int k);
    void PlaceNode(platform::Node& n, const platform::CanvasRect& r);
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
    platform::Routine TavernLesson();
    platform::Routine SmithyLesson();
    platform::Routine WaitLine(double extra);
    platform::Routine WaitDialogClosed();
    platform::Routine WaitShown(std::string path, bool shown);
    // Until done holds, shows the mask that mask() picks for what stands on screen (-1 none).
    platform::Routine Guide(std::function<bool()> done, std::function<int()> mask);
    platform::Routine PanelsDown();
    // rebirth lesson
    platform::Routine ZhuanShengTest1();
    platform::Routine ZhuanshengIeu();

    void TeacherPanelTwoFive();
    void EnterVillage();
    void FiveTeacherTwo();
    void FreeGoldLine();
    void ZhuanSHengNext();
    // A task on the tavern's first slot, running or done and not yet collected.
    bool MissionStarted() const;
    // The index of an unlocked partner on no task, -1 none.
    int PartnerFree() const;

    std::vector<Placement> maskPlaces_;
    std::vector<Placement> coverPlaces_;
    std::vector<Lit> lit_;                        // per mask, as last laid out
    platform::NodeHandle closeHit_, closeFound_;  // the covering element last looked at, its close
    bool nameConfirmed_ = false;
    bool coverClosed_ = false;
    bool begun_ = false;
    bool rebirthLessonStarted_ = false;
    int levelledSince_ = 0;  // hero purchases seen since a watcher began
};

// The level-unlock notice and the locked controls. It lives on a node of its own that stays
// active, so the notice works also after the rebirth lesson has hidden the tutorial.
class NumLevelUnlockNotice : public platform::Behaviour {
  public:
    void Bind(platform::RefTable& t) override;
    void Awake() override;
    // Each lock follows its control where the frame leaves it (a sliding panel's).
    void LateUpdate() override;
    bool WantsLateUpdate() const override { return true; }

    void NumLevelUnlock(int level);

    platform::Text* needText = nullptr;
    platform::Node* needMore = nullptr;

  private:
    struct Lock {
        platform::Node* node = nullptr;
        std::string target;
        int level = 0;
    };
    platform::Routine HideLater();
    std::vector<Lock> locks_;
};
