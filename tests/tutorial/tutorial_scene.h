#pragma once

// A headless run of the real main scene with the tutorial on, and presses as a player makes them.

#include <functional>
#include <string>

#include "battle/battle_scene.h"
#include "core/keys.h"
#include "game/switches.h"
#include "tutorial/new_hand_teacher.h"

class TutorialScene : public BattleScene {
  protected:
    static constexpr const char* kRoot = "NewHandTeacher/";

    void SetUp() override {
        BattleScene::SetUp();
        game::Switches::Reset();
        NewHandTeacher::runs = true;
    }
    void TearDown() override {
        driver.reset();
        NewHandTeacher::runs = false;
        game::Switches::Reset();
    }
    void Load() {
        BattleScene::Load();
        teacher = driver->engine().scenes().FindBehaviour<NewHandTeacher>();
        ASSERT_NE(teacher, nullptr);
    }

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

    // From a new player's title through the opening dialog to the name panel.
    void ToTheNameQuestion() {
        PastTheTitle();
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(LineDone());
            PressWhenShown("teacherOneButton");
        }
        ASSERT_TRUE(RunUntil([&] { return Shown("inputName"); }, 3));
    }
    // ... and the name.
    void NameThePlayer(const std::string& name) {
        ToTheNameQuestion();
        TypeName(name);
        Press("inputName/confirm");
    }
    void TypeName(const std::string& name) {
        ASSERT_TRUE(driver->PressButton(Own("inputName/name")));
        driver->engine().input().QueueText(name);
        driver->RunFrames(1);
    }


    NewHandTeacher* teacher = nullptr;
};
