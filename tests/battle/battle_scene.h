#pragma once

// A headless run of the real main scene with the battle controller at hand.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/register_all.h"
#include "battle/game_manager.h"
#include "core/attribute.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/scene.h"

class BattleScene : public ::testing::Test {
  protected:
    void SetUp() override { Attribute::ResetToStartValues(); }

    // Builds the engine; prefs may be written before the scene loads.
    void MakeDriver(std::uint64_t seed = 1) {
        platform::HeadlessDriver::Options o;
        o.seed = seed;
        o.registerTypes = [](platform::Registry& r) { app::RegisterAll(r); };
        driver = std::make_unique<platform::HeadlessDriver>(std::move(o));
    }

    void Load() {
        if (!driver) MakeDriver();
        driver->LoadScene("main");
        driver->RunFrames(1);
        gm = driver->engine().scenes().FindBehaviour<GameManager>();
        ASSERT_NE(gm, nullptr);
    }

    platform::Prefs& prefs() { return driver->engine().prefs(); }
    std::string Label(const char* path) { return driver->LabelText(path); }

    // Taps the fruit (press and release through the real input routing).
    void Tap() {
        driver->PointerDownWorld(FruitPoint());
        driver->PointerUpWorld(FruitPoint());
    }
    static platform::Vec2 FruitPoint() { return {0.3f, -0.6f}; }
    // Whether a press at this world point reaches the battle area (not a button over it).
    bool OnBattleArea(platform::Vec2 world) {
        auto& e = driver->engine();
        auto canvas = platform::ScreenToCanvas(e.screen(), platform::WorldToScreen(e.screen(), world));
        platform::Node* hit = e.input().HitTestInterface(canvas);
        return hit && hit->name() == "battleArea";
    }

    // Runs until the target change that a kill starts has placed the next target.
    bool WaitForTarget(double maxSeconds = 2) {
        return driver->RunUntil([&] { return !gm->isChange; }, maxSeconds);
    }

    // Kills the current target with hero taps, however many it takes.
    void KillWithTaps() {
        ASSERT_FALSE(gm->isChange);
        for (int i = 0; i < 100000 && !gm->isChange; ++i) Tap();
        ASSERT_TRUE(gm->isChange);
        ASSERT_TRUE(WaitForTarget());
    }

    std::unique_ptr<platform::HeadlessDriver> driver;
    GameManager* gm = nullptr;
};
