// Juice coins: the burst of a kill, taps that collect them, the balance and its counter.

#include <algorithm>
#include <cmath>

#include "battle/fall_gold.h"
#include "battle/game_manager.h"
#include "battle/event_sounds.h"
#include "core/double2unit.h"
#include "core/keys.h"
#include "core/number_text.h"
#include "game/signals.h"
#include "game/switches.h"
#include "game/tappable.h"
#include "game/wallet.h"
#include "platform/clock.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/layout.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/time.h"

using platform::Engine;
using platform::Node;

// Moves juice through a loop of reused coin nodes. A launch takes a coin from the pool or clones
// one, gives it its value and throws it; a tap finds the coin under the pointer and sends it
// flying, and its collection hides it, pools it and pays the wallet. The collected value can rise
// as a floating text, which has its own pool and is shifted away from values shown moments before.
// The coin list and the coin pool must agree: an active coin is not in the pool, and a pooled one
// is there once.
Node* GameManager::LaunchCoinNode(double value, platform::Vec2 from, float gravityScale, bool fromFruit) {
    auto& random = Engine::Current().random();
    // Two independent picks, each 0 to 3, index the direction and strength tables, so both need
    // four entries. With a = 2 and b = 3 the force is (1, 2) * 60 = (60, 120).
    int a = random.Range(0, 4);
    int b = random.Range(0, 4);
    Node* coin = TakeFromPool(fallGoldPool);
    if (!coin) {
        coin = fallGold->Clone(WorldParent());
        coin->SetName("fallGold(Clone)");
        // Only a fresh clone is listed; a coin from the pool is in the list already.
        allCoins_.push_back(coin->handle());
    }
    coin->SetPosition(from);
    auto* body = coin->Get<platform::Body2D>();
    if (body) {
        // A pooled coin may have been collected in mid-air; its next life starts at rest.
        body->SetVelocity({0, 0});
        body->SetGravityScale(gravityScale);
    }
    coin->SetActive(true);
    if (body)
        body->AddForce(fallGoldFireVect[static_cast<std::size_t>(a)] *
                       static_cast<float>(fireForcePower[static_cast<std::size_t>(b)]));
    if (auto* fg = coin->GetBehaviour<FallGold>()) {
        // A reused coin still carries the value of its last life, so each launch writes it anew.
        fg->value = value;
        if (fromFruit)
            fg->RiseBehindFruit();
        else
            fg->ComeToFront();
    }
    return coin;
}

void GameManager::FireGold(int levels) {
    // This is the value of one coin, not of the burst: a result of 12 makes five coins worth 60
    // together.
    double v = CountNumGet(5, levels);
    for (int k = 0; k < 5; ++k) LaunchCoinNode(v, FruitPosition(), 0.7f, true);
    event_sounds::Play(event_sounds::kCoinSpill, 0.8f, FruitPosition());
}

void GameManager::FruitFlySkill() {
    if (!game::Switches::fruitIsFly) return;
    LaunchCoinNode(CountNumGet(6, levelNums) * fruitFlyRote, FruitPosition(), 0.7f, true);
}

namespace {

// The tappable behaviour (the elf, its box) whose node, or a child of it, owns a collider.
game::Tappable* TappableOwning(const platform::ColliderInfo& hit) {
    auto owns = [&](const Node& n) {
        auto* c = n.Get<platform::Collider2D>();
        return c && c->shapeId == hit.collider;
    };
    // The first match wins. Only the node and its direct children are compared, so a collider
    // nested deeper yields nullptr.
    for (platform::Behaviour* b : Engine::Current().scenes().FindBehaviours<platform::Behaviour>(false)) {
        auto* t = dynamic_cast<game::Tappable*>(b);
        if (!t) continue;
        if (owns(b->node())) return t;
        for (Node* child : b->node().children())
            if (owns(*child)) return t;
    }
    return nullptr;
}

}  // namespace

// One tap acts on everything within 0.5 world units of the pointer, so overlapping coins all start
// to fly.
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
            continue;
        }
        if (hit.tag == "ground" || hit.tag == "ground2") continue;  // catch-alls, never tapped
        // Sent for whatever else was hit, whether or not a tappable behaviour owns the collider.
        game::signals().targetTapped.Emit(world, hit.tag);
        if (auto* t = TappableOwning(hit)) t->Tapped();
    }
}

// Call it once per collected coin: a second call would pay again and pool the same node twice,
// letting two launches share it.
void GameManager::GoldComeGet(Node& goldObj, double value) {
    goldObj.SetActive(false);
    fallGoldPool.push_back(goldObj.handle());
    // The counter follows through the wallet's change signal.
    game::Wallet::Add(game::Currency::Juice, value);
    UpLevelTest();
}

void GameManager::PutAwayCoins() {
    for (const auto& h : allCoins_) {
        Node* n = h.Get();
        // An inactive coin is in the pool already; pushing it again would hand one node to two
        // launches.
        if (!n || !n->activeSelf()) continue;
        // Hiding ends its flight; its next life starts as a new coin's.
        n->SetActive(false);
        if (auto* coin = n->GetBehaviour<FallGold>()) {
            coin->isColl = false;
            coin->isClickFly = false;
        }
        fallGoldPool.push_back(h);
    }
}

void GameManager::GoldTextUp(platform::Vec2 goldPos, double value) {
    Node* text = TakeFromPool(goldTextPool);
    if (!text) {
        text = goldGetTextFather->Clone(goldGetTextFather->parent());
        text->SetName("goldGetTextFather(Clone)");
    }
    // The order matters: SpreadValue starts from the canvas position that this call sets.
    PlaceAtWorld(*text, goldPos);
    SpreadValue(*text);
    text->SetActive(true);
    if (Node* label = text->Find("goldGetText")) {
        if (auto* t = label->Get<platform::Text>())
            t->text = Tools::Double2Unit::D2U(Tools::NumberText(value));
        if (auto* anim = label->Get<platform::Animator>()) anim->SetTrigger("goldUp");
    }
    StartRoutine("GoldTextInPool", GoldTextInPool(text->handle()));
}

void GameManager::SpreadValue(Node& text) {
    // The values of a burst collected together stand apart, and clear of the level banner:
    // each takes the first free place beside or above where its coin was.
    const double now = platform::Time::time();
    // A value holds its place only while it is seen rising, 0.8 seconds, so the list stays short.
    std::erase_if(shownValues_, [&](const ShownValue& v) { return now - v.at > kValueRise; });
    platform::Vec2 own = text.rect().anchoredPosition;  // canvas, y up from the bottom
    std::optional<platform::CanvasRect> banner;
    if (nextLevelAnim && nextLevelAnim->node().activeInHierarchy() && !nextLevelAnim->IsInState("hidden"))
        banner = platform::ComputeCanvasRect(nextLevelAnim->node());
    auto clear = [&](platform::Vec2 p) {
        // Two values collide only when near on both axes: 100 apart across and 40 in height is a
        // clash, 190 across is not.
        for (const ShownValue& v : shownValues_)
            if (std::abs(v.pos.x - p.x) < kValueWidth && std::abs(v.pos.y - p.y) < kValueHeight) return false;
        if (!banner) return true;
        // Its whole rise, from where it shows to where it fades.
        float top = platform::kCanvasHeight - (p.y + kValueRiseHeight + kValueHeight / 2);
        float bottom = platform::kCanvasHeight - (p.y - kValueHeight / 2);
        return bottom < banner->y || top > banner->y + banner->h ||
               std::abs(p.x - banner->center().x) > (banner->w + kValueWidth) / 2;
    };
    platform::Vec2 at = own;
    // Tries up to six rows, each 60 units lower in y, with five places per row: the coin's own x,
    // then 190 and 380 to either side, clamped so the whole value stays on the canvas. From y =
    // 600 the second row is at 540.
    for (int row = 0; row < 6 && !clear(at); ++row) {
        bool found = false;
        for (float dx : {0.0f, -kValueWidth, kValueWidth, -2 * kValueWidth, 2 * kValueWidth}) {
            platform::Vec2 p{std::clamp(own.x + dx, kValueWidth / 2, platform::kCanvasWidth - kValueWidth / 2),
                             own.y - row * kValueHeight};
            if (clear(p)) {
                at = p;
                found = true;
                break;
            }
        }
        if (found) break;
        // Stands as the final place when the sixth row is full too, so a crowded burst may still
        // overlap.
        at = {own.x, own.y - (row + 1) * kValueHeight};
    }
    text.rect().anchoredPosition = at;
    shownValues_.push_back({at, now});
}

platform::Routine GameManager::GoldTextInPool(platform::NodeHandle obj) {
    co_await platform::Wait(2.6);
    // Not hidden: its animation has ended by now.
    if (obj) goldTextPool.push_back(obj);
}

void GameManager::GoldTextChange(const std::string& goldStr) {
    // The text is shown as given, so the caller formats the number.
    for (auto* label : goldNumText) label->text = goldStr;
}
