// The fruit and boss cycle: ten fruits and a boss make a level; the boss advances it.

#include <algorithm>
#include <cmath>
#include <string>

#include "battle/game_manager.h"
#include "battle/event_sounds.h"
#include "core/attribute.h"
#include "core/double2unit.h"
#include "core/keys.h"
#include "core/saved_value.h"
#include "game/game_clock.h"
#include "game/signals.h"
#include "core/number_text.h"
#include "platform/clock.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/time.h"

using platform::Engine;

void GameManager::ChangeFruitOrBoss() {
    if (bossState == 2) {
        StartRoutine("ChangeFruit", ChangeFruit(true));
    } else if (bossState == 1) {
        event_sounds::Play(event_sounds::kBossWin);
        bossInforPanels[0]->SetActive(true);
        bossInforPanels[1]->SetActive(false);
        bossTimeImage->node().SetActive(false);
        StopRoutine("BossTimeDown");
        killFruitNum = 0;
        fruitComeText->text = "0/10";
        StartRoutine("ChangeFruit", ChangeFruit(true));
        bossState = 0;
    } else {
        killFruitNum += 1;
        if (killFruitNum > 9) {
            // The routine drops the tenth fruit's coins before the flag is set, so they are
            // ordinary coins; the flag waits for the boss's own.
            StartRoutine("ChangeBoss", ChangeBoss(true));
            isBoss = true;
        } else {
            fruitComeText->text = std::to_string(killFruitNum) + "/10";
            StartRoutine("ChangeFruit", ChangeFruit(true));
        }
    }
}

void GameManager::LevelAdvance() {
    auto& prefs = Engine::Current().prefs();
    if (levelNums < saved::kHighestLevel) levelNums += 1;  // beyond it no boss can be beaten anyway
    {
        // The level and the records it sets are one commit.
        platform::Prefs::Transaction tx(prefs);
        prefs.SetInt(keys::kLevelNum, levelNums);
        // A record kept as text ("50") still counts; only one that is no level is replaced.
        if (saved::ReadWhole(prefs, keys::kMaxLevelNum).Or(0) < levelNums) {
            prefs.SetInt(keys::kMaxLevelNum, levelNums);
            prefs.SetString(keys::kMaxFruit, Tools::NumberText(CountNumGet(6, levelNums)));
            prefs.SetString(keys::kMaxGold, Tools::NumberText(CountNumGet(4, levelNums)));
        }
        tx.Commit();
    }
    GameBackGroundChange(levelNums, false);
    game::signals().levelAdvanced.Emit(levelNums);
}

platform::Routine GameManager::FadeTarget() {
    platform::NodeHandle old = fruit;
    float a = 1;
    while (a > 0.2f) {
        a -= 0.05f;
        if (platform::Node* f = old.Get())
            if (auto* sr = f->Get<platform::SpriteRenderer>()) sr->color = {1, 1, 1, a};
        co_await platform::NextFrame();
    }
}

void GameManager::PlaceTarget(platform::Node& templ) {
    if (platform::Node* old = fruit.Get()) old->Destroy();
    platform::Node* copy = templ.Clone(WorldParent());
    copy->SetName("fruit");
    copy->SetPosition(fruitBornPos->position());
    copy->transform().localRotation = 0;
    if (auto* sr = copy->Get<platform::SpriteRenderer>()) sr->color = platform::Color::White();
    copy->SetActive(true);
    fruit = copy->handle();
    fruitAnimator = copy->Get<platform::Skeleton>();
}

platform::Routine GameManager::ChangeFruit(bool isfireGold) {
    co_await platform::Wait(0.2);
    auto& random = Engine::Current().random();
    int n = random.Range(0, static_cast<int>(fruitIns.size()));
    fruitNameText->text = std::string(fruitNameString[static_cast<std::size_t>(n)]);
    fruitHp = CountNumGet(2, levelNums);
    SetHpLabel();
    if (isfireGold && bloodSlider->fillAmount < 0.2f) FireGold(levelNums);
    bloodSlider->fillAmount = 1;
    exploreAnim->SetTrigger("explore");
    event_sounds::Play(event_sounds::kFruitAppear, 0.7f);

    co_await FadeTarget();

    fruitChooseNum = n;
    PlaceTarget(*fruitIns[static_cast<std::size_t>(n)]);
    fruitRigi = fruit.Get()->Get<platform::Body2D>();
    isChange = false;
    // The player is here: the off-line award counts from now, never from a clock moved back.
    auto& prefs = Engine::Current().prefs();
    platform::Prefs::Transaction tx(prefs);
    prefs.SetString(keys::kOutlineAwardTime, game::GameClock::NowText());
    tx.Commit();
}

platform::Routine GameManager::ChangeBoss(bool isNormal) {
    if (bossState != 1 && bloodSlider->fillAmount < 0.2f) FireGold(levelNums);
    co_await platform::Wait(0.2);
    bossState = 1;
    bossInforPanels[0]->SetActive(false);
    bossInforPanels[1]->SetActive(true);
    challengeButtons[1]->SetActive(true);
    challengeButtons[0]->SetActive(false);
    bossTimeImage->node().SetActive(true);
    fruitHp = CountNumGet(3, levelNums);
    fruitNameText->text = "Boss";
    SetHpLabel();
    bloodSlider->fillAmount = 1;
    exploreAnim->SetTrigger("explore");
    event_sounds::Play(event_sounds::kBossAppear);

    co_await FadeTarget();

    int e = bossChoosenum;
    if (isNormal) {
        e = Engine::Current().random().Range(0, static_cast<int>(bosses.size()));
        fruitChooseNum = bossChoosenum = e;
    }
    PlaceTarget(*bosses[static_cast<std::size_t>(e)]);
    // The body is not taken from a boss; the old fruit's is gone with it.
    fruitRigi = nullptr;
    StartRoutine("BossTimeDown", BossTimeDown());
    isChange = false;
}

platform::Routine GameManager::BossTimeDown() {
    co_await platform::Wait(0.1);
    bossTimeImage->fillAmount = 1;
    float t = 0;
    co_await platform::NextFrame();
    ShowBossSeconds(30);
    while (true) {
        t += platform::Time::deltaTime();
        bossTimeImage->fillAmount = (30 - t) / 30;
        ShowBossSeconds(30 - t);
        if (t >= 30) break;
        co_await platform::NextFrame();
    }
    BossLeaves(true);  // time is up: the boss escapes
}

void GameManager::ShowBossSeconds(float left) {
    // The seconds left, beside the bar (a label the boss panel may carry).
    platform::Node* frame = bossTimeImage->node().parent();
    platform::Node* label = frame ? frame->Find("seconds") : nullptr;
    auto* text = label ? label->Get<platform::Text>() : nullptr;
    if (!text) return;
    // None once the boss has left: the bar then carries the escape's words alone.
    int whole = std::max(0, static_cast<int>(std::ceil(left)));
    text->text = left < 0 ? "" : std::to_string(whole) + " s";
}

void GameManager::BossLeaves(bool escaped) {
    isChange = true;
    damageNum = 0;
    bossState = 2;
    challengeButtons[0]->SetActive(true);
    challengeButtons[1]->SetActive(false);
    bossTimeImage->node().SetActive(false);
    ShowBossSeconds(-1);
    // "The boss got away!" after an escape; giving up says nothing.
    if (platform::Node* hint = challengeButtons[0]->Find("escapedHint"))
        if (auto* text = hint->Get<platform::Text>()) text->text = escaped ? kBossEscapedText : "";
    event_sounds::Play(event_sounds::kBossLose, escaped ? 1.0f : 0.6f);
    StartRoutine("ChangeFruit", ChangeFruit(false));
    isBoss = false;
    game::signals().bossLeft.Emit(escaped);
    game::signals().offerRequested.Emit(19);
}

void GameManager::ChallengeBossGiveUp() {
    if (isChange) return;
    StopRoutine("BossTimeDown");
    BossLeaves(false);
}

void GameManager::RestartAt(int level) {
    // As for a new level: no boss, no countdown, no kills counted, the change running. The coins
    // of the stages left behind are not paid into the new start's juice.
    PutAwayCoins();
    StopRoutine("BossTimeDown");
    StopRoutine("ChangeBoss");
    StopRoutine("ChangeFruit");
    bossState = 0;
    isBoss = false;
    killFruitNum = 0;
    damageNum = 0;
    isChange = true;
    fruitComeText->text = "0/10";
    bossInforPanels[0]->SetActive(true);
    bossInforPanels[1]->SetActive(false);
    bossTimeImage->node().SetActive(false);
    challengeButtons[0]->SetActive(false);
    challengeButtons[1]->SetActive(false);
    levelNums = std::max(level, 1);
    GameBackGroundChange(levelNums, true);
    HeroAndFriendInforRead();
    Refresh();
    StartRoutine("ChangeFruit", ChangeFruit(false));
}

void GameManager::ChallengeBossButton() {
    if (isChange) return;
    damageNum = 0;
    isChange = true;
    isBoss = true;
    StartRoutine("ChangeBoss", ChangeBoss(false));
}

namespace {

std::string BigImage(int b, int layer) {
    return "场景大图/" + std::to_string(b) + "_" + std::to_string(layer);
}

}  // namespace

void GameManager::GameBackGroundChange(int levelnum, bool isBegin) {
    nextLevelText->text = std::to_string(levelnum);
    nextLevelAnim->SetTrigger("change");
    if (levelnum == 0) {
        levelImages[0]->sprite.clear();
        for (int k = 1; k <= 3; ++k)
            levelImages[static_cast<std::size_t>(k)]->sprite = "关卡头像/" + std::to_string(k - 1);
        for (int k = 0; k < 3; ++k) gameBg[static_cast<std::size_t>(k)]->sprite = BigImage(0, k + 1);
        return;
    }
    auto& prefs = Engine::Current().prefs();
    int b = prefs.GetInt(keys::kBigImageNumStr, 0);
    bool changed = false;
    if (levelnum < 110) {
        for (std::size_t i = 0; i < changePanelNum.size(); ++i) {
            if (changePanelNum[i] == levelnum) {
                b = static_cast<int>(i) + 1;
                changed = true;
            }
        }
    } else if (levelnum % 50 == 0) {
        b = static_cast<int>(changePanelNum.size()) + (levelnum - 100) / 50;
        changed = true;
    }
    b = b % 5;
    if (isBegin) {
        for (int k = 0; k < 3; ++k) gameBg[static_cast<std::size_t>(k)]->sprite = BigImage(b, k + 1);
        sceneAnim->Play(std::to_string(b), -1);
        // The strip still shows what the scene or the level before a rebirth left; it starts one
        // place back, so its slide brings this level under the marker as an advance does.
        FillLevelStrip(levelnum - 1, levelnum - 1, b);
    } else if (changed) {
        prefs.SetInt(keys::kBigImageNumStr, b);
        StartRoutine("SceneChange", SceneChange(b));
    }
    // A slide still running from a quick earlier advance would put the strip back at a
    // half-way place; it starts over from the rest place instead.
    StopRoutine("LevelPanelMove");
    if (levelPanelRest_) levelPanel->rect().anchoredPosition = *levelPanelRest_;
    StartRoutine("LevelPanelMove", LevelPanelMove(levelnum, b));
}

platform::Routine GameManager::SceneChange(int levelnum) {
    auto* anim = sceneChangePanel->Get<platform::Animator>();
    sceneSmall->sprite = "场景小图/" + std::to_string(levelnum);
    sceneChangePanel->SetActive(true);
    if (anim) anim->SetBool("movein1", true);
    co_await platform::Wait(2);
    for (int k = 0; k < 3; ++k) gameBg[static_cast<std::size_t>(k)]->sprite = BigImage(levelnum, k + 1);
    sceneAnim->Play(std::to_string(levelnum), -1);
    if (anim) {
        anim->SetBool("movein1", false);
        anim->SetBool("movein2", true);
    }
    co_await platform::Wait(2);
    if (anim) anim->SetBool("movein2", false);
    sceneChangePanel->SetActive(false);
}

platform::Routine GameManager::LevelPanelMove(int num, int bignum) {
    auto& rect = levelPanel->rect();
    if (!levelPanelRest_) levelPanelRest_ = rect.anchoredPosition;
    platform::Vec2 start = *levelPanelRest_;
    const platform::Vec2 end{-39, 1.5f};
    while ((rect.anchoredPosition - end).Length() > 1) {
        platform::Vec2 d = end - rect.anchoredPosition;
        float step = 100 * platform::Time::deltaTime();
        float len = d.Length();
        rect.anchoredPosition = len <= step ? end : rect.anchoredPosition + d * (step / len);
        co_await platform::NextFrame();
    }
    co_await platform::Wait(1);
    FillLevelStrip(levelNums, num, bignum);
    rect.anchoredPosition = start;
}

void GameManager::FillLevelStrip(int level, int pictureLevel, int bignum) {
    // Slot 1 sits under the marker: the level before, this one and the two after.
    for (std::size_t k = 0; k < levelTexts.size() && k < 4; ++k) {
        const int shown = level - 1 + static_cast<int>(k);
        // Before level 1 there is no level: that slot shows nothing, picture and badge alike.
        const bool none = shown < 1;
        levelTexts[k]->text = none ? std::string() : Tools::Double2Unit::D2U(std::to_string(shown));
        const platform::Color seen = none ? platform::Color::Clear() : platform::Color::White();
        if (auto* badge = levelTexts[k]->node().Get<platform::Image>()) badge->color = seen;
        if (k < levelImages.size()) levelImages[k]->color = seen;
    }
    for (std::size_t k = 0; k < levelImages.size() && k < 4; ++k)
        levelImages[k]->sprite =
            "关卡头像/" + std::to_string(bignum) + std::to_string((pictureLevel + static_cast<int>(k)) % 4);
}
