// The battle screen in mid-game: every partner unlocked, every skill, shop buffs running, the
// owned-item badges, both gifts and an offer. No control may hide a partner or the fruit, and no
// two controls may cover each other, with the offers drawer shut or slid out, in a boss fight and
// after the boss escaped.

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "companions_scene.h"
#include "game/signals.h"
#include "platform/components.h"
#include "platform/input.h"
#include "platform/layout.h"

namespace {

// Positive-area overlap: rects that only share an edge do not cover each other.
bool Overlap(const platform::CanvasRect& a, const platform::CanvasRect& b) {
    return std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x) > 0.5f &&
           std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y) > 0.5f;
}

std::string Show(const platform::CanvasRect& r) {
    std::ostringstream s;
    s << "(" << r.x << ", " << r.y << ")-(" << r.x + r.w << ", " << r.y + r.h << ")";
    return s.str();
}

}  // namespace

class BattleLayout : public CompanionsScene {
  protected:
    // A drawn or pressable piece of a control and where it lies.
    struct Piece {
        std::string path;
        platform::CanvasRect rect;
    };
    struct Control {
        std::string path;
        std::vector<Piece> pieces;  // its own rect and its shown labels, icons, badges
    };

    // Each entry is one control of the battle screen; hidden ones are left out when read.
    static std::vector<std::string> ControlPaths() {
        std::vector<std::string> paths = {"Canvas/topBar",
                                          "Canvas/levelStrip",
                                          "Canvas/GameRange/rangeButton",
                                          "Canvas/gameSet/settingsButton",
                                          "Canvas/namePlate",
                                          "Canvas/hpFrame",
                                          "Canvas/fruitCounter",
                                          "Canvas/bossPanel",
                                          "Canvas/dpsPanel",
                                          "Canvas/dragToggle",
                                          "Canvas/tavernButton",
                                          "Canvas/smithyButton",
                                          "Canvas/rebirth",
                                          "Canvas/tabBar",
                                          "Canvas/shop/freeGiftButton",
                                          "Canvas/shop/newHandButton",
                                          "Canvas/shop/offers/limiteButtonPanel/limiteControlButton"};
        for (int i = 0; i < 5; ++i) paths.push_back(SkillButtonPath(i));
        for (int i = 0; i < 6; ++i) paths.push_back("Canvas/shop/buffs/buff" + std::to_string(i));
        for (int i = 0; i < 5; ++i) paths.push_back("Canvas/shop/equipments/equip" + std::to_string(i));
        for (int id = 17; id <= 20; ++id)
            paths.push_back("Canvas/shop/offers/limiteButtonPanel/offer" + std::to_string(id));
        return paths;
    }

    void CollectPieces(const platform::Node& n, std::vector<Piece>& out) {
        if (!n.activeInHierarchy() || !n.hasRect()) return;
        if (n.Has<platform::Image>() || n.Has<platform::Text>() || n.Has<platform::Button>() ||
            n.Has<platform::Toggle>())
            out.push_back({n.Path(), platform::ComputeCanvasRect(n)});
        for (const platform::Node* c : n.children()) CollectPieces(*c, out);
    }

    std::vector<Control> ShownControls() {
        std::vector<Control> out;
        for (const auto& path : ControlPaths()) {
            const platform::Node& n = driver->Get(path);
            if (!n.activeInHierarchy()) continue;
            Control c{path, {}};
            CollectPieces(n, c.pieces);
            out.push_back(std::move(c));
        }
        // The drawer's rail, without the tab and offers it carries (they are controls of their own).
        const platform::Node& rail = driver->Get("Canvas/shop/offers/limiteButtonPanel");
        const platform::CanvasRect r = platform::ComputeCanvasRect(rail);
        if (rail.activeInHierarchy() && r.x + r.w > 0.5f) out.push_back({rail.Path(), {{rail.Path(), r}}});
        return out;
    }

    // World things the interface must leave in sight: unlocked partners and the fruit.
    std::vector<Piece> WorldInSight() {
        std::vector<Piece> out;
        for (int i = 0; i < 20; ++i) {
            if (!Partner(i).isBorn) continue;
            const std::string body = "Companions/friend" + std::to_string(i) + "/body";
            out.push_back({body, platform::ComputeCanvasRect(driver->Get(body))});
        }
        for (platform::Node* f : gm->fruitIns)
            if (f->activeInHierarchy()) out.push_back({f->Path(), platform::ComputeCanvasRect(*f)});
        return out;
    }

    static bool Within(const std::string& path, const std::string& ancestor) {
        return path.rfind(ancestor + "/", 0) == 0;
    }

    void ExpectControlsApart(const std::vector<Control>& controls) {
        for (std::size_t a = 0; a < controls.size(); ++a) {
            for (std::size_t b = a + 1; b < controls.size(); ++b) {
                // The drawer's rail carries its offers and tab.
                if (Within(controls[a].path, controls[b].path) || Within(controls[b].path, controls[a].path))
                    continue;
                for (const Piece& p : controls[a].pieces)
                    for (const Piece& q : controls[b].pieces)
                        EXPECT_FALSE(Overlap(p.rect, q.rect))
                            << p.path << " " << Show(p.rect) << " covers " << q.path << " " << Show(q.rect);
            }
        }
    }

    // A press at the middle of each button reaches that control, not something laid over it.
    void ExpectButtonsReachable(const std::vector<Control>& controls) {
        for (const Control& c : controls) {
            const platform::Node& n = driver->Get(c.path);
            if (!n.Has<platform::Button>() && !n.Has<platform::Toggle>()) continue;
            const platform::Node* hit =
                driver->engine().input().HitTestInterface(platform::ComputeCanvasRect(n).center());
            ASSERT_NE(hit, nullptr) << c.path;
            EXPECT_TRUE(hit == &n || Within(hit->Path(), c.path)) << c.path << " is under " << hit->Path();
        }
    }

    // Over two seconds, so partners are seen mid-swing and mid-breath too.
    void ExpectWorldInSight(const std::vector<Control>& controls) {
        int covered = 0;
        for (int frame = 0; frame < 120 && covered < 10; ++frame) {
            driver->RunFrames(1);
            for (const Piece& w : WorldInSight())
                for (const Control& c : controls)
                    for (const Piece& p : c.pieces)
                        if (Overlap(w.rect, p.rect)) {
                            ++covered;
                            ADD_FAILURE() << p.path << " " << Show(p.rect) << " covers " << w.path << " "
                                          << Show(w.rect) << " at frame " << frame;
                        }
        }
    }

    void UnlockAllInPanel(const char* tab, int rows, std::string (*rowPath)(int)) {
        OpenPanel(tab);
        platform::Node& content = *driver->Get(rowPath(0)).parent();
        for (int i = 0; i < rows; ++i) {
            // Scroll the row to the top of the list, as the player would, and press its button.
            content.rect().anchoredPosition.y = 140.0f * static_cast<float>(i);
            driver->RunFrames(1);
            ASSERT_TRUE(driver->PressButton(rowPath(i) + "/unlockButton")) << rowPath(i);
        }
        content.rect().anchoredPosition.y = 0;
    }

    void LoadMidGame() {
        MakeDriver();
        auto& p = prefs();
        p.SetInt(keys::kTeacherOver, 1);
        p.SetInt(keys::kTeacherOver3, 1);
        p.SetString(keys::kGoldNum, "1E+30");
        p.SetInt(keys::kLevelNum, 60);
        for (const char* item : {"Reaper Blade", "Reaper Dagger", "Reaper Pin"})
            p.SetInt(keys::ShopCountKey(item), 1);
        for (const char* buff : {"Gold Rush", "Quick March"}) {
            p.SetFloat(keys::ShopTimeKey(buff), 600);
            p.SetFloat(keys::ShopTotalTimeKey(buff), 600);
        }
        Load();
        gm->fruitHp = 1e300;  // the fruit stays put while partners swing at it
        UnlockAllInPanel("partnerTab", 20, &RowPath);
        ASSERT_TRUE(driver->PressButton("Canvas/partnerPanel/closeButton"));
        UnlockAllInPanel("skillTab", 5, &SkillRowPath);
        ASSERT_TRUE(driver->PressButton("Canvas/skillPanel/closeButton"));
        game::signals().offerRequested.Emit(17);  // the first offer opens its panel once
        ASSERT_TRUE(driver->PressButton("Canvas/shop/panels/limiteAward/box/closeButton"));
        driver->RunSeconds(1);
    }
};

TEST_F(BattleLayout, MidGameControlsLeavePartnersAndFruitInSightAndKeepApart) {
    LoadMidGame();
    for (const char* shown :
         {"Canvas/skillBar/skill4", "Canvas/shop/buffs/buff1", "Canvas/shop/buffs/buff3",
          "Canvas/shop/equipments/equip2", "Canvas/shop/equipments/equip4", "Canvas/shop/freeGiftButton",
          "Canvas/shop/newHandButton", "Canvas/shop/offers/limiteButtonPanel/limiteControlButton",
          "Canvas/rebirth/mask"})
        ASSERT_TRUE(driver->IsActive(shown)) << shown;
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(Partner(i).isBorn) << i;

    auto expectLayout = [&](const char* state) {
        SCOPED_TRACE(state);
        const std::vector<Control> controls = ShownControls();
        ExpectControlsApart(controls);
        ExpectButtonsReachable(controls);
        ExpectWorldInSight(controls);
    };
    expectLayout("offers shut");

    const char* tab = "Canvas/shop/offers/limiteButtonPanel/limiteControlButton";
    ASSERT_TRUE(driver->PressButton(tab));
    driver->RunSeconds(1);
    ASSERT_GT(platform::ComputeCanvasRect(driver->Get("Canvas/shop/offers/limiteButtonPanel/offer17")).x, 0);
    expectLayout("offers slid out");
    ASSERT_TRUE(driver->PressButton(tab));
    driver->RunSeconds(1);

    // The boss's timer takes the counter's place, and once it escapes the challenge button shows.
    gm->killFruitNum = 9;
    gm->GameInforControl(gm->fruitHp * 2 + 1, false);
    ASSERT_TRUE(driver->RunUntil([&] { return gm->bossState == 1 && !gm->isChange; }, 3));
    ASSERT_TRUE(driver->IsActive("Canvas/bossPanel/giveUpButton"));
    gm->fruitHp = 1e300;  // the partners cannot beat it in time
    expectLayout("boss fight");
    ASSERT_TRUE(driver->RunUntil([&] { return gm->bossState == 2; }, 35));
    driver->RunSeconds(0.5);
    ASSERT_TRUE(driver->IsActive("Canvas/bossPanel/challengeButton/escapedHint"));
    // The lost boss raises an offer whose panel opens the first time.
    if (driver->IsActive("Canvas/shop/panels/limiteAward")) {
        ASSERT_TRUE(driver->PressButton("Canvas/shop/panels/limiteAward/box/closeButton"));
    }
    expectLayout("boss escaped");
}
