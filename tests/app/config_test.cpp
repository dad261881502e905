/*
 * These tests pin how options are put together from a settings file, environment variables and
 * command-line arguments, and how bad input is reported. The fixture gives each test a home
 * directory of its own and a map that stands in for the process environment, so the real
 * environment plays no part in the lookups. A test fills the map or the file, then calls the
 * parser. A parse returns an empty optional on success, which is why success is written as
 * ASSERT_FALSE.
 */
#include "app/config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

// googletest builds a new fixture object for every test, so vars_ starts out with HOME alone. The
// process id in the directory name keeps test processes running side by side from deleting each
// other's files.
class ConfigFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = std::filesystem::temp_directory_path() / ("quillast_cfg_" + std::to_string(::getpid()));
        std::filesystem::create_directories(home_ / ".config" / "quillast");
        vars_["HOME"] = home_.string();
    }
    void TearDown() override { std::filesystem::remove_all(home_); }
    // The lambda reads vars_ at each lookup, so it sees changes made after Env() was called, but
    // it holds this and must not outlive the fixture. A name not in the map gives nullopt, which
    // differs from a variable set to an empty string.
    app::EnvLookup Env() {
        return [this](const char* name) -> std::optional<std::string> {
            auto it = vars_.find(name);
            if (it == vars_.end()) return std::nullopt;
            return it->second;
        };
    }
    // The unnamed stream is destroyed at the end of the statement, so the text is on disk before a
    // parse that follows. An earlier file is overwritten.
    void WriteSettings(const std::string& text) {
        std::ofstream(home_ / ".config" / "quillast" / "settings.json") << text;
    }
    std::filesystem::path home_;
    std::map<std::string, std::string> vars_;
};

TEST_F(ConfigFixture, XdgDirectoriesFollowTheEnvironment) {
    EXPECT_EQ(app::ConfigDir(Env()), home_ / ".config" / "quillast");
    EXPECT_EQ(app::DataDir(Env()), home_ / ".local/share" / "quillast");
    vars_["XDG_CONFIG_HOME"] = "/etc/xdg-test";
    vars_["XDG_DATA_HOME"] = "relative/is/ignored";  // the XDG rules say relative paths are invalid
    EXPECT_EQ(app::ConfigDir(Env()), std::filesystem::path("/etc/xdg-test/quillast"));
    EXPECT_EQ(app::DataDir(Env()), home_ / ".local/share" / "quillast");
}

TEST_F(ConfigFixture, FileThenEnvironmentThenCommandLine) {
    WriteSettings(
        R"({"server": "10.0.0.1", "adAppId": "app-file", "adVideoId": "video-file", "frameRate": 30})");
    app::Options o;
    ASSERT_FALSE(app::ParseOptions({}, Env(), o));
    EXPECT_EQ(o.settings.server, "10.0.0.1");
    EXPECT_EQ(o.settings.frameRate, 30);
    EXPECT_EQ(o.mode, app::Mode::Window);

    vars_["QUILLAST_SERVER"] = "from-env";
    vars_["QUILLAST_AD_APP_ID"] = "app-env";
    // Each source has to win once. server is set in all three and the argument wins; adAppId is in
    // the file and the environment and the environment wins; adVideoId is only in the file and
    // survives. --fps 60 replaces the file's 30.
    ASSERT_FALSE(app::ParseOptions({"--server", "from-args", "--fps", "60"}, Env(), o));
    EXPECT_EQ(o.settings.server, "from-args");
    EXPECT_EQ(o.settings.adAppId, "app-env");
    EXPECT_EQ(o.settings.adVideoId, "video-file");
    EXPECT_EQ(o.settings.frameRate, 60);
}

TEST_F(ConfigFixture, ModesAndRunOptions) {
    app::Options o;
    ASSERT_FALSE(app::ParseOptions({"--headless", "--seconds", "2.5", "--seed", "42", "--data-dir", "/tmp/q"},
                                   Env(), o));
    EXPECT_EQ(o.mode, app::Mode::Headless);
    EXPECT_DOUBLE_EQ(o.seconds, 2.5);
    EXPECT_EQ(o.seed, 42u);
    EXPECT_EQ(o.dataDir, std::filesystem::path("/tmp/q"));
    // --headless comes after --screenshot here and must still not take the mode back. The next
    // call asks the same of --simulate.
    ASSERT_FALSE(app::ParseOptions({"--screenshot", "/tmp/x.png", "--headless"}, Env(), o));
    EXPECT_EQ(o.mode, app::Mode::Screenshot);  // a screenshot run is headless anyway
    EXPECT_EQ(o.screenshot, "/tmp/x.png");
    ASSERT_FALSE(app::ParseOptions({"--screenshot", "/tmp/x.png", "--simulate"}, Env(), o));
    EXPECT_EQ(o.mode, app::Mode::Screenshot);
    EXPECT_FALSE(o.sizeGiven);
    ASSERT_FALSE(app::ParseOptions(
        {"--screenshot", "/tmp/x.png", "--size", "405x720", "--press", "Canvas/a", "--press", "Canvas/b"}, Env(), o));
    EXPECT_TRUE(o.sizeGiven);
    EXPECT_EQ(o.press, (std::vector<std::string>{"Canvas/a", "Canvas/b"}));
    // o still holds Screenshot from the call before, so this also shows that the mode is worked
    // out afresh. An unknown argument is collected and does not fail the parse.
    ASSERT_FALSE(app::ParseOptions({"--simulate", "--bogus"}, Env(), o));
    EXPECT_EQ(o.mode, app::Mode::Simulate);
    EXPECT_EQ(o.unknown, std::vector<std::string>{"--bogus"});
}

TEST_F(ConfigFixture, BadValuesStopWithAMessageNamingTheirSource) {
    // Each case must fail, with mentions somewhere in its message. The case with --help shows that
    // a bad file is reported even when only help is asked for.
    struct Case {
        std::string settings;  // empty: no file
        std::map<std::string, std::string> env;
        std::vector<std::string> args;
        std::string mentions;
    } cases[] = {
        {"{not json", {}, {}, "settings.json"},
        {R"(["a list"])", {}, {}, "settings.json"},
        {R"({"server": 4050})", {}, {}, "\"server\""},
        {R"({"frameRate": 45})", {}, {}, "\"frameRate\": the frame rate must be 30 or 60"},
        // 2^32 + 60 is no frame rate, though it wraps to 60 as a 32-bit number
        {R"({"frameRate": 4294967356})", {}, {}, "settings.json: \"frameRate\" must be a whole number"},
        {R"({"frameRate": 60.5})", {}, {}, "\"frameRate\" must be a whole number"},
        {R"({"windowWidth": -5000000000})", {}, {}, "\"windowWidth\""},
        {R"({"windowHeight": 100})", {}, {}, "\"windowHeight\": must be 160 to 8192"},
        // a number no double holds stops the parse; the message still names the file and the key
        {R"({"windowWidth": 1e400})", {}, {}, "settings.json: \"windowWidth\": a number that cannot be"},
        {R"({"later": {"deep": [1, 1e400]}})", {}, {}, "settings.json: \"later.deep\": a number"},
        {R"({"frameRate": 1e400})", {}, {"--help"}, "\"frameRate\""},
        {"", {{"QUILLAST_FRAME_RATE", "fast"}}, {}, "QUILLAST_FRAME_RATE"},
        {"", {}, {"--fps", "144"}, "--fps"},
        {"", {}, {"--seconds", "-1"}, "--seconds"},
        {"", {}, {"--seconds"}, "needs a value"},
        {"", {}, {"--seed", "12ab"}, "--seed"},
        {"", {}, {"--size", "400"}, "--size"},
        {"", {}, {"--config", "/nonexistent/settings.json"}, "/nonexistent/settings.json"},
        {"", {}, {"--server", "example.org:http"}, "HOST:PORT"},
        {R"({"server": "example.org:"})", {}, {}, "example.org:"},
        {"", {{"QUILLAST_SERVER", "127.0.0.1:70000"}}, {}, "127.0.0.1:70000"},
    };
    for (const auto& c : cases) {
        // Without this, the file of the case before would still be there for cases that want none.
        // Removing a file that does not exist is not an error.
        std::filesystem::remove(home_ / ".config" / "quillast" / "settings.json");
        if (!c.settings.empty()) WriteSettings(c.settings);
        auto saved = vars_;
        for (auto& [k, v] : c.env) vars_[k] = v;
        app::Options o;
        auto err = app::ParseOptions(c.args, Env(), o);
        // Restored only after the parse, because the lookup reads vars_ live. Variables of one
        // case must not reach the next.
        vars_ = saved;
        ASSERT_TRUE(err) << c.mentions;
        EXPECT_NE(err->message.find(c.mentions), std::string::npos) << err->message;
    }
}

TEST_F(ConfigFixture, ExactWholeNumbersAreReadAndUnknownKeysWarned) {
    WriteSettings(R"({"frameRate": 30.0, "windowWidth": 4.5e2, "frameRat": 60, "Server": "x"})");
    app::Options o;
    ASSERT_FALSE(app::ParseOptions({}, Env(), o));
    EXPECT_EQ(o.settings.frameRate, 30);
    EXPECT_EQ(o.settings.windowWidth, 450);
    ASSERT_EQ(o.warnings.size(), 2u);
    // Key names are case-sensitive, so "Server" is unknown. Its warning comes first although it is
    // written last in the file: the expected order is by name, and a capital S sorts before a
    // small f.
    EXPECT_NE(o.warnings[0].find("settings.json: \"Server\" is not a setting"), std::string::npos) << o.warnings[0];
    EXPECT_NE(o.warnings[1].find("\"frameRat\""), std::string::npos) << o.warnings[1];
}

TEST_F(ConfigFixture, ABadFileLeavesTheSettingsAsTheyWere) {
    app::Settings s;
    s.server = "kept";
    // server is valid and stands before the bad frameRate, so a parser that stored values as it
    // went would already have changed it. Settings may be written only once the whole text has
    // passed; 60 is the untouched default.
    auto err = app::ParseSettingsText(R"({"server": "changed", "frameRate": 31})", "settings.json", s);
    ASSERT_TRUE(err);
    EXPECT_EQ(s.server, "kept");
    EXPECT_EQ(s.frameRate, 60);
}

}  // namespace
