/*
 * Gives scene tests a fixture that drives the main scene through a headless driver. SetUp puts the
 * static game state back, MakeDriver builds the engine with a fixed start time, and Load opens the
 * scene and runs two frames. A test that needs saved values calls MakeDriver, writes them through
 * prefs(), then calls Load.
 */
#pragma once

// A headless run of the real main scene for the village and the sign-in: presses the real
// buttons and reads the real labels.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "app/register_all.h"
#include "core/attribute.h"
#include "game/drag_attack.h"
#include "game/switches.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/components.h"
#include "platform/engine.h"
#include "platform/headless.h"
#include "platform/prefs.h"
#include "platform/scene.h"

class VillageScene : public ::testing::Test {
  protected:
    void SetUp() override {
        // These values are static, so without the resets one test's upgrades and switches would
        // leak into the next.
        Attribute::ResetToStartValues();
        game::Switches::Reset();
    }

    void MakeDriver(std::string startTime = "2026-01-05 09:00:00") {
        platform::HeadlessDriver::Options o;
        o.startTime = std::move(startTime);
        o.registerTypes = [](platform::Registry& r) { app::RegisterAll(r); };
        driver = std::make_unique<platform::HeadlessDriver>(std::move(o));
    }

    void Load() {
        if (!driver) MakeDriver();
        driver->LoadScene("main");
        driver->RunFrames(2);
    }

    template <typename T>
    T& Behaviour() {
        T* b = driver->engine().scenes().FindBehaviour<T>();
        if (!b) throw std::runtime_error("no such behaviour in the scene");
        return *b;
    }

    platform::Prefs& prefs() { return driver->engine().prefs(); }
    std::string Label(std::string_view path) { return driver->LabelText(path); }
    bool Shown(std::string_view path) { return driver->IsActive(path); }
    // The ASSERT returns from Press itself, not from the calling test, which goes on after a
    // failed press.
    void Press(std::string_view path) { ASSERT_TRUE(driver->PressButton(path)) << path; }
    std::string Sprite(std::string_view path) { return driver->Get(path).Get<platform::Image>()->sprite; }

    std::unique_ptr<platform::HeadlessDriver> driver;
};
