// The balance simulator: its players on the real game, its report, and what it leaves alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/config.h"
#include "app/register_all.h"
#include "app/run.h"
#include "balance/report.h"
#include "balance/simulation.h"
#include "game/switches.h"
#include "core/attribute.h"
#include "platform/prefs.h"

namespace fs = std::filesystem;

namespace {

// Each simulated run gets its game types through this callback, the same app::RegisterAll the
// application offers, so the players act on the real game and not on a stub. Play and the
// SimulateAll calls share it.
balance::SimulationSetup GameSetup() {
    balance::SimulationSetup s;
    s.registerTypes = [](platform::Registry& r) { app::RegisterAll(r); };
    return s;
}

// The plan is filled in order as player, seed, hours, while this function takes hours before seed.
// Hours may be fractional: 0.25 is fifteen minutes. The default seed of 1 is the one the report
// test looks for in its "(seed 1)" labels.
balance::RunResult Play(const std::string& player, double hours, std::uint64_t seed = 1) {
    return balance::Simulate({player, seed, hours}, GameSetup());
}

// Clears whatever an earlier run left under this name but does not create the folder; that is left
// to the code under test. A failed ASSERT leaves a test before its own cleanup, so the removal
// here matters. Tests need different names to keep apart.
fs::path TempDir(const std::string& name) {
    fs::path dir = fs::temp_directory_path() /
                   ("quillast-balance-" + name + "-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::remove_all(dir);
    return dir;
}

// Binary mode keeps the bytes as stored, which the before-and-after comparison of a profile relies
// on. A file that cannot be opened reads as an empty string, not as an error.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A small check that a text is well-formed XML: tags nest and close, attributes are quoted,
// entities are known. Enough to catch a broken SVG writer.
class XmlCheck {
  public:
    explicit XmlCheck(std::string text) : s_(std::move(text)) {}
    // One pass from left to right that returns the first fault found, or an empty string when
    // there is none. The open tags are kept as a stack. The cursor is not rewound, so each object
    // is good for a single call.
    std::string Error() {
        std::vector<std::string> open;
        while (i_ < s_.size()) {
            if (s_[i_] == '&') {
                auto end = s_.find(';', i_);
                if (end == std::string::npos) return "an entity never ends at " + std::to_string(i_);
                std::string e = s_.substr(i_, end - i_ + 1);
                // Only the five named entities pass; a numeric one such as &#39; is reported. Text
                // between tags comes through here, while attribute values are jumped over whole
                // further down.
                if (e != "&amp;" && e != "&lt;" && e != "&gt;" && e != "&quot;" && e != "&apos;") return "entity " + e;
                i_ = end + 1;
                continue;
            }
            if (s_[i_] != '<') {
                ++i_;
                continue;
            }
            ++i_;
            const bool closing = i_ < s_.size() && s_[i_] == '/';
            if (closing) ++i_;
            std::string name = Name();
            // Comments and declarations end here too, since '!' and '?' are not name characters.
            if (name.empty()) return "a tag without a name at " + std::to_string(i_);
            if (closing) {
                Spaces();
                if (i_ >= s_.size() || s_[i_] != '>') return "</" + name + " not closed";
                ++i_;
                // The closing tag must match the innermost open one: in <g><path></g> the top of
                // the stack is path, so </g> is reported.
                if (open.empty() || open.back() != name) return "</" + name + "> closes nothing open";
                open.pop_back();
                continue;
            }
            for (;;) {
                Spaces();
                if (i_ >= s_.size()) return "<" + name + " never ends";
                // Only a tag ending in a plain '>' goes on the stack; one ending in "/>" is
                // complete and must not wait for a closing tag.
                if (s_[i_] == '>') {
                    ++i_;
                    open.push_back(name);
                    break;
                }
                if (s_.compare(i_, 2, "/>") == 0) {
                    i_ += 2;
                    break;
                }
                std::string attr = Name();
                if (attr.empty()) return "a bad attribute in <" + name + ">";
                Spaces();
                if (i_ >= s_.size() || s_[i_] != '=') return "attribute " + attr + " has no value";
                ++i_;
                Spaces();
                if (i_ >= s_.size() || s_[i_] != '"') return "attribute " + attr + " is not quoted";
                auto end = s_.find('"', i_ + 1);
                // A '<' before the next quote means the value's own closing quote was missing and
                // the search ran on into a later tag. The npos test comes first so that the length
                // is valid.
                if (end == std::string::npos || s_.substr(i_, end - i_).find('<') != std::string::npos)
                    return "attribute " + attr + " never ends";
                i_ = end + 1;
            }
        }
        return open.empty() ? "" : "<" + open.back() + "> is never closed";
    }

  private:
    // Returns an empty string without moving when no name starts here, which the caller treats as
    // a fault. The cast is needed because isalnum is undefined for negative char values, such as
    // the bytes of non-ASCII text.
    std::string Name() {
        std::size_t start = i_;
        while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '-' ||
                                  s_[i_] == ':' || s_[i_] == '_'))
            ++i_;
        return s_.substr(start, i_ - start);
    }
    void Spaces() {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
    }
    std::string s_;
    // Shared by Error, Name and Spaces, which only move it forward; each read of s_ at this
    // position is preceded by a bounds check.
    std::size_t i_ = 0;
};

std::vector<std::string> SvgsOf(const std::string& html) {
    std::vector<std::string> out;
    for (std::size_t at = html.find("<svg"); at != std::string::npos; at = html.find("<svg", at + 1)) {
        auto end = html.find("</svg>", at);
        if (end == std::string::npos) break;
        // The 6 is the length of "</svg>", so the closing tag is kept: for "<svg></svg>" at 0 the
        // end is found at 5 and 11 characters are copied.
        out.push_back(html.substr(at, end + 6 - at));
    }
    return out;
}

// Splits on bare commas with no quoting. An empty cell in the middle counts, but one after a final
// comma does not: "a,,b" gives three cells and "a,b," two.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream s(line);
    for (std::string cell; std::getline(s, cell, ',');) cells.push_back(cell);
    return cells;
}

}  // namespace

TEST(BalanceSimulator, TheSmartPlayerGetsFurtherThanTheHeroOnlyPlayer) {
    // Both runs use the same seed and length, so the player is the only difference between them.
    const balance::RunSummary hero = balance::Summarise(Play("hero", 0.25));
    const balance::RunSummary smart = balance::Summarise(Play("smart", 0.25));
    EXPECT_GT(smart.highestStage, hero.highestStage);
    EXPECT_GT(hero.highestStage, 5);  // the hero player does play
}

TEST(BalanceSimulator, TheSmartPlayerUsesMoreThanTheHero) {
    const balance::RunResult smart = Play("smart", 0.25);
    std::set<std::string> kinds;
    for (const balance::Purchase& p : smart.purchases) kinds.insert(p.kind);
    EXPECT_TRUE(kinds.count("hero"));
    EXPECT_TRUE(kinds.count("partner"));
    // Has to stop the test here, because back() on an empty vector is undefined.
    ASSERT_FALSE(smart.rows.empty());
    EXPECT_GT(smart.rows.back().partners, 0);
    EXPECT_GT(smart.rows.back().partnerDps, 0);
}

TEST(BalanceSimulator, TheSameSeedGivesTheSameRunInOneProcessOrSeveral) {
    const std::vector<balance::RunPlan> plans = {{"smart", 3, 0.1}, {"hero", 3, 0.1}};
    const auto alone = balance::SimulateAll(plans, GameSetup(), 1, nullptr);
    // Same plans as before, with only the third argument changed from 1 to 2. Results must come
    // back in plan order, as the loop pairs them by index.
    const auto sideBySide = balance::SimulateAll(plans, GameSetup(), 2, nullptr);
    ASSERT_EQ(alone.size(), 2u);
    ASSERT_EQ(sideBySide.size(), 2u);
    for (std::size_t i = 0; i < plans.size(); ++i) {
        EXPECT_EQ(alone[i].player, plans[i].player);
        EXPECT_EQ(alone[i].rows.size(), 6u);  // a row a minute
        EXPECT_EQ(balance::RunToJson(alone[i]), balance::RunToJson(sideBySide[i])) << plans[i].player;
    }
    // A direct Simulate call with the first plan's values must also agree with what SimulateAll
    // gave.
    EXPECT_EQ(balance::RunToJson(Play("smart", 0.1, 3)), balance::RunToJson(alone[0]));
}

TEST(BalanceSimulator, AnUnknownPlayerStopsTheRunNamingThePlayers) {
    EXPECT_THROW(Play("lazy", 0.01), std::runtime_error);
    app::Options o;
    o.mode = app::Mode::Simulate;
    o.players = {"lazy"};
    std::ostringstream out, err;
    EXPECT_EQ(app::RunBalance(o, out, err, nullptr), 1);
    // This name was not asked for, so finding it shows that the message lists the accepted players
    // and does not merely repeat the bad one.
    EXPECT_NE(err.str().find("smart-no-rebirth"), std::string::npos) << err.str();
}

TEST(BalanceReport, TheFilesParseAndRunsWrittenLaterJoinThePlots) {
    const fs::path dir = TempDir("report");
    const balance::RunResult hero = Play("hero", 0.1);
    const balance::RunResult smart = Play("smart", 0.1);
    ASSERT_EQ(balance::WriteReport(dir, {hero}), "");
    // Only the smart run is passed, so the hero run has to be picked up from what the first call
    // left in the folder.
    ASSERT_EQ(balance::WriteReport(dir, {smart}), "");  // a second player, into the same folder

    const auto summary = nlohmann::json::parse(ReadAll(dir / "summary.json"));
    ASSERT_EQ(summary.at("runs").size(), 2u);
    std::set<std::string> players;
    for (const auto& r : summary.at("runs")) {
        players.insert(r.at("player").get<std::string>());
        // at() throws on an absent key, so the field must be present and hold null.
        EXPECT_TRUE(r.at("stageAt1h").is_null());  // a six-minute run has no stage at one hour
        EXPECT_GE(r.at("highestStage").get<int>(), 1);
        EXPECT_TRUE(r.at("longestWait").contains("minutes"));
    }
    EXPECT_EQ(players, (std::set<std::string>{"hero", "smart"}));

    std::istringstream csv(ReadAll(dir / "series.csv"));
    std::string line;
    ASSERT_TRUE(std::getline(csv, line));
    EXPECT_EQ(line, balance::SeriesHeader());
    const std::size_t columns = Split(line).size();
    std::size_t rows = 0;
    while (std::getline(csv, line)) {
        EXPECT_EQ(Split(line).size(), columns) << line;
        ++rows;
    }
    EXPECT_EQ(rows, hero.rows.size() + smart.rows.size());

    const std::string html = ReadAll(dir / "index.html");
    EXPECT_EQ(html.find("http://", html.find("<body")), html.find("http://www.w3.org/2000/svg"))
        << "the page loads nothing from the network";
    const auto svgs = SvgsOf(html);
    EXPECT_GE(svgs.size(), 6u);
    for (const std::string& svg : svgs) EXPECT_EQ(XmlCheck(svg).Error(), "") << svg.substr(0, 200);
    EXPECT_NE(html.find("smart (seed 1)"), std::string::npos);
    EXPECT_NE(html.find("hero (seed 1)"), std::string::npos);
    fs::remove_all(dir);
}

TEST(BalanceReport, TheSummaryFindsTheLongestWaitAndTheStagesAtItsHours) {
    balance::RunResult r;
    r.player = "hero";
    r.hours = 1;
    // Minutes 1 to 7. Stage 2 is reached at minute 3 and stage 3 at minute 7, which makes the wait
    // of 4 minutes from stage 2 expected below.
    const int highest[] = {1, 1, 2, 2, 2, 2, 3};
    for (int m = 0; m < 7; ++m) {
        balance::MinuteRow row;
        row.minute = m + 1;
        row.stage = row.highestStage = highest[m];
        r.rows.push_back(row);
    }
    for (int m = 8; m <= 60; ++m) {
        balance::MinuteRow row;
        row.minute = m;
        // Integer division raises the stage every four minutes: 5 at minutes 8 to 11, 6 at 12, and
        // 18 at 60, the value expected at one hour. These waits also last 4 minutes, so the test
        // requires the earliest of equal waits to be reported.
        row.stage = row.highestStage = 3 + m / 4;
        r.rows.push_back(row);
    }
    r.rebirthMinutes = {30, 45};
    const balance::RunSummary s = balance::Summarise(r);
    EXPECT_EQ(s.longestWaitFrom, 2);
    EXPECT_DOUBLE_EQ(s.longestWaitMinutes, 4);
    ASSERT_TRUE(s.stageAt1h);
    EXPECT_EQ(*s.stageAt1h, 18);
    EXPECT_FALSE(s.stageAt4h);
    ASSERT_TRUE(s.firstRebirthMinutes);
    EXPECT_DOUBLE_EQ(*s.firstRebirthMinutes, 30);
    EXPECT_EQ(s.rebirths, 2);
}

TEST(BalanceSimulator, APlayersProfileIsLeftAsItWas) {
    const fs::path dir = TempDir("profile");
    {
        // The inner scope destroys this store before the first snapshot, so it is no longer open
        // when the files are read or when the simulator runs.
        platform::Prefs prefs(dir);
        prefs.SetString("goldNum", "12345");
        prefs.SetInt("levelNum", 42);
    }
    // Takes name and content of the files whose names start with "prefs"; others in the folder are
    // ignored. Sorting is needed because directory_iterator promises no order.
    auto snapshot = [&] {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("prefs", 0) == 0)
                files.emplace_back(e.path().filename().string(), ReadAll(e.path()));
        std::sort(files.begin(), files.end());
        return files;
    };
    const auto before = snapshot();
    // Without this, two empty snapshots would compare equal and prove nothing.
    ASSERT_FALSE(before.empty());

    app::Options o;
    o.mode = app::Mode::Simulate;
    o.players = {"smart"};
    o.hours = 0.02;
    o.hoursGiven = true;
    // The run is pointed straight at the profile, so leaving it unchanged is a real test. The 0.02
    // hours are 72 seconds of play.
    o.dataDir = dir;
    o.dataDirGiven = true;
    std::ostringstream out, err;
    ASSERT_EQ(app::RunBalance(o, out, err, nullptr), 0) << err.str();
    EXPECT_NE(out.str().find("smart seed 1"), std::string::npos) << out.str();

    // Compared before the store is opened again, so that nothing the reopening does to the files
    // can affect the result.
    EXPECT_EQ(snapshot(), before);
    platform::Prefs prefs(dir);
    EXPECT_EQ(prefs.GetString("goldNum"), "12345");
    EXPECT_EQ(prefs.GetInt("levelNum", 0), 42);
    fs::remove_all(dir);
}
