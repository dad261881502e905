#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// What the program is configured with. Settings come from settings.json in the XDG config
// directory, then the environment, then the command line, each overriding the one before.
struct Settings {
    std::string server;      // game server address; empty starts a local server with the play command
    std::string adAppId;     // advertising application id
    std::string adBannerId;  // banner ad-unit id
    std::string adVideoId;   // rewarded-video ad-unit id
    int frameRate = 60;      // 60, or 30 to save battery
    int windowWidth = 405;   // first window size; the window is resizable
    int windowHeight = 720;
    std::string font;          // main font file; empty uses DejaVu Sans
    std::string fallbackFont;  // fallback font file; empty uses WenQuanYi Micro Hei
};

enum class Mode { Window, Headless, Simulate, Screenshot };

struct Options {
    Settings settings;
    Mode mode = Mode::Window;
    double seconds = 5;  // headless and simulated runs; screenshot's scripted run
    bool secondsGiven = false;
    std::string screenshot;  // PNG file for --screenshot
    // Buttons pressed in order after a screenshot's scripted run (to show a panel), half a second apart.
    std::vector<std::string> press;
    bool sizeGiven = false;  // --size: a screenshot is taken at that size too
    bool tutorial = false;   // headless and screenshot runs with the tutorial (--tutorial); the window always has it
    std::optional<std::uint64_t> seed;
    std::filesystem::path configFile;  // the settings.json read (may not exist)
    std::filesystem::path dataDir;     // store and logs
    bool dataDirGiven =
        false;  // named by --data-dir or QUILLAST_DATA_DIR (headless runs then keep their store)
    std::string scene = "begin";  // first scene
    bool help = false;
    std::string restoreBackup;  // --restore-backup DATE|latest: put a daily backup of the store back
    bool showSettings = false;         // print the settings in force and stop (scripts read them)
    std::vector<std::string> unknown;   // arguments not understood
    std::vector<std::string> warnings;  // keys of the settings file that are no setting
    // Screenshot runs: store values set before the scene loads (KEY=VALUE), so a panel that needs
    // a player's progress can be looked at.
    std::vector<std::pair<std::string, std::string>> prefs;
    // The balance simulator (--simulate with --player, --hours or --report).
    std::vector<std::string> players;  // scripted players by name, in order
    double hours = 1;
    bool hoursGiven = false;
    std::filesystem::path report;  // folder of the report; empty writes none
    int jobs = 1;                  // runs at once, each in a process of its own
    int seeds = 1;                 // runs per player, seeds from --seed (default 1) up
    bool BalanceRun() const { return mode == Mode::Simulate && (!players.empty() || hoursGiven || !report.empty()); }
};

// Looks an environment variable up; injectable for tests.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
EnvLookup ProcessEnv();

// The XDG directories of the game ($XDG_CONFIG_HOME/quillast, $XDG_DATA_HOME/quillast, with the
// usual ~/.config and ~/.local/share when unset).
std::filesystem::path ConfigDir(const EnvLookup& env);
std::filesystem::path DataDir(const EnvLookup& env);

// A problem that stops the program before it starts; the message names the file or argument.
struct ConfigError {
    std::string message;
};

// Reads the settings file into `s`; a missing file leaves `s` as it is. A malformed file, a value
// of the wrong kind or out of range, or a number that cannot be represented, is an error naming
// the file and the key, and leaves `s` as it is. Keys that are no setting add a warning.
std::optional<ConfigError> ReadSettingsFile(const std::filesystem::path& file, Settings& s,
                                            std::vector<std::string>* warnings = nullptr);
// The same for the file's text; `where` names it in messages.
std::optional<ConfigError> ParseSettingsText(std::string_view text, const std::string& where, Settings& s,
                                             std::vector<std::string>* warnings = nullptr);

// The whole configuration from the arguments (argv[0] excluded) and the environment.
// Returns an error for a bad value; unknown arguments are collected for the caller to report.
std::optional<ConfigError> ParseOptions(const std::vector<std::string>& args, const EnvLookup& env,
                                        Options& out);

std::string UsageText();

// The settings in force as key=value lines.
std::string DescribeSettings(const Options& o);

}  // namespace app
