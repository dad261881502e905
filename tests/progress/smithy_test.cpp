// The smithy: its level with gold, equipment levels with ore, the bonus rule and the stat keys.

#include "core/number_text.h"
#include "progress_scene.h"

namespace {

// Scene path of one part of equipment piece k; k counts from 0, as in the slot keys and the saved
// list.
std::string Piece(int k, const char* child) {
    return "Canvas/smithyPanel/dialog/equip" + std::to_string(k) + "/" + child;
}

// Sets just the two fields the bonus cases vary.
OrvaneData::Smithy Row(int calculateType, float bonusValue) {
    OrvaneData::Smithy r;
    r.calculateType = calculateType;
    r.bonusValue = bonusValue;
    return r;
}

}  // namespace

TEST(SmithyBonus, RoundsToTwoPlacesWithHalvesToEven) {
    struct Case {
        int type;
        float value;
        int level;
        double bonus;
    };
    // In these rows types 0 and 1 give value times level, and type 2 gives value to the power of
    // level: 1.15 at level 2 is 1.3225, kept as 1.32. 0.125 and 0.375 are exact in binary, so they
    // are true ties: 12.5 hundredths go down to 12 and 37.5 go up to 38.
    for (const Case& c : {Case{2, 1.15f, 2, 1.32}, Case{1, 0.5f, 3, 1.5}, Case{1, 0.125f, 1, 0.12},
                          Case{1, 0.375f, 1, 0.38}, Case{2, 1.1f, 0, 1}, Case{2, 1.1f, 1, 1.1},
                          Case{2, 1.1f, 2, 1.21}, Case{0, 5, 0, 0}, Case{0, 5, 1, 5}, Case{0, 5, 2, 10}}) {
        EXPECT_EQ(SmithyControl::CaculateTypeCount(Row(c.type, c.value), c.level), c.bonus)
            << "type " << c.type << " value " << c.value << " level " << c.level;
    }
}

TEST(SmithyTable, ARowThatWouldBreakAPieceStopsTheLoad) {
    const std::string good =
        R"({"id":0,"upgradeCost":5,"name":"A","iconStr":"","instruction":"x{0}","bonusType":1,"bonusValue":1.1,"calculateType":2,"maxLevel":5,"cost":20,"costRate":1.15})";
    // Thirteen good rows take indexes 0 to 12, so the row passed in is row 13, the number the
    // error text must name.
    auto table = [&](const std::string& row13) {
        std::string rows;
        for (int i = 0; i < 13; ++i) rows += good + ",";
        return R"({"smithyArray":[)" + rows + row13 + "]}";
    };
    // The unaltered table has to load, or the refusals below could come from something other than
    // the changed field.
    EXPECT_NO_THROW(OrvaneData::ParseTable<OrvaneData::SmithyManager>(table(good), "smithy.json"));
    auto broken = [&](const std::string& from, const std::string& to) {
        std::string row = good;
        // The text to replace must occur in the good row exactly as spelled; otherwise find
        // returns npos and replace throws std::out_of_range, which is not the error under test.
        row.replace(row.find(from), from.size(), to);
        return table(row);
    };
    for (auto [from, to] :
         {std::pair{R"("costRate":1.15)", R"("costRate":0)"}, std::pair{R"("maxLevel":5)", R"("maxLevel":0)"},
          std::pair{R"("bonusValue":1.1)", R"("bonusValue":0)"}, std::pair{R"("cost":20)", R"("cost":-1)"}}) {
        try {
            OrvaneData::ParseTable<OrvaneData::SmithyManager>(broken(from, to), "smithy.json");
            ADD_FAILURE() << "accepted " << to;
        } catch (const OrvaneData::DataTableError& e) {
            EXPECT_NE(std::string(e.what()).find("row 13"), std::string::npos) << e.what();
        }
    }
}

class SmithyScene : public ProgressScene {
  protected:
    // Store values the scene should start from must be set before this call, because it loads the
    // scene. A failed ASSERT here leaves only this helper, and the test body carries on.
    void Open() {
        LoadAll();
        Press("Canvas/smithyButton");
        ASSERT_TRUE(Shown("Canvas/smithyPanel"));
    }
};

TEST_F(SmithyScene, TheFirstLevelUnlocksPieceZeroAndWritesOnlyItsKey) {
    MakeOnDisk();
    // Exactly the price of the first smithy level, so the purchase must leave 0.
    prefs().SetString(keys::kResourceNum, "5");
    Open();
    EXPECT_EQ(Label("Canvas/smithyPanel/dialog/level"), "0");
    EXPECT_EQ(Label("Canvas/smithyPanel/dialog/upButton/price"), "5");
    EXPECT_TRUE(Shown(Piece(0, "mask")));
    Press("Canvas/smithyPanel/dialog/upButton");
    EXPECT_EQ(prefs().GetString(keys::kResourceNum), "0");
    EXPECT_EQ(prefs().GetInt(keys::kSmithyLevelNum), 1);
    EXPECT_FALSE(Shown(Piece(0, "mask")));
    EXPECT_EQ(Label(Piece(0, "equiplevel").c_str()), "LV.1");
    EXPECT_EQ(Label(Piece(0, "equipDescript").c_str()), "Warrior attack x1.1");
    EXPECT_EQ(prefs().GetString(keys::kAttribute1_2), "1.1");
    EXPECT_DOUBLE_EQ(Attribute::attribute1, 1.1);
    // The locked pieces leave their keys alone: no zero factor on prices, fruits or missions.
    for (std::size_t k = 1; k < SmithyControl::kSlotKeys.size(); ++k)
        EXPECT_FALSE(prefs().HasKey(SmithyControl::kSlotKeys[k])) << SmithyControl::kSlotKeys[k];
    EXPECT_FLOAT_EQ(Attribute::attribute4, 1);
    EXPECT_FLOAT_EQ(Attribute::attribute14, 1);
    EXPECT_NE(prefs().GetString(keys::kEquiptArray).find(R"({"name":"Iron Sword","lv":1,"bonusValue":1.1,)"),
              std::string::npos);

    // Ore raises it further; the locked piece's button does nothing.
    game::Wallet::Set(game::Currency::Ore, 100);
    Press(Piece(0, "upButton"));
    EXPECT_EQ(Label(Piece(0, "equiplevel").c_str()), "LV.2");
    // The rate is a float widened to double, about 1.14999998, so the charge is slightly under
    // 14.95. Writing 1.15 as a double here would miss by more than EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(game::Wallet::Balance(game::Currency::Ore), 100 - 13 * static_cast<double>(1.15f));
    EXPECT_EQ(prefs().GetString(keys::kAttribute1_2), "1.21");
    const std::string before = prefs().GetString(keys::kEquiptArray);
    // Called directly, past the screen's button, so the refusal has to come from the method
    // itself. Comparing the whole saved list shows that no piece changed.
    smithy->equipmentUpLevel(3);
    EXPECT_EQ(prefs().GetString(keys::kEquiptArray), before);
    EXPECT_FALSE(prefs().HasKey(keys::kAttribute8));
}

TEST_F(SmithyScene, APieceAtItsTopShowsMaxAndChargesNothing) {
    MakeOnDisk();
    prefs().SetInt(keys::kSmithyLevelNum, 2);
    prefs().SetString(keys::kResourceNum, "0");
    // Piece 0 at its top level (50), piece 1 one below it; the others as a shorter save left them.
    prefs().SetString(
        keys::kEquiptArray,
        R"({"smithyList":[{"name":"Iron Sword","lv":50,"bonusValue":117.39,"equipDescript":"x","needGold":1e9},)"
        R"({"name":"Partner Banner","lv":49,"bonusValue":106.72,"equipDescript":"y","needGold":20}]})");
    std::vector<game::Currency> shorts;
    Open();
    // Connected after the screen is open, so the list holds only the notices raised by the calls
    // below.
    game::signals().purchaseShort.Connect([&](game::Currency c) { shorts.push_back(c); });
    // MAX from the moment the screen opens, with no price for a level that does not exist.
    EXPECT_TRUE(Shown(Piece(0, "maxlevel")));
    EXPECT_FALSE(Shown(Piece(0, "upButton")));
    EXPECT_FALSE(Shown(Piece(1, "maxlevel")));
    EXPECT_TRUE(Shown(Piece(1, "upButton")));
    // Asked anyway with too little ore, the ore notice still comes first and nothing changes.
    smithy->equipmentUpLevel(0);
    EXPECT_EQ(shorts, std::vector<game::Currency>{game::Currency::Ore});
    EXPECT_EQ(prefs().GetString(keys::kAttribute1_2), "117.39");  // rewritten unchanged
    // Twice the saved price of 1e9, so lack of ore can no longer be what stops the upgrade; only
    // the top level can.
    game::Wallet::Set(game::Currency::Ore, 2e9);
    smithy->equipmentUpLevel(0);
    EXPECT_TRUE(Shown(Piece(0, "maxlevel")));
    EXPECT_EQ(game::Wallet::Balance(game::Currency::Ore), 2e9);
    EXPECT_EQ(Label(Piece(0, "equiplevel").c_str()), "LV.50");

    // The level that reaches the top shows MAX at once.
    Press(Piece(1, "upButton"));
    EXPECT_EQ(Label(Piece(1, "equiplevel").c_str()), "LV.50");
    EXPECT_TRUE(Shown(Piece(1, "maxlevel")));
    EXPECT_FALSE(Shown(Piece(1, "upButton")));
    // Closed and opened again, both stay at MAX.
    Press("Canvas/smithyPanel/dialog/closeButton");
    Press("Canvas/smithyButton");
    EXPECT_TRUE(Shown(Piece(0, "maxlevel")));
    EXPECT_TRUE(Shown(Piece(1, "maxlevel")));

    // The short save was padded: piece 2 unlocks with the next smithy level.
    prefs().SetString(keys::kResourceNum, "20");
    // Takes the smithy from level 2 to 3. Piece 0 opened at level 1, and piece 2 opens at level 3,
    // although the saved list held entries for pieces 0 and 1 only.
    Press("Canvas/smithyPanel/dialog/upButton");
    EXPECT_EQ(Label(Piece(2, "equiplevel").c_str()), "LV.1");
    EXPECT_FALSE(Shown(Piece(2, "maxlevel")));
    EXPECT_TRUE(Shown(Piece(2, "upButton")));
}

TEST_F(SmithyScene, CostTimeAndHitPointFactorsHaveAFloor) {
    MakeOnDisk();
    // All three saved factors lie below the floor, one of them at zero, and each must read back as
    // 0.05. Without a floor, the zero would wipe out whatever it multiplies.
    prefs().SetString(keys::kAttribute4, "0.001");
    prefs().SetString(keys::kAttribute14, "0");
    prefs().SetString(keys::kAttribute19, "0.01");
    LoadAll();
    // Reads the stored keys into the static attribute fields, which are what the checks look at;
    // the stored texts themselves are not checked.
    Attribute::AttributeRead();
    EXPECT_FLOAT_EQ(Attribute::attribute4, 0.05f);
    EXPECT_FLOAT_EQ(Attribute::attribute14, 0.05f);
    EXPECT_FLOAT_EQ(Attribute::attribute19, 0.05f);
}
