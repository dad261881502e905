#pragma once

// The battle controller: the fruit or boss in front of the player, its hit points, the level
// and the hero. Its operations live in several source files along its seams (start-up and frame
// loop, damage and level formulas, the fruit and boss cycle, tapping and hit feedback, juice
// coins, hero upgrade, bottom panels). Other subsystems reach it only through game::BattlePort and
// the game tier's signals; the balances live in game::Wallet.

#include <array>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/battle_port.h"
#include "game/switches.h"
#include "platform/behaviour.h"
#include "platform/components.h"
#include "platform/node.h"
#include "platform/routine.h"
#include "platform/vec2.h"

namespace platform {
struct HandlerCall;
}
class HeroAttack;

// One greyed purchase button: it stays grey until the juice balance reaches needgold.
struct ImageColor {
    platform::Image* image = nullptr;
    double needgold = 0;
    std::string sprite;         // the button's own sprite, while a grey one stands in
    platform::Text* price = nullptr;  // its "price" label, shown red while greyed
    platform::Color priceColor;
};

class GameManager : public platform::Behaviour, public game::BattlePort {
  public:
    GameManager();
    ~GameManager() override;

    void Bind(platform::RefTable& t) override;
    void Awake() override;
    void Start() override;
    void Update() override;

    // ---- state -------------------------------------------------------------------------------
    int levelNums = 1;
    double fruitHp = 0;
    double damageNum = 0;
    bool isChange = false;
    int bossState = 0;  // 0 fruits counting toward the boss, 1 boss fight, 2 boss skipped
    bool isBoss = false;
    int killFruitNum = 0;
    int fruitChooseNum = 0;
    int bossChoosenum = 0;
    double damageValue = 0;
    double DPSnum = 0;
    float DPSCountTime = 0;
    double seenTime = 0;  // real seconds since the clock service last noted the time
    platform::NodeHandle fruit;
    platform::Skeleton* fruitAnimator = nullptr;  // of `fruit`; replaced with it
    platform::Body2D* fruitRigi = nullptr;        // of `fruit`; not replaced for bosses
    double fruitFlyRote = 0;
    float dragTime = 0;
    float fruitAnimTime = 0;
    bool isClick = false;
    int touchNum = 0;
    int frui2num = 0;
    std::vector<ImageColor> imageColors;
    float imageColorTestTime = 0;
    std::deque<platform::NodeHandle> clickBlinkPool;
    std::deque<platform::NodeHandle> damageTextPool;
    std::deque<platform::NodeHandle> damageTextPool2;
    std::deque<platform::NodeHandle> damageTextPool3;
    std::deque<platform::NodeHandle> fallGoldPool;
    std::deque<platform::NodeHandle> goldTextPool;

    // Levels per purchase and the partners' damage, kept once in the game tier.
    static inline int& upLevelNum = game::Switches::upLevelNum;
    static inline int& friendUpLevelNum = game::Switches::friendUpLevelNum;
    static inline double& friendDPS = game::Switches::friendDPS;

    // ---- constant tables ---------------------------------------------------------------------
    static constexpr std::array<std::string_view, 18> fruitNameString = {
        "Mango",       "Hami melon", "Lemon",    "Pear",       "Pitaya", "Pineapple",
        "Blueberry",   "Kiwifruit",  "Tomatoes", "Grape",      "Apple",  "Mangosteen",
        "Pomegranate", "Persimmon",  "Peach",    "Watermelon", "Banana", "Cherry"};
    static constexpr std::array<int, 7> changePanelNum = {3, 5, 10, 15, 25, 50, 100};
    static constexpr std::array<platform::Vec2, 4> fallGoldFireVect = {
        platform::Vec2{-2, 1}, platform::Vec2{-1, 1}, platform::Vec2{1, 2}, platform::Vec2{2, 1}};
    static constexpr std::array<int, 4> fireForcePower = {20, 30, 40, 60};
    static constexpr std::array<std::string_view, 7> buildName = {
        "villagehead", "bank", "belltower", "farm", "lab", "warehouse", "plant"};
    static constexpr std::array<std::string_view, 7> descriptName = {
        "Warrior Attack*",          "Gain gold*",  "Off-line juice reward*", "Partner Attack*",
        "Juice reward of elf boxX", "Gain juice*", "restart Jump "};
    static constexpr std::array<float, 7> addValue = {1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 10};
    static constexpr std::array<int, 7> buildCost = {5, 10, 20, 5, 10, 10, 20};
    static constexpr std::array<int, 11> altarCost = {0,     10,    40,     164,    665,    2693,
                                                      10898, 44088, 178364, 721583, 2919206};
    static constexpr std::array<float, 11> altarEffect = {100, 90, 80, 70, 60, 50, 40, 30, 20, 15, 10};

    // ---- references set in the scene file ------------------------------------------------------
    platform::Text* fruitNameText = nullptr;
    platform::Text* fruitHpText = nullptr;
    platform::Image* bloodSlider = nullptr;
    std::vector<platform::Text*> DPSTexts;  // 0 last second's damage, 1 hero per hit, 2 partners
    platform::Particles* fruitFly = nullptr;
    HeroAttack* heroAttack = nullptr;
    // The player's drag switch; kept showing whether drag attack is on, which shop items and
    // buffs also turn on.
    platform::Toggle* dragToggle = nullptr;
    // fruit and boss cycle
    std::vector<platform::Node*> fruitIns;
    std::vector<platform::Node*> bosses;
    platform::Node* fruitBornPos = nullptr;
    platform::Text* fruitComeText = nullptr;
    platform::Image* bossTimeImage = nullptr;
    std::vector<platform::Node*> bossInforPanels;   // 0 fruit counter, 1 boss panel
    std::vector<platform::Node*> challengeButtons;  // 0 challenge, 1 give up
    platform::Animator* exploreAnim = nullptr;
    std::vector<platform::Text*> levelTexts;
    std::vector<platform::Image*> levelImages;
    platform::Node* levelPanel = nullptr;
    std::vector<platform::SpriteRenderer*> gameBg;
    platform::Skeleton* sceneAnim = nullptr;
    platform::Node* sceneChangePanel = nullptr;
    platform::Image* sceneSmall = nullptr;
    platform::Animator* nextLevelAnim = nullptr;
    platform::Text* nextLevelText = nullptr;
    // tapping and hit feedback
    platform::Node* clickBlink = nullptr;
    platform::Node* dragLine = nullptr;
    std::vector<platform::Animator*> attackAnims;
    platform::Node* damageTextFather = nullptr;
    platform::Node* damageTextFather2 = nullptr;
    platform::Node* damageTextFather3 = nullptr;
    // coins
    platform::Node* fallGold = nullptr;
    std::vector<platform::Text*> goldNumText;
    platform::Node* goldGetTextFather = nullptr;
    // hero
    std::vector<platform::Text*> heroText;  // level, damage, "Level+", price, "Attack+"
    platform::Image* heroUplevelImage = nullptr;
    platform::Animator* upLevelAnim = nullptr;
    std::vector<platform::Node*> UpPanels;

    // ---- start-up (game_manager.cpp) -----------------------------------------------------------
    void FruitInforRead();
    void GameTimeTotal();
    void SetResolution();

    // ---- damage and formulas (game_manager_damage.cpp) ---------------------------------------
    void GameInforControl(double i, bool isShow);
    double CountNumGet(int whichNum, int levelNum);

    // ---- fruit and boss cycle (game_manager_cycle.cpp) ---------------------------------------
    void ChangeFruitOrBoss();
    void LevelAdvance();
    void ChallengeBossGiveUp();
    void ChallengeBossButton();
    void GameBackGroundChange(int levelnum, bool isBegin);
    platform::Routine ChangeFruit(bool isfireGold);
    platform::Routine ChangeBoss(bool isNormal);
    platform::Routine BossTimeDown();
    platform::Routine LevelPanelMove(int num, int bignum);
    platform::Routine SceneChange(int levelnum);
    // The strip's four numbers (level - 1 to level + 2) and pictures of one background's set.
    void FillLevelStrip(int level, int pictureLevel, int bignum);

    // ---- tapping and hit feedback (game_manager_tapping.cpp) ---------------------------------
    void GameButtonDown();
    void GameButtonUp();
    void DragIng();
    void DragEnd() {}
    void IsDragChange();
    void AnimatorButtonUp() {}
    void AnimatorButtonDown();
    void AttackLine();
    void ClickBlinkControl(platform::Vec2 screenPosition);
    void DamageTextUp(double value);
    void DamageTextUp2(double value);
    void DamageTextUp3(double value);

    // ---- juice coins (game_manager_coins.cpp) --------------------------------------------------
    void FireGold(int levels);
    void ClickGold();
    void GoldComeGet(platform::Node& goldObj, double value);
    // Every coin still falling, lying or flying goes back to the pool unpaid (rebirth).
    void PutAwayCoins();
    void GoldTextUp(platform::Vec2 goldPos, double value);
    // Where the values shown lately stand (canvas), so a new one stands apart from them.
    struct ShownValue {
        platform::Vec2 pos;
        double at = 0;
    };
    std::vector<ShownValue> shownValues_;
    void SpreadValue(platform::Node& text);
    static constexpr float kValueWidth = 190;       // a value's room on the canvas
    static constexpr float kValueHeight = 60;
    static constexpr float kValueRise = 0.8f;       // seconds it is seen rising
    static constexpr float kValueRiseHeight = 120;  // how far it rises
    void GoldTextChange(const std::string& goldStr);
    void FruitFlySkill();

    // ---- hero upgrade and damage per second (game_manager_hero.cpp) --------------------------
    void HeroAndFriendInforRead();
    void HeroInforRead(const std::vector<platform::Text*>& HAFTexts, std::string_view keepName, int lv1);
    void HeroUp();
    void UpLevelNumControl(int num);
    void UpLevelTest();
    void FriendUpLevelControl(int num);
    void DPSTextControl(int i, double damage);
    void DPSTextReflash();
    void ButtonColorChange(platform::Image* image, double gold, bool isGift) override;
    void ClearGreyed() override;
    void ButtonColorTest();

    // ---- bottom panels (game_manager_panels.cpp) -----------------------------------------------
    void HeroFriendPanelUp(const platform::HandlerCall& call);
    void HeroFriendPanelUp(platform::Node* showPanel);
    void HeroFriendPanelDown();

    // ---- the port other subsystems use (game/battle_port.h) -----------------------------------
    void Hit(double value, bool isShow) override { GameInforControl(value, isShow); }
    int Level() const override { return levelNums; }
    double HeroDamage() const override { return damageValue; }
    platform::Vec2 TargetPosition() const override { return FruitPosition(); }
    bool BossFight() const override { return isBoss; }
    void LaunchCoin(double value) override { LaunchCoinNode(value, FruitPosition(), 0.7f, true); }
    void LaunchCoinFrom(platform::Vec2 from, double value, float gravityScale) override {
        LaunchCoinNode(value, from, gravityScale);
    }
    void SetFruitFlyFactor(double factor) override { fruitFlyRote = factor; }
    double Formula(int whichNum, int levelNum) override { return CountNumGet(whichNum, levelNum); }
    void RestartAt(int level) override;
    void Refresh() override;

    // ---- server (game_manager_online.cpp) ------------------------------------------------------
    // Pushes the player's record with the saved play time; nothing without a server record.
    void ServersRenew();

    // The handlers of the size buttons: the hero and skill panels', the partner panel's.
    static constexpr const char* kHeroSizeHandler = "GameManager.UpLevelNumControl";
    static constexpr const char* kPartnerSizeHandler = "GameManager.FriendUpLevelControl";

  private:
    enum class DamageKind { Plain, Critical, KillShot };
    void ShowDamageText(DamageKind kind, double value);
    platform::Routine InsClickBlinkHide(platform::NodeHandle insclickBlink);
    platform::Routine StopFruitAnim();
    platform::Routine DamageTextInPool(platform::NodeHandle obj, DamageKind kind, float drift);
    // Spreads the damage numbers: each starts a little off the target's centre and drifts
    // sideways; the older plain ones fade as new ones come; critical and kill shots stay on top.
    platform::Vec2 DamageTextSpread(float& drift);
    void LayerDamageTexts(platform::Node& shown, DamageKind kind);
    struct LiveDamageText {
        platform::NodeHandle node;
        DamageKind kind;
        platform::Text* label;  // its number, looked up once; valid while node is
    };
    std::deque<LiveDamageText> liveDamageTexts_;  // newest last
    std::vector<platform::Node*> overDamageTexts_;  // LayerDamageTexts' list, kept for its room
    // Whether nodes, all of one parent, are its last children in this order.
    static bool AreLastChildren(const std::vector<platform::Node*>& nodes);
    unsigned damageTextCount_ = 0;
    platform::Routine GoldTextInPool(platform::NodeHandle obj);
    platform::Routine PanelUp(platform::Node* panel);
    platform::Routine PanelDown(platform::Node* panel);
    platform::Routine FadeTarget();
    void PlaceTarget(platform::Node& templ);
    // The boss leaves unbeaten (escaped or given up): fruits again, the challenge button shown.
    void BossLeaves(bool escaped);
    static constexpr const char* kBossEscapedText = "The boss got away!";
    // A greyed button looks disabled: a grey sprite of its kind, its price in red; back again.
    static void ShowGreyed(ImageColor& entry, bool greyed);
    // A press that buys nothing: the button shakes and the shortage is heard.
    void RefusePress(platform::Image* button);
    platform::Routine ShakeNode(platform::NodeHandle node, platform::Vec2 rest);
    // The purchase-size controls show the size chosen.
    void MarkPurchaseSize(std::string_view handler, int num);
    // The level-up effect, larger the more levels one purchase bought.
    void PlayLevelUp(int levels);
    struct SizeButton {
        platform::Image* image;
        std::string sprite;  // its own, when not chosen
        std::string handler;
        int num;
    };
    std::vector<SizeButton> sizeButtons_;
    bool sizeButtonsFound_ = false;
    platform::NodeHandle shaking_;
    platform::Vec2 shakeRest_;
    platform::NodeHandle openPanel_;  // the bottom panel up, if any
    void ShowBossSeconds(float left);
    void SetHpLabel();
    platform::Vec2 FruitPosition() const;
    // Through the main camera (a camera at the origin when the scene has none).
    static platform::Vec2 ScreenToWorldPoint(platform::Vec2 screen);
    // Floating texts are interface objects on a full-canvas layer; world objects move directly.
    static void PlaceAtWorld(platform::Node& n, platform::Vec2 world);
    platform::Node* TakeFromPool(std::deque<platform::NodeHandle>& pool);
    platform::Node* WorldParent() const;
    // Shared by the two launchers of juice coins: the coin of a kill and the fruit-fly coin.
    // fromFruit: spilled by the fruit, it rises behind it (see FallGold::RiseBehindFruit).
    platform::Node* LaunchCoinNode(double value, platform::Vec2 from, float gravityScale, bool fromFruit = false);
    // Every coin made so far, pooled or not, so a tap can find the coin a collider belongs to.
    std::vector<platform::NodeHandle> allCoins_;
    std::optional<platform::Vec2> levelPanelRest_;  // where the level strip rests between slides
};
