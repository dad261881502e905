#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "app/config.h"

namespace platform {
class HeadlessDriver;
class Engine;
class Prefs;
}  // namespace platform

namespace app {

// A scripted player for --simulate and --screenshot: called before each frame with the driver and
// the seconds played so far. The battle layer may supply a better one (see run.cpp).
using PlayerScript = std::function<void(platform::HeadlessDriver&, double seconds)>;
PlayerScript DefaultPlayerScript();

// What a headless run prints.
std::string DescribeLabels(platform::Engine& engine, std::size_t maxLines = 40);

// The three ways to run; each returns the process exit code and prints to out (errors to err).
int RunHeadless(const Options& options, std::ostream& out, std::ostream& err);
int RunScreenshot(const Options& options, std::ostream& out, std::ostream& err);
int RunWindow(const Options& options, std::ostream& out, std::ostream& err);
// The balance simulator: every --player for --hours, a report in --report. Progress on `bar`.
int RunBalance(const Options& options, std::ostream& out, std::ostream& err, std::ostream* bar);

// Hands the settings to the game layers that use them (the server address).
void ApplySettings(const Settings& s);

// The scene to open: the asked one, or the battle scene while the loading scene does not exist.
// The data tables are loaded and checked first, so a broken one stops the start naming its row.
std::string StartScene(const Options& options, std::ostream& err);

// A store value given as KEY=VALUE (--pref): an int, a float or text, as the value reads.
void SetPref(platform::Prefs& prefs, const std::string& key, const std::string& value);

// Opens the log file in the data directory; false (with a message) when it cannot be made.
bool OpenLog(const Options& options, std::ostream& err);

}  // namespace app
