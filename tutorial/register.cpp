/*
 * Publishes the tutorial's two behaviours and their operations to the registry under string names,
 * so that other code can reach them by name rather than through the classes.
 */
#include "tutorial/register.h"

#include "platform/registry.h"
#include "tutorial/new_hand_teacher.h"

// The names are plain literals the compiler can't check against the methods: renaming a method
// here breaks the build, but changing a string still compiles and leaves anything that uses the
// old name without a match.
void RegisterTutorial(platform::Registry& r) {
    r.Behaviour<NewHandTeacher>("NewHandTeacher");
    r.Behaviour<NumLevelUnlockNotice>("NumLevelUnlockNotice");

    using T = NewHandTeacher;
    // Each row must be a public, non-overloaded or matching member of T that takes nothing and
    // returns void, because the pair type fixes that signature. NumLevelUnlock takes an int and
    // belongs to another class, so it is registered separately below, though its string keeps the
    // NewHandTeacher prefix.
    for (auto [name, fn] : std::initializer_list<std::pair<const char*, void (T::*)()>>{
             {"NewHandTeacher.GameBegin", &T::GameBegin},
             {"NewHandTeacher.CartoonChange", &T::CartoonChange},
             {"NewHandTeacher.CartoonClose", &T::CartoonClose},
             {"NewHandTeacher.TeacherPanelOneChange", &T::TeacherPanelOneChange},
             {"NewHandTeacher.NameInputConfirm", &T::NameInputConfirm},
             {"NewHandTeacher.SkipTutorial", &T::SkipTutorial},
             {"NewHandTeacher.KeepTutorial", &T::KeepTutorial},
             {"NewHandTeacher.TalkObjClose", &T::TalkObjClose},
             {"NewHandTeacher.TeacherPanelTwoChange", &T::TeacherPanelTwoChange},
             {"NewHandTeacher.TeacherTFChange", &T::TeacherTFChange},
             {"NewHandTeacher.ThreeButtonClick", &T::ThreeButtonClick},
             {"NewHandTeacher.ThreeButton2", &T::ThreeButton2},
             {"NewHandTeacher.FourButtonClick", &T::FourButtonClick},
             {"NewHandTeacher.VillageNextButtonClick0", &T::VillageNextButtonClick0},
             {"NewHandTeacher.VillageNextButtonClick1", &T::VillageNextButtonClick1},
             {"NewHandTeacher.VillageNextButtonClick2", &T::VillageNextButtonClick2},
             {"NewHandTeacher.VillageNextButtonClick3", &T::VillageNextButtonClick3},
             {"NewHandTeacher.ZhuanshengButtonClick", &T::ZhuanshengButtonClick},
             // The rebirth check presses this for a hero level of 501 or more.
             {"NewHandTeacher.ZhuanShengTest", &T::ZhuanShengTest}})
        r.Handler(name, fn);
    // The notice lives apart from the tutorial, on a node that stays active.
    r.Handler("NewHandTeacher.NumLevelUnlock", &NumLevelUnlockNotice::NumLevelUnlock);
}
