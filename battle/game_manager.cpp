// Start-up, references and the per-frame battle loop of the battle controller.

#include "battle/game_manager.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "battle/hero_attack.h"
#include "core/attribute.h"
#include "core/double2unit.h"
#include "core/keys.h"
#include "core/saved_value.h"
#include "core/number_text.h"
#include "game/drag_attack.h"
#include "game/game_clock.h"
#include "game/signals.h"
#include "game/wallet.h"
#include "online/pomelo_manager.h"
#include "platform/camera.h"
#include "platform/clock.h"
#include "platform/components.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/time.h"

using platform::Engine;

GameManager::GameManager() {
    game::BattlePort::Set(this);
}

GameManager::~GameManager() {
    game::BattlePort::Clear(this);
}

void GameManager::Bind(platform::RefTable& t) {
    t.Ref("fruitNameText", fruitNameText);
    t.Ref("fruitHpText", fruitHpText);
    t.Ref("bloodSlider", bloodSlider);
    t.Refs("DPSTexts", DPSTexts);
    t.Ref("fruitFly", fruitFly);
    t.Ref("heroAttack", heroAttack);
    t.Optional("dragToggle", dragToggle);
    platform::Node* first = nullptr;
    t.Ref("fruit", first);
    fruit = first->handle();

    t.Refs("fruitIns", fruitIns);
    t.Refs("bosses", bosses);
    t.Ref("fruitBornPos", fruitBornPos);
    t.Ref("fruitComeText", fruitComeText);
    t.Ref("bossTimeImage", bossTimeImage);
    t.Refs("bossInforPanels", bossInforPanels);
    t.Refs("challengeButtons", challengeButtons);
    t.Ref("exploreAnim", exploreAnim);
    t.Refs("levelTexts", levelTexts);
    t.Refs("levelImages", levelImages);
    t.Ref("levelPanel", levelPanel);
    t.Refs("gameBg", gameBg);
    t.Ref("sceneAnim", sceneAnim);
    t.Ref("sceneChangePanel", sceneChangePanel);
    t.Ref("sceneSmall", sceneSmall);
    t.Ref("nextLevelAnim", nextLevelAnim);
    t.Ref("nextLevelText", nextLevelText);

    t.Ref("clickBlink", clickBlink);
    t.Ref("dragLine", dragLine);
    t.Refs("attackAnims", attackAnims);
    t.Ref("damageTextFather", damageTextFather);
    t.Ref("damageTextFather2", damageTextFather2);
    t.Ref("damageTextFather3", damageTextFather3);

    t.Ref("fallGold", fallGold);
    t.Refs("goldNumText", goldNumText);
    t.Ref("goldGetTextFather", goldGetTextFather);

    t.Refs("heroText", heroText);
    t.Ref("heroUplevelImage", heroUplevelImage);
    t.Ref("upLevelAnim", upLevelAnim);
    t.Refs("UpPanels", UpPanels);
}

void GameManager::Awake() {
    platform::Screen::SetTargetFrameRate(60);
    Tools::Double2Unit::GetUnitJson();
    Tools::DDDD::GetUnitJson();
    // The engine's main-thread dispatcher already exists; the server connection hands its
    // replies to it.
    PomeloManager::Instance().Init();
    SetResolution();
}

void GameManager::SetResolution() {
    int w = platform::Screen::width();
    int h = platform::Screen::height();
    if (w <= 0) return;
    platform::Screen::SetResolution(720, h * 720 / w);
}

void GameManager::Start() {
    GameTimeTotal();
    Attribute::AttributeRead();
    FruitInforRead();
    HeroAndFriendInforRead();
    // The counter follows the one juice balance, whoever changes it.
    game::signals().balanceChanged.Connect(node(), [this](game::Currency c, double balance) {
        if (c != game::Currency::Juice) return;
        GoldTextChange(Tools::Double2Unit::D2U(Tools::NumberText(balance)));
    });
    // The daily sign-in check runs in its own behaviour's start, after this one.
    if (platform::Node* f = fruit.Get()) {
        fruitAnimator = f->Get<platform::Skeleton>();
        fruitRigi = f->Get<platform::Body2D>();
    }
}

void GameManager::GameTimeTotal() {
    auto& prefs = Engine::Current().prefs();
    game::GameClock::NoteSeen();
    if (prefs.HasKey(keys::kGameBeginTime)) {
        // An unreadable begin time counts as now rather than stopping the start; a clock moved
        // back before the begin time counts as no play time.
        double seconds = game::GameClock::SecondsSince(prefs.GetString(keys::kGameBeginTime),
                                                       std::numeric_limits<double>::max());
        prefs.SetString(keys::kTotalGameTime, Tools::NumberText(seconds));
    } else {
        // The first start's time and the play time counted from it are one commit.
        platform::Prefs::Transaction tx(prefs);
        prefs.SetString(keys::kGameBeginTime, game::GameClock::NowText());
        prefs.SetString(keys::kTotalGameTime, "0");
        tx.Commit();
    }
}

void GameManager::FruitInforRead() {
    auto& prefs = Engine::Current().prefs();
    // A level that is no level (text, out of range) keeps the start level in memory and the key
    // as it is until the next advance.
    if (auto level = saved::ReadWhole(prefs, keys::kLevelNum); !level.absent()) {
        levelNums = level.Or(levelNums);
        GameBackGroundChange(levelNums, true);
    }
    fruitNameText->text = std::string(fruitNameString[0]);
    fruitHp = CountNumGet(2, levelNums);
    SetHpLabel();
    GoldTextChange(
        Tools::Double2Unit::D2U(Tools::NumberText(game::Wallet::Balance(game::Currency::Juice))));
}

void GameManager::SetHpLabel() {
    fruitHpText->text = Tools::Double2Unit::D2U(Tools::NumberText(fruitHp)) + " HP";
}

void GameManager::Update() {
    float dt = platform::Time::deltaTime();
    fruitAnimTime += dt;
    dragTime += dt;
    // Holding still in drag mode attacks on its own, at most once every 0.0667 s.
    const bool isDrag = game::DragAttack::IsOn();
    if (isDrag && dragTime > 0.0667f && isClick) {
        GameInforControl(-1, true);
        AnimatorButtonDown();
        if (heroAttack) heroAttack->AttackControl();
        dragTime = 0;
    }
    // The time seen moves on with play, even while the wall clock reads earlier.
    seenTime += platform::Time::unscaledDeltaTime();
    if (seenTime >= 1) {
        game::GameClock::NoteSeen(std::floor(seenTime));
        seenTime -= std::floor(seenTime);
    }
    DPSCountTime += dt;
    if (DPSCountTime > 1) {
        if (!DPSTexts.empty()) DPSTexts[0]->text = Tools::StatText(DPSnum);
        DPSnum = 0;
        DPSCountTime = 0;
    }
    ButtonColorTest();
    // Written straight, not through SetIsOn, which would call IsDragChange and flip it back.
    if (dragToggle && dragToggle->isOn != isDrag) dragToggle->isOn = isDrag;
}

platform::Vec2 GameManager::FruitPosition() const {
    if (platform::Node* f = fruit.Get()) return f->position();
    return fruitBornPos ? fruitBornPos->position() : platform::Vec2{};
}

platform::Node* GameManager::WorldParent() const {
    return fruitBornPos ? fruitBornPos->parent() : nullptr;
}

platform::Node* GameManager::TakeFromPool(std::deque<platform::NodeHandle>& pool) {
    // A pooled object destroyed by a scene change reads as gone; skip it.
    while (!pool.empty()) {
        platform::Node* n = pool.front().Get();
        pool.pop_front();
        if (n) return n;
    }
    return nullptr;
}

platform::Vec2 GameManager::ScreenToWorldPoint(platform::Vec2 screen) {
    if (auto* cam = platform::Camera::main()) return cam->ScreenToWorldPoint(screen);
    return platform::ScreenToWorld(Engine::Current().screen(), screen);
}

void GameManager::PlaceAtWorld(platform::Node& n, platform::Vec2 world) {
    if (!n.hasRect()) {
        n.SetPosition(world);
        return;
    }
    platform::Vec2 camera;
    if (auto* cam = platform::Camera::main()) camera = cam->node().position();
    platform::Vec2 c = platform::WorldToCanvas(world, camera);
    n.rect().anchoredPosition = {c.x, platform::kCanvasHeight - c.y};
}
