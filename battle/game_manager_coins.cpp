// Juice coins: the burst of a kill, taps that collect them, the balance and its counter.

#include "battle/fall_gold.h"
#include "battle/game_manager.h"
#include "companions/fly_angle.h"
#include "companions/reward_box.h"
#include "companions/skill_control.h"
#include "core/double2unit.h"
#include "core/keys.h"
#include "core/number_text.h"
#include "platform/clock.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/scene.h"

using platform::Engine;
using platform::Node;

Node* GameManager::LaunchCoin(double value) {
    auto& random = Engine::Current().random();
    int a = random.Range(0, 4);
    int b = random.Range(0, 4);
    Node* coin = TakeFromPool(fallGoldPool);
    if (!coin) {
        coin = fallGold->Clone(WorldParent());
        coin->SetName("fallGold(Clone)");
        allCoins_.push_back(coin->handle());
    }
    coin->SetPosition(FruitPosition());
    auto* body = coin->Get<platform::Body2D>();
    if (body) {
        // A pooled coin may have been collected in mid-air; its next life starts at rest.
        body->SetVelocity({0, 0});
        body->SetGravityScale(0.7f);
    }
    coin->SetActive(true);
    if (body)
        body->AddForce(fallGoldFireVect[static_cast<std::size_t>(a)] *
                       static_cast<float>(fireForcePower[static_cast<std::size_t>(b)]));
    if (auto* fg = coin->GetBehaviour<FallGold>()) fg->value = value;
    return coin;
}

void GameManager::FireGold(int levels) {
    double v = CountNumGet(5, levels);
    for (int k = 0; k < 5; ++k) LaunchCoin(v);
}

void GameManager::FruitFlySkill() {
    if (!SkillControl::fruitIsFly) return;
    LaunchCoin(CountNumGet(6, levelNums) * fruitFlyRote);
}

namespace {

// The node whose collider a query found, among the behaviours of a type in the loaded scenes.
template <typename T>
T* OwnerOf(const platform::ColliderInfo& hit) {
    auto owns = [&](const Node& n) {
        auto* c = n.Get<platform::Collider2D>();
        return c && c->shapeId == hit.collider;
    };
    for (T* b : Engine::Current().scenes().FindBehaviours<T>(false)) {
        if (owns(b->node())) return b;
        for (Node* child : b->node().children())
            if (owns(*child)) return b;
    }
    return nullptr;
}

}  // namespace

void GameManager::ClickGold() {
    platform::Vec2 world = ScreenToWorldPoint(platform::Input::pointerPosition());
    auto hits = Engine::Current().physics().OverlapCircle(world, 0.5f);
    for (const auto& hit : hits) {
        if (hit.tag == "fallgold") {
            for (const auto& h : allCoins_) {
                Node* n = h.Get();
                auto* c = n ? n->Get<platform::Collider2D>() : nullptr;
                if (c && c->shapeId == hit.collider) {
                    if (auto* coin = n->GetBehaviour<FallGold>()) coin->FlyToImage();
                    break;
                }
            }
        } else if (hit.tag == "flyangel") {
            if (auto* elf = OwnerOf<FlyAngle>(hit)) elf->BoxFree();
        } else if (hit.tag == "rewardBox") {
            if (auto* box = OwnerOf<RewardBox>(hit)) box->GiftGet();
        }
    }
}

void GameManager::GoldComeGet(Node& goldObj, double value) {
    goldObj.SetActive(false);
    fallGoldPool.push_back(goldObj.handle());
    goldNum += value;
    GoldTextChange(Tools::Double2Unit::D2U(Tools::NumberText(goldNum)));
    Engine::Current().prefs().SetString(keys::kGoldNum, Tools::NumberText(goldNum));
    UpLevelTest();
}

void GameManager::GoldTextUp(platform::Vec2 goldPos, double value) {
    Node* text = TakeFromPool(goldTextPool);
    if (!text) {
        text = goldGetTextFather->Clone(goldGetTextFather->parent());
        text->SetName("goldGetTextFather(Clone)");
    }
    PlaceAtWorld(*text, goldPos);
    text->SetActive(true);
    if (Node* label = text->Find("goldGetText")) {
        if (auto* t = label->Get<platform::Text>())
            t->text = Tools::Double2Unit::D2U(Tools::NumberText(value));
        if (auto* anim = label->Get<platform::Animator>()) anim->SetTrigger("goldUp");
    }
    StartRoutine("GoldTextInPool", GoldTextInPool(text->handle()));
}

platform::Routine GameManager::GoldTextInPool(platform::NodeHandle obj) {
    co_await platform::Wait(2.6);
    // Not hidden: its animation has ended by now.
    if (obj) goldTextPool.push_back(obj);
}

void GameManager::GoldTextChange(const std::string& goldStr) {
    for (auto* label : goldNumText) label->text = goldStr;
}
