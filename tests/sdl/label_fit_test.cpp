// Late in the game, with the largest numbers and at every text size, each label of each screen
// keeps its words whole and inside its box, at both window sizes: laid out with the real fonts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/register_all.h"
#include "core/keys.h"
#include "platform/engine.h"
#include "platform/headless.h"
#include "platform/prefs.h"
#include "platform/resources.h"
#include "sdl/scene_renderer.h"
#include "sdl/video.h"

namespace {

struct Size {
    int w, h;
};

// A screen: the presses that open it (a path starting with '+' is shown straight, for a screen
// the game opens on its own).
struct Screen {
    const char* name;
    std::vector<std::string> open;
};

const std::vector<Screen> kScreens = {
    {"battle", {}},
    {"hero", {"Canvas/tabBar/heroTab"}},
    {"partners", {"Canvas/tabBar/partnerTab"}},
    {"skills", {"Canvas/tabBar/skillTab"}},
    {"village", {"Canvas/tabBar/villageTab"}},
    {"building", {"Canvas/tabBar/villageTab", "Canvas/villageScreen/scroll/content/bank"}},
    {"altar", {"Canvas/tabBar/villageTab", "Canvas/villageScreen/scroll/content/altar"}},
    {"sign-in", {"+Canvas/qianDaoSys"}},
    {"settings", {"Canvas/gameSet/settingsButton"}},
    {"tavern", {"Canvas/tavernButton"}},
    {"partner chooser", {"Canvas/tavernButton", "Canvas/barPanel/dialog/mission0/beginMissinButton"}},
    {"smithy", {"Canvas/smithyButton"}},
    {"rebirth", {"Canvas/rebirth/rebirthButton"}},
    {"shop", {"Canvas/tabBar/shopTab"}},
    {"leaderboard", {"Canvas/GameRange/rangeButton"}},
    {"daily gift", {"+Canvas/shop/panels/everdayAward"}},
    {"off-line award", {"+Canvas/shop/panels/outLineAward"}},
};

// Near the largest the game shows: the last number units, the highest levels, everything open.
void LateGame(platform::Prefs& prefs, const std::filesystem::path& assets) {
    const std::string big = "9.87654E+305";
    for (auto key : {keys::kGoldNum, keys::kResourceNum, keys::kStoneNum, keys::kMaxFruit, keys::kMaxGold,
                     keys::kHeroMaxDps})
        prefs.SetString(key, big);
    prefs.SetInt(keys::kLevelNum, 19999);
    prefs.SetInt(keys::kMaxLevelNum, 19999);
    prefs.SetInt(keys::kHeroMaxLevel, 19999);
    prefs.SetInt(keys::kZhuanShengNum, 999);
    prefs.SetString(keys::kHeroInfor,
                    R"({"lvNum":19999,"damageNum":9.87654e305,"nextAddNum":9.87654e304,"needGold":9.87654e305})");
    prefs.SetInt(keys::kBarLevelNum, 5);
    prefs.SetInt(keys::kSmithyLevelNum, 14);
    for (auto key : {keys::kTeacherOver, keys::kTeacherOver2, keys::kTeacherOver3}) prefs.SetInt(key, 1);
    // Signed in today: the sign-in does not open over the battle (its screen is shown below).
    prefs.SetInt(keys::kQianDaoNum, 3);
    prefs.SetString(keys::kQianDaoTime, "2026-01-05");
    prefs.SetInt(keys::kEverDayAward, 0);  // the card's daily gift taken today
    prefs.SetString(keys::kEverDayAwardTime, "2026-01-05");
    for (auto key : {keys::kVillageHead, keys::kBank, keys::kBellTower, keys::kFarm, keys::kResearch,
                     keys::kWarehouse, keys::kPlant})
        prefs.SetInt(key, 99);
    prefs.SetInt(keys::kAltar, 10);
    // Each table kept whole while its rows are read.
    std::ifstream partnerFile(assets / "data/partner.json");
    const nlohmann::json partners = nlohmann::json::parse(partnerFile);
    for (const auto& p : partners.at("partnerArray")) {
        nlohmann::json r = {{"isBorn", true},
                            {"friendName", p.at("partnerName")},
                            {"friendIconStr", p.at("partnerIcon")},
                            {"lvNum", 9999},
                            {"attackNum", 9.87654e300},
                            {"attackUpRate", p.at("attackUpRate")},
                            {"unlockCost", 9.87654e305},
                            {"upLevelCostRate", p.at("upLevelCostRate")},
                            {"inMisson", false}};
        prefs.SetString(keys::PartnerKey(p.at("partnerName").get<std::string>()), r.dump());
    }
    // Every timed buff running with its longest time left (the card's thirty days).
    std::ifstream shopFile(assets / "data/shop.json");
    const nlohmann::json shop = nlohmann::json::parse(shopFile);
    for (const auto& item : shop.at("shopArray")) {
        int id = item.at("id").get<int>();
        if (id < 12 || id > 16) continue;
        const std::string name = item.at("name").get<std::string>();
        prefs.SetFloat(keys::ShopTimeKey(name), 43199.0f);
        prefs.SetFloat(keys::ShopTotalTimeKey(name), 43200.0f);
    }
    std::ifstream skillFile(assets / "data/skill.json");
    const nlohmann::json skills = nlohmann::json::parse(skillFile);
    int id = 0;
    for (auto s : skills.at("skillArray")) {
        s["isUnlock"] = true;
        s["lvNum"] = 999;
        s["id"] = id;
        s["unlockCost"] = 9.87654e305;
        // Every skill cooling down: the longest countdowns.
        prefs.SetFloat(keys::SkillCoolDownKey(s.at("name").get<std::string>(), id), 35999.0f);
        prefs.SetString(keys::SkillKey(s.at("name").get<std::string>()), s.dump());
        ++id;
    }
}

bool Wide(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0xE3) return true;  // three-byte UTF-8 from U+3000: CJK, full-width forms
    return false;
}

bool Description(const std::string& path) {
    for (const char* part : {"/equipDescript", "/instruct", "upLevelPanel/dialog/nowBox/text",
                             "upLevelPanel/dialog/nextBox/text", "/DMGText", "rebirthRow/description"})
        if (path.find(part) != std::string::npos) return true;
    return false;
}

class LabelsFit : public ::testing::TestWithParam<std::tuple<Size, int>> {};

TEST_P(LabelsFit, OnEveryScreen) {
    auto [size, step] = GetParam();
    sdl::FontSet fonts;
    ASSERT_EQ(fonts.Open(sdl::FontSet::Paths{}), "");
    sdl::Offscreen target(size.w, size.h);
    ASSERT_TRUE(target.ok()) << SDL_GetError();
    const float scale = target.viewport().scale;
    int checked = 0, timers = 0;
    for (const Screen& screen : kScreens) {
        SCOPED_TRACE(screen.name);
        platform::HeadlessDriver d(platform::HeadlessDriver::Options{
            .registerTypes = [](platform::Registry& r) { app::RegisterAll(r); }});
        d.engine().screen().width = size.w;
        d.engine().screen().height = size.h;
        LateGame(d.engine().prefs(), d.engine().resources().Root());
        d.engine().prefs().SetInt(keys::kTextSizeStep, step);
        d.LoadScene("main");
        d.RunSeconds(1);
        for (const std::string& p : screen.open) {
            if (p[0] == '+')
                d.Get(p.substr(1)).SetActive(true);
            else
                EXPECT_TRUE(d.PressButton(p)) << p;
            d.RunSeconds(0.6);
        }
        sdl::SceneRenderer renderer(target.renderer(), d.engine().resources(), fonts, target.surface());
        renderer.RecordLabels(true);
        renderer.Draw(d.engine(), target.viewport());
        for (const auto& l : renderer.labels()) {
            if (l.path.empty() || l.path.find("floatText") != std::string::npos) continue;
            SCOPED_TRACE(l.path + " \"" + l.text + "\" drawn as " + ::testing::PrintToString(l.lines));
            ++checked;
            if (l.path.find("/buffs/buff") != std::string::npos) ++timers;
            EXPECT_TRUE(l.fits) << "a word cut or more lines than the box holds";
            // The ink inside the box across (a rim may spill its few pixels).
            const float slack = 2 + 3 / scale;
            EXPECT_GE(l.bounds.x, l.rect.x - slack);
            EXPECT_LE(l.bounds.x + l.bounds.w, l.rect.x + l.rect.w + slack);
            // A label that shows a number and no sentence: one line.
            bool number = l.text.find_first_of("0123456789") != std::string::npos;
            if (number && l.text.size() < 16 && !Wide(l.text)) {
                EXPECT_EQ(l.lines.size(), 1u);
            }
            // Descriptions stay readable on a small phone: about 11 pixels at 405 wide.
            if (Description(l.path)) {
                EXPECT_GE(static_cast<float>(l.px) / scale, 11.0f * 720 / 405 - 0.5f);
            }
        }
    }
    EXPECT_GT(checked, 200);
    EXPECT_GT(timers, 0) << "the buffs' countdowns were checked";
}

INSTANTIATE_TEST_SUITE_P(SizesAndTextSteps, LabelsFit,
                         ::testing::Combine(::testing::Values(Size{720, 1280}, Size{405, 720}),
                                            ::testing::Values(0, 1, 2)),
                         [](const auto& p) {
                             const Size& s = std::get<0>(p.param);
                             return std::to_string(s.w) + "x" + std::to_string(s.h) + "_text" +
                                    std::to_string(std::get<1>(p.param));
                         });

}  // namespace
