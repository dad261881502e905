// Every press is heard: each button and toggle of the real scenes names a sound or is bound to a
// handler whose presses have one, and the clips exist.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/register_all.h"
#include "core/keys.h"
#include "platform/audio.h"
#include "platform/components.h"
#include "platform/headless.h"
#include "platform/prefs.h"
#include "platform/registry.h"
#include "platform/scene.h"

namespace {

bool ClipExists(const std::string& clip) {
    return std::filesystem::exists(std::filesystem::path(QUILLAST_ASSETS_DIR) / "sounds" / (clip + ".wav"));
}

platform::HeadlessDriver::Options Options() {
    platform::HeadlessDriver::Options o;
    o.registerTypes = [](platform::Registry& r) { app::RegisterAll(r); };
    return o;
}

// The controls of a scene that make no sound when pressed (path: why).
std::vector<std::string> SilentControls(const char* scene) {
    platform::HeadlessDriver d(Options());
    d.LoadScene(scene);
    const platform::Registry& reg = d.engine().registry();
    std::vector<std::string> silent;
    auto check = [&](platform::Node& n, const std::string& own, const platform::Binding& binding) {
        if (!own.empty()) {
            if (!ClipExists(own)) silent.push_back(n.Path() + ": no clip " + own);
            return;
        }
        if (binding.empty()) {
            // Without a handler a button is a blocker (the tutorial's dimmed masks), unless code
            // binds it; then it names its own sound.
            auto* b = n.Get<platform::Button>();
            if (b && b->onClickCode) silent.push_back(n.Path() + ": bound in code without a sound");
            return;
        }
        const std::string* clip = reg.FindPressSound(binding.handler);
        if (!clip)
            silent.push_back(n.Path() + ": " + binding.handler + " has no press sound");
        else if (!clip->empty() && !ClipExists(*clip))
            silent.push_back(n.Path() + ": no clip " + *clip);
    };
    d.engine().scenes().ForEachNode([&](platform::Node& n) {
        if (auto* b = n.Get<platform::Button>()) check(n, b->sound, b->onClick);
        if (auto* t = n.Get<platform::Toggle>()) check(n, t->sound, t->onValueChanged);
    });
    return silent;
}

std::size_t ClipsPlayed(platform::HeadlessDriver& d, const std::string& clip) {
    auto* audio = dynamic_cast<platform::SilentAudio*>(&d.engine().audio());
    std::size_t n = 0;
    if (audio)
        for (const auto& c : audio->Clips()) n += c.path == clip ? 1 : 0;
    return n;
}

}  // namespace

TEST(PressSounds, EveryControlOfBothScenesIsHeard) {
    for (const char* scene : {"begin", "main"}) {
        std::vector<std::string> silent = SilentControls(scene);
        std::string list;
        for (const auto& s : silent) list += "\n  " + s;
        EXPECT_TRUE(silent.empty()) << scene << ":" << list;
    }
}

TEST(PressSounds, TheTableNamesOnlyRegisteredHandlersAndClipsThatExist) {
    platform::Registry r;
    app::RegisterAll(r);
    ASSERT_FALSE(r.PressSounds().empty());
    for (const auto& [handler, clip] : r.PressSounds()) {
        EXPECT_TRUE(r.HasHandler(handler)) << handler;
        if (!clip.empty()) {
            EXPECT_TRUE(ClipExists(clip)) << handler << " -> " << clip;
        }
    }
}

TEST(PressSounds, APressPlaysItsHandlersSoundAndAClaimPlaysTheRewardSound) {
    platform::HeadlessDriver d(Options());
    d.engine().prefs().SetInt(keys::kTeacherOver2, 1);  // the sign-in opens for a player past its lesson
    d.LoadScene("main");
    d.RunSeconds(0.5);

    ASSERT_TRUE(d.IsActive("Canvas/qianDaoSys"));
    const std::size_t rewards = ClipsPlayed(d, "reward_get");
    ASSERT_TRUE(d.PressButton("Canvas/qianDaoSys/dialog/claimButton"));
    EXPECT_EQ(ClipsPlayed(d, "reward_get"), rewards + 1);
    d.RunSeconds(2);  // the calendar closes itself after the claim

    // The partner panel's purchase sizes were silent.
    ASSERT_TRUE(d.PressButton("Canvas/tabBar/partnerTab"));
    d.RunSeconds(0.5);
    const std::size_t clicks = ClipsPlayed(d, "button_click");
    ASSERT_TRUE(d.PressButton("Canvas/partnerPanel/buy10"));
    EXPECT_EQ(ClipsPlayed(d, "button_click"), clicks + 1);
}
