/*
 * Checks how text, JSON, sprites and sounds are found by path, loaded and cached, using real files
 * on disk. The fixture makes a fresh temporary folder per test, fills an assets root inside it and
 * deletes the whole folder afterwards; a test then builds its own Resources over that root, so no
 * cache carries over. Log output to stderr is switched off meanwhile, and tests that care about
 * messages read them through a LogCapture. The last test skips the fixture and needs the project's
 * real assets folder on disk.
 */
#include "platform/resources.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/log.h"

namespace fs = std::filesystem;
using platform::Resources;

namespace {

class ResourcesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the template must be a writable
        // string and base_ can be taken from it only after the call.
        std::string tmpl = (fs::temp_directory_path() / "quillast-res-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        base_ = tmpl;
        root_ = base_ / "assets";
        Write("Unit.json", R"({"units": ["K", "M", "B"]})");
        Write("notes.txt", "plain text");
        Write("bom.json", "\xEF\xBB\xBF{\"a\": 1}");
        Write("bad.json", "{\"a\": 1,\n \"b\": }");
        Write("tables/Partner.json", R"([{"name": "伙伴"}])");
        Write("sprites/伙伴头像/3.svg", "<svg/>");
        Write("sprites/icons/coin.png", "png");
        Write("sprites/icons/both.svg", "<svg/>");
        Write("sprites/icons/both.png", "png");
        Write("sounds/hit.wav", "wav");
        Write("sounds/music/main.ogg", "ogg");
        // Outside the assets root: must stay out of reach.
        std::ofstream(base_ / "secret.json") << R"({"secret": true})";
        std::ofstream(base_ / "secret.svg") << "<svg/>";
        platform::SetLogToStderr(false);
    }
    void TearDown() override {
        platform::SetLogToStderr(true);
        fs::remove_all(base_);
    }

    // Creates missing parent folders and replaces an existing file. Binary mode keeps the bytes as
    // given, and the temporary stream closes at the end of its statement, so the content is on
    // disk on return.
    void Write(const std::string& rel, std::string_view text) {
        fs::path p = root_ / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }

    fs::path base_;
    fs::path root_;
};

TEST_F(ResourcesTest, TextByPathWithoutExtension) {
    Resources r(root_);
    EXPECT_EQ(r.LoadText("notes"), "plain text");
    EXPECT_EQ(r.LoadText("Unit"), R"({"units": ["K", "M", "B"]})");
    EXPECT_EQ(r.LoadText("bom"), "{\"a\": 1}");
    EXPECT_EQ(r.LoadText("missing"), std::nullopt);
    EXPECT_EQ(r.LoadText(""), std::nullopt);
}

TEST_F(ResourcesTest, JsonMissingIsQuietMalformedIsReportedWithTheFile) {
    Resources r(root_);
    platform::LogCapture log;
    auto unit = r.LoadJson("Unit");
    ASSERT_TRUE(unit);
    EXPECT_EQ((*unit)["units"][2], "B");
    EXPECT_EQ((*r.LoadJson("tables/Partner"))[0]["name"], "伙伴");
    EXPECT_EQ((*r.LoadJson("bom"))["a"], 1);

    EXPECT_EQ(r.LoadJson("tables/Missing"), std::nullopt);
    // The capture has been open since before the first load, so zero lines covers the three good
    // loads as well as the missing file.
    EXPECT_EQ(log.Count(), 0u);

    std::string error;
    EXPECT_EQ(r.LoadJson("bad", &error), std::nullopt);
    EXPECT_NE(error.find((root_ / "bad.json").string()), std::string::npos) << error;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_TRUE(log.Contains((root_ / "bad.json").string()));
}

TEST_F(ResourcesTest, RequireJsonNamesTheFileItCouldNotUse) {
    Resources r(root_);
    EXPECT_EQ(r.RequireJson("Unit")["units"].size(), 3u);
    // "bad" exists but does not parse, while "scenes/main" has no file; both have to end in a
    // ResourceError that contains the path asked for.
    for (const char* path : {"bad", "scenes/main"}) {
        SCOPED_TRACE(path);
        try {
            r.RequireJson(path);
            FAIL() << "no error";
        } catch (const platform::ResourceError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}

TEST_F(ResourcesTest, SpritesAndSoundsByPath) {
    Resources r(root_);
    struct Case {
        const char* path;
        std::optional<std::string> sprite;  // relative to the root
    } cases[] = {
        {"伙伴头像/3", "sprites/伙伴头像/3.svg"},
        {"icons/coin", "sprites/icons/coin.png"},
        {"icons/both", "sprites/icons/both.svg"},  // the vector picture wins
        {"伙伴头像/21", std::nullopt},
        {"icons", std::nullopt},  // a folder is no sprite
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto found = r.SpritePath(c.path);
        if (c.sprite) {
            ASSERT_TRUE(found);
            EXPECT_EQ(*found, root_ / *c.sprite);
        } else {
            EXPECT_FALSE(found);
            EXPECT_FALSE(r.HasSprite(c.path));
        }
    }
    EXPECT_EQ(r.SoundPath("hit"), root_ / "sounds/hit.wav");
    EXPECT_EQ(r.SoundPath("music/main"), root_ / "sounds/music/main.ogg");
    EXPECT_EQ(r.SoundPath("miss"), std::nullopt);
}

// Three rounds of two failing lookups make six misses, yet one line is expected; SpritePath and
// HasSprite share the record of what was reported.
TEST_F(ResourcesTest, MissingSpriteIsNamedOnceInTheLog) {
    Resources r(root_);
    platform::LogCapture log;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(r.SpritePath("伙伴头像/21"));
        EXPECT_FALSE(r.HasSprite("伙伴头像/21"));
        EXPECT_TRUE(r.SpritePath("伙伴头像/3"));
    }
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_NE(log.Lines()[0].find((root_ / "sprites/伙伴头像/21").string()), std::string::npos)
        << log.Lines()[0];
}

TEST_F(ResourcesTest, PathsCannotLeaveTheAssetsRoot) {
    Resources r(root_);
    for (const char* path : {"../secret", "sprites/../../secret", "/etc/passwd", "a\\..\\..\\secret"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(r.LoadText(path), std::nullopt);
        EXPECT_EQ(r.LoadJson(path), std::nullopt);
        EXPECT_FALSE(r.SpritePath(path));
    }
    // Sprites are looked up one level down, in "sprites", so it takes two steps up to reach the
    // secret.svg beside the root.
    EXPECT_FALSE(r.SpritePath("../../secret"));
    EXPECT_FALSE(r.Find("../secret", ".json"));
}

TEST_F(ResourcesTest, TextIsCachedUntilTheCacheIsCleared) {
    Resources r(root_);
    EXPECT_EQ(r.LoadText("notes"), "plain text");
    // This miss has to come before the file is written: it shows that a failed lookup is
    // remembered too, until ClearCache.
    EXPECT_FALSE(r.HasSprite("late"));
    Write("notes.txt", "changed");
    Write("sprites/late.svg", "<svg/>");
    EXPECT_EQ(r.LoadText("notes"), "plain text");
    EXPECT_FALSE(r.HasSprite("late"));
    r.ClearCache();
    EXPECT_EQ(r.LoadText("notes"), "changed");
    EXPECT_TRUE(r.HasSprite("late"));
}

TEST(ResourcesDefaultRoot, IsTheProjectAssetsFolder) {
    Resources r;
    EXPECT_EQ(r.Root(), fs::path(QUILLAST_ASSETS_DIR));
    EXPECT_TRUE(fs::is_directory(r.Root() / "sprites"));
}

}  // namespace
