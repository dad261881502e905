#include "battle/simulated_player.h"

#include <cmath>
#include <memory>

#include "battle/game_manager.h"
#include "game/drag_attack.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/layout.h"
#include "platform/scene.h"

namespace {

struct PlayerState {
    bool held = false;
    double nextLift = 8;
    double nextShop = 15;
    double challengeAt = -1;
    platform::NodeHandle manager;  // the battle controller's node, found once
};

platform::Vec2 ScreenOf(platform::Engine& e, platform::Vec2 world) {
    return platform::WorldToScreen(e.screen(), world);
}

// Presses a button where it is drawn: down this frame, released on the next call.
bool Press(platform::Engine& e, const char* path) {
    platform::Node* n = e.scenes().Find(path);
    if (!n || !n->activeInHierarchy()) return false;
    platform::Vec2 at = platform::CanvasToScreen(e.screen(), platform::ComputeCanvasRect(*n).center());
    e.input().QueueMouseMove(at);
    e.input().QueueMouseDown(at);
    e.input().QueueMouseUp(at);
    return true;
}

}  // namespace

BattlePlayerScript SimulatedPlayer(SimulatedPlayerOptions options) {
    auto st = std::make_shared<PlayerState>();
    return [st, options](platform::HeadlessDriver& d, double t) {
        platform::Engine& e = d.engine();
        GameManager* gm = nullptr;
        if (platform::Node* n = st->manager.Get()) gm = n->GetBehaviour<GameManager>();
        if (!gm) {
            gm = e.scenes().FindBehaviour<GameManager>();
            if (!gm) return;
            st->manager = gm->node().handle();
        }
        auto& in = e.input();
        game::DragAttack::SetSource(game::DragAttack::kBought, true);  // as if the item were owned

        if (options.buyHeroLevels && t >= st->nextShop) {
            // Lift the finger, buy as many hero levels as the juice pays, go back to fighting.
            if (st->held) in.QueueMouseUp(in.mousePosition());
            st->held = false;
            gm->UpLevelNumControl(0);
            gm->HeroUp();
            st->nextShop = t + 15;
            return;
        }
        if (options.challengeBosses && gm->bossState == 2 && st->challengeAt < 0) st->challengeAt = t + 5;
        if (st->challengeAt >= 0 && t >= st->challengeAt) {
            st->challengeAt = -1;
            if (st->held) in.QueueMouseUp(in.mousePosition());
            st->held = false;
            Press(e, "Canvas/bossPanel/challengeButton");
            return;
        }
        // Sweep across the fruit: 1.2 units each way, twice a second.
        float x = 0.6f * static_cast<float>(std::sin(t * 6.2831853));
        platform::Vec2 at = ScreenOf(e, {x, -0.7f + 0.3f * static_cast<float>(std::cos(t * 3.1))});
        if (!st->held) {
            in.QueueMouseDown(at);
            st->held = true;
        } else if (t >= st->nextLift) {
            in.QueueMouseUp(at);
            st->held = false;
            st->nextLift = t + 8;
        } else {
            in.QueueMouseMove(at);
        }
    };
}
