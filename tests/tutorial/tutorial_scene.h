#pragma once

// A headless run of the real main scene with the tutorial on, and presses as a player makes them.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/register_all.h"
#include "core/attribute.h"
#include "core/keys.h"
#include "game/switches.h"
#include "platform/components.h"
#include "platform/engine.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "tutorial/new_hand_teacher.h"

class TutorialScene : public ::testing::Test {
  protected:
    static constexpr const char* kRoot = "NewHandTeacher/";

    void SetUp() override {
        Attribute::ResetToStartValues();
        game::Switches::Reset();
        NewHandTeacher::runs = true;
    }
    void TearDown() override {
        driver.reset();
        NewHandTeacher::runs = false;
        game::Switches::Reset();
    }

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
        teacher = driver->engine().scenes().FindBehaviour<NewHandTeacher>();
        ASSERT_NE(teacher, nullptr);
    }

    platform::Prefs& prefs() { return driver->engine().prefs(); }
    static std::string Own(const std::string& path) { return kRoot + path; }
    bool Shown(const std::string& ownPath) { return driver->IsActive(Own(ownPath)); }
    std::string Spoken() { return driver->LabelText(Own("talkObj/speakText")); }
    // Presses one of the tutorial's own controls; fails the test when the press is blocked.
    void Press(const std::string& ownPath) { ASSERT_TRUE(driver->PressButton(Own(ownPath))) << ownPath; }
    // Runs until the tutorial's control shows, then presses it.
    void PressWhenShown(const std::string& ownPath, double maxSeconds = 10) {
        ASSERT_TRUE(driver->RunUntil([&] { return Shown(ownPath); }, maxSeconds)) << ownPath;
        Press(ownPath);
    }
    bool RunUntil(const std::function<bool()>& pred, double maxSeconds) { return driver->RunUntil(pred, maxSeconds); }
    // Until the dialog box shows a fully typed line.
    bool LineDone(double maxSeconds = 10) {
        return RunUntil([&] { return Shown("talkObj") && !teacher->isSpeaker && !Spoken().empty(); }, maxSeconds);
    }

    // The title, its start button, and the comic closed by its close button (or at once for a
    // returning player).
    void PastTheTitle() {
        PressWhenShown("cover/gameBeginButton", 2);
        if (!prefs().HasKey(keys::kTeacher)) {
            PressWhenShown("cover/coverSkipButton", 3);
            PressWhenShown("cover/coverCloseButton", 2);
        }
        ASSERT_TRUE(RunUntil([&] { return !Shown("cover"); }, 5));
    }

    // From a new player's title through the opening dialog and the name.
    void NameThePlayer(const std::string& name) {
        PastTheTitle();
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(LineDone());
            PressWhenShown("teacherOneButton");
        }
        ASSERT_TRUE(RunUntil([&] { return Shown("inputName"); }, 3));
        TypeName(name);
        Press("inputName/confirm");
    }
    void TypeName(const std::string& name) {
        ASSERT_TRUE(driver->PressButton(Own("inputName/name")));
        driver->engine().input().QueueText(name);
        driver->RunFrames(1);
    }

    // Taps the fruit (press and release through the real input routing).
    void Tap() {
        driver->PointerDownWorld({0.3f, -0.6f});
        driver->PointerUpWorld({0.3f, -0.6f});
    }
    // Taps until pred holds (coins fly in by themselves two seconds after landing).
    bool TapUntil(const std::function<bool()>& pred, int maxTaps = 20000) {
        for (int i = 0; i < maxTaps; ++i) {
            if (pred()) return true;
            Tap();
        }
        return pred();
    }

    std::unique_ptr<platform::HeadlessDriver> driver;
    NewHandTeacher* teacher = nullptr;
};
