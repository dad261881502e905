// The level-unlock notice, "Stage N unlock", and the locks laid over controls that open at a
// stage.

#include <algorithm>
#include <string>

#include "core/keys.h"
#include "platform/engine.h"
#include "platform/layout.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "tutorial/new_hand_teacher.h"

// Rebuilds the lock list from the "locks" array, emptied first so binding again adds no
// duplicates. Entries that are no object or whose node is not found are dropped, which lets
// LateUpdate use lock.node untested.
void NumLevelUnlockNotice::Bind(platform::RefTable& t) {
    t.Ref("needText", needText);
    t.Ref("needMore", needMore);
    locks_.clear();
    const auto* v = t.RawField("locks");
    if (!v || !v->is_array()) return;
    for (const auto& l : *v) {
        if (!l.is_object()) continue;
        Lock lock;
        lock.node = node().Find(l.value("node", ""));
        lock.target = l.value("target", "");
        lock.level = l.value("level", 0);
        if (lock.node) locks_.push_back(std::move(lock));
    }
}

void NumLevelUnlockNotice::Awake() {
    needMore->SetActive(false);
}

void NumLevelUnlockNotice::LateUpdate() {
    if (!NewHandTeacher::runs) return;  // the locks start hidden and stay so
    auto& engine = platform::Engine::Current();
    // The higher of the two counts, so a player at stage 1 with a stored maximum of 30 keeps a
    // level 20 control open.
    int reached = std::max(engine.prefs().GetInt(keys::kMaxLevelNum, 0), engine.prefs().GetInt(keys::kLevelNum, 0));
    for (Lock& lock : locks_) {
        platform::Node* target = engine.scenes().Find(lock.target);
        // A control that is missing or hidden takes its lock away too, so no lock is left floating
        // over another screen.
        bool locked = reached < lock.level && target && target->activeInHierarchy();
        if (lock.node->activeSelf() != locked) lock.node->SetActive(locked);
        if (!locked) continue;
        // Right over the control, wherever its screen has put it.
        platform::CanvasRect r = platform::ComputeCanvasRect(*target);
        auto& rt = lock.node->rect();
        // Canvas y grows downwards and anchored y upwards: measured from the top-left corner, a
        // control at y 300 needs -300.
        rt.anchorMin = rt.anchorMax = {0, 1};
        rt.pivot = {0, 1};
        rt.anchoredPosition = {r.x, -r.y};
        rt.sizeDelta = {r.w, r.h};
    }
}

void NumLevelUnlockNotice::NumLevelUnlock(int level) {
    needText->text = "Stage " + std::to_string(level) + " unlock";
    needMore->SetActive(true);
    StartRoutine(HideLater());
}

platform::Routine NumLevelUnlockNotice::HideLater() {
    co_await platform::Wait(0.5);
    needMore->SetActive(false);
}
