// The bottom panels (hero, partners and the like) that slide up over the battle.

#include "battle/game_manager.h"
#include "platform/engine.h"
#include "platform/registry.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace {

// Moves a panel toward target by `speed` reference pixels a second until within 0.2 of it.
platform::Routine SlidePanel(platform::NodeHandle panel, platform::Vec2 target) {
    while (platform::Node* p = panel.Get()) {
        auto& pos = p->rect().anchoredPosition;
        platform::Vec2 d = target - pos;
        float len = d.Length();
        if (len <= 0.2f) break;
        float step = 1600 * platform::Time::deltaTime();
        pos = len <= step ? target : pos + d * (step / len);
        co_await platform::NextFrame();
    }
}

}  // namespace

void GameManager::HeroFriendPanelUp(const platform::HandlerCall& call) {
    // The button names the panel it opens by path; pressed again, its tab closes that panel.
    platform::Node* panel = platform::Engine::Current().scenes().Find(call.arg);
    if (panel && openPanel_.Get() == panel && panel->activeInHierarchy()) {
        HeroFriendPanelDown();
        return;
    }
    HeroFriendPanelUp(panel);
}

void GameManager::HeroFriendPanelUp(platform::Node* showPanel) {
    for (platform::Node* panel : UpPanels) {
        StartRoutine("PanelUp", PanelUp(panel));
        panel->SetActive(false);
    }
    if (showPanel) showPanel->SetActive(true);
    openPanel_ = showPanel ? showPanel->handle() : platform::NodeHandle{};
}

void GameManager::HeroFriendPanelDown() {
    for (platform::Node* panel : UpPanels) StartRoutine("PanelDown", PanelDown(panel));
    openPanel_ = {};
}

platform::Routine GameManager::PanelUp(platform::Node* panel) {
    StopRoutine("PanelDown");
    co_await SlidePanel(panel->handle(), {0, 0});
}

platform::Routine GameManager::PanelDown(platform::Node* panel) {
    StopRoutine("PanelUp");
    // Anchored positions are canvas units, so the hidden place follows the render height that
    // SetResolution fixed, not the window's pixels.
    int height = platform::Engine::Current().screen().renderHeight;
    co_await SlidePanel(panel->handle(), {0, static_cast<float>(-(height / 2) - 100)});
}
