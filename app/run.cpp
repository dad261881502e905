/*
 * Runs the game in one of four ways: a timed headless run, a balance simulation, a screenshot or a
 * real window. Each entry point applies the settings and sets NewHandTeacher::runs, which is
 * shared static state, before it builds an engine or starts a simulation. The headless, screenshot
 * and window runs then install the notice board and load the start scene. The first two also store
 * the command line's values before that load and advance frames through Play. Failures are written
 * to err and come back as a non-zero exit code.
 */
#include "app/run.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <ostream>

#include "app/register_all.h"
#include "app/shortcuts.h"
#include "balance/report.h"
#include "balance/simulation.h"
#include "balance/strategy.h"
#include "core/data_tables.h"
#include "core/notice_board.h"
#include "online/server_host.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/clock.h"
#include "platform/components.h"
#include "platform/engine.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "sdl/front_end.h"
#include "sdl/mixer_audio.h"
#include "sdl/scene_renderer.h"
#include "sdl/system_clipboard.h"
#include "sdl/video.h"
#include "settings/cloud_save.h"
#include "tutorial/new_hand_teacher.h"

#if __has_include("battle/simulated_player.h")
#include "battle/simulated_player.h"
// Set only when the battle layer's header can be found; DefaultPlayerScript then returns
// SimulatedPlayer() instead of its own simple tapper.
#define QUILLAST_HAS_PLAYER_SCRIPT 1
#endif

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

// An empty setting leaves the FontSet default in place. One configured font serves as both regular
// and bold.
sdl::FontSet::Paths FontPaths(const Settings& s) {
    sdl::FontSet::Paths p;
    if (!s.font.empty()) p.regular = p.bold = s.font;
    if (!s.fallbackFont.empty()) p.fallback = s.fallbackFont;
    return p;
}

// Gives an empty name when no scene is active, so callers need no null check.
std::string ActiveSceneName(platform::Engine& e) {
    platform::Scene* s = e.scenes().activeScene();
    return s ? s->name() : std::string();
}

// Headless runs keep the store in memory unless a data directory is named, so they repeat.
platform::HeadlessDriver::Options DriverOptions(const Options& o, bool explicitData) {
    platform::HeadlessDriver::Options d;
    // Without a given seed the run uses 1, so runs with the same options start from the same seed.
    d.seed = o.seed.value_or(1);
    if (explicitData) {
        d.dataDir = o.dataDir;
        // A real profile lives on real dates: the run's clock starts at the wall clock's now.
        d.startTime = platform::FormatDateTime(std::chrono::system_clock::now());
    }
    // Registration is handed over as a callback because the driver's engine, which owns the
    // registry, does not exist yet.
    d.registerTypes = [](platform::Registry& r) { RegisterAll(r); };
    return d;
}

// Runs the driver for the options' seconds, reporting scene changes; the script plays if given.
std::uint64_t Play(platform::HeadlessDriver& d, double seconds, const PlayerScript& script,
                   std::ostream& out) {
    std::string scene = ActiveSceneName(d.engine());
    if (!scene.empty()) out << "scene loaded: " << scene << "\n";
    // Rounded, not truncated: with a step of 0.02 s, 3 s means 150 frames even if the division
    // lands a hair below 150.
    auto frames = static_cast<std::uint64_t>(std::llround(seconds / d.step()));
    for (std::uint64_t i = 0; i < frames; ++i) {
        // The script gets the time before the frame, so its first call sees 0, and the input it
        // queues is there when RunFrames runs that frame.
        if (script) script(d, static_cast<double>(i) * d.step());
        d.RunFrames(1);
        std::string now = ActiveSceneName(d.engine());
        if (now != scene) {
            scene = now;
            // A change is stamped with the end of the frame that made it: with a 0.02 s step, i =
            // 49 prints 1 s.
            out << "scene loaded: " << scene << " (at " << static_cast<double>(i + 1) * d.step() << " s)\n";
        }
    }
    return frames;
}

}  // namespace

std::string StartScene(const Options& o, std::ostream& err) {
    // What this throws is caught by the callers, which call StartScene inside their try blocks.
    OrvaneData::LoadAllTables();
    auto scenes = std::filesystem::path(QUILLAST_ASSETS_DIR) / "scenes";
    // The fallback applies only to the name "begin", and only when main.json is there to take its
    // place. Any other name is passed on as given.
    if (o.scene == "begin" && !std::filesystem::exists(scenes / "begin.json") &&
        std::filesystem::exists(scenes / "main.json")) {
        err << "no loading scene yet: starting the battle scene\n";
        return "main";
    }
    return o.scene;
}

void ApplySettings(const Settings& s) {
    // The game reads these where it needs them; the app is the one place that knows the settings.
    if (!s.server.empty()) ServerHost::Use(s.server);  // checked when the options were read
    // Unlike the server, the ad ids are assigned even when empty, so an empty setting replaces the
    // value that was there.
    platform::AdSettings::appId = s.adAppId;
    platform::AdSettings::bannerId = s.adBannerId;
    platform::AdSettings::videoId = s.adVideoId;
}

PlayerScript DefaultPlayerScript() {
#ifdef QUILLAST_HAS_PLAYER_SCRIPT
    return SimulatedPlayer();
#else
    // Taps the middle of the battle area five times a second: enough to show the fight moving.
    return [](platform::HeadlessDriver& d, double t) {
        // The place within a 0.2 s cycle: the finger goes down near 0 and up near 0.1. The tests
        // allow half a step because frame times need not hit those values exactly; with a 0.02 s
        // step, t = 0.1 releases.
        double phase = std::fmod(t, 0.2);
        if (phase < d.step() * 0.5) {
            d.engine().input().QueueMouseDown(platform::WorldToScreen(d.engine().screen(), {0, 0.5f}));
        } else if (std::fabs(phase - 0.1) < d.step() * 0.5) {
            d.engine().input().QueueMouseUp(platform::WorldToScreen(d.engine().screen(), {0, 0.5f}));
        }
    };
#endif
}

// Walks the nodes once and sorts their labels into printed lines, labels over the limit and
// floating clones. Inactive nodes and empty texts are left out. maxLines limits the printed lines
// only; the two totals follow them.
std::string DescribeLabels(platform::Engine& engine, std::size_t maxLines) {
    // The screen's own labels; the pooled floating texts (clones) are only counted.
    std::string out;
    std::size_t lines = 0, more = 0, floating = 0;
    engine.scenes().ForEachNode([&](platform::Node& n) {
        auto* t = n.Get<platform::Text>();
        if (!t || t->text.empty() || !n.activeInHierarchy()) return;
        std::string path = n.Path();
        // Tested before the line limit, so clones neither use up maxLines nor count towards more.
        if (path.find("(Clone)") != std::string::npos) {
            ++floating;
            return;
        }
        if (lines >= maxLines) {
            ++more;
            return;
        }
        // A copy, so turning line breaks into spaces keeps each label on one output line without
        // changing the text in the scene.
        std::string text = t->text;
        for (char& c : text)
            if (c == '\n') c = ' ';
        out += "  " + path + ": " + text + "\n";
        ++lines;
    });
    if (more) out += "  ... and " + std::to_string(more) + " more\n";
    if (floating) out += "  (" + std::to_string(floating) + " floating texts on screen)\n";
    return out;
}

// Makes the directory first, then the log file in it, and turns the common errno values into plain
// messages. A directory that already exists leaves ec clear, so later starts pass this step.
bool OpenLog(const Options& options, std::ostream& err) {
    std::error_code ec;
    std::filesystem::create_directories(options.dataDir, ec);
    if (ec) {
        err << options.dataDir.string() << ": cannot make the data directory: " << ec.message() << "\n";
        return false;
    }
    auto file = options.dataDir / "quillast.log";
    // Cleared first because a call that succeeds need not reset errno. If it is still 0 after a
    // failure, no system reason is known and the message leaves the brackets out.
    errno = 0;
    if (!platform::SetLogFile(file)) {
        // Copied at once, since writing to err may itself change errno.
        const int why = errno;
        if (why == EROFS || why == EACCES || why == EPERM)
            err << options.dataDir.string() << ": cannot write in the data directory (" << std::strerror(why)
                << "); the game could not keep its log or its save there\n";
        else if (why == ENOSPC || why == EDQUOT)
            err << file.string() << ": cannot open the log file: the disk is full\n";
        else
            err << file.string() << ": cannot open the log file"
                << (why ? std::string(" (") + std::strerror(why) + ")" : "") << "\n";
        return false;
    }
    return true;
}

// A store value given on the command line: an int when whole and within an int, a float when
// decimal, else text. A whole number too big for an int (a big balance such as 1E+12) stays text,
// which is how balances are kept; cast to an int or a float it would wrap or lose digits.
void SetPref(platform::Prefs& prefs, const std::string& key, const std::string& value) {
    char* end = nullptr;
    errno = 0;
    // The whole text must be used up to count as a whole number: "25" is, while "1E+12" stops at
    // the E and goes on to strtod. errno tells of a number too long even for long long, which
    // stays text.
    long long i = std::strtoll(value.c_str(), &end, 10);
    // For an empty text end also sits on the terminator, so without the empty test a blank value
    // would be stored as 0.
    if (!value.empty() && *end == '\0') {
        if (errno == 0 && i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max())
            prefs.SetInt(key, static_cast<int>(i));
        else
            prefs.SetString(key, value);
        return;
    }
    double d = std::strtod(value.c_str(), &end);
    if (!value.empty() && *end == '\0') {
        // 2.5 becomes a float, and so does 1e3, stored as 1000. 1E+12 is whole and beyond the int
        // range, so it stays text.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) > std::numeric_limits<int>::max())
            prefs.SetString(key, value);
        else
            prefs.SetFloat(key, static_cast<float>(d));
        return;
    }
    prefs.SetString(key, value);
}

int RunHeadless(const Options& o, std::ostream& out, std::ostream& err) {
    ApplySettings(o.settings);
    NewHandTeacher::runs = o.tutorial;
    platform::HeadlessDriver d(DriverOptions(o, o.dataDirGiven));
    common::NoticeBoard::Install(d.engine());
    try {
        // Stored before the scene loads, so code that reads the store as the scene starts finds
        // these values.
        for (const auto& [key, value] : o.prefs) SetPref(d.engine().prefs(), key, value);
        d.LoadScene(StartScene(o, err));
    } catch (const std::exception& e) {
        err << "cannot start the game: " << e.what() << "\n";
        return 1;
    }
    // Only Simulate gets a scripted player. The empty PlayerScript tests false in Play, so a plain
    // headless run queues no taps.
    PlayerScript script = o.mode == Mode::Simulate ? DefaultPlayerScript() : PlayerScript{};
    // Starts after loading, so the printed milliseconds cover the play alone. The clock is steady
    // and does not jump when the system time is set.
    auto start = Clock::now();
    std::uint64_t frames = 0;
    try {
        frames = Play(d, o.seconds, script, out);
    } catch (const std::exception& e) {
        err << "the game stopped: " << e.what() << "\n";
        return 1;
    }
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    out << "frames run: " << frames << " (" << o.seconds << " s of play in "
        << static_cast<int>(wall * 1000 + 0.5) << " ms)\n";
    // The cast gives null for any other audio backend, and the sound line is then left out.
    if (auto* silent = dynamic_cast<platform::SilentAudio*>(&d.engine().audio())) {
        out << "sounds played: " << silent->Clips().size();
        if (!silent->CurrentMusic().empty()) out << ", music: " << silent->CurrentMusic();
        out << "\n";
    }
    out << "labels:\n" << DescribeLabels(d.engine());
    return 0;
}

int RunBalance(const Options& o, std::ostream& out, std::ostream& err, std::ostream* bar) {
    ApplySettings(o.settings);
    NewHandTeacher::runs = false;  // the players start as players who went through the lessons
    std::vector<balance::RunPlan> plans;
    const std::vector<std::string> players = o.players.empty() ? std::vector<std::string>{"smart"} : o.players;
    for (const std::string& p : players) {
        // Names are checked while the plans are built, so an unknown one ends the call before a
        // simulation starts.
        if (!balance::FindStrategy(p)) {
            err << "--player: no player named " << p << " (there are " << balance::StrategyNames() << ")\n";
            return 1;
        }
        // One plan per player and seed, with seeds counting up from the first: seed 5 with three
        // seeds gives each player 5, 6 and 7.
        for (int k = 0; k < o.seeds; ++k) plans.push_back({p, o.seed.value_or(1) + static_cast<std::uint64_t>(k), o.hours});
    }
    balance::SimulationSetup setup;
    setup.registerTypes = [](platform::Registry& r) { RegisterAll(r); };
    std::vector<balance::RunResult> runs;
    auto start = Clock::now();
    try {
        runs = balance::SimulateAll(plans, setup, o.jobs, bar);
    } catch (const std::exception& e) {
        err << "the simulation stopped: " << e.what() << "\n";
        return 1;
    }
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    for (const balance::RunResult& r : runs) {
        balance::RunSummary s = balance::Summarise(r);
        out << r.player << " seed " << r.seed << ": " << r.hours << " h, highest stage " << s.highestStage;
        // A two-hour run has no value for 4 h or 24 h, so those parts drop out of the line.
        if (s.stageAt1h) out << ", stage " << *s.stageAt1h << " at 1 h";
        if (s.stageAt4h) out << ", " << *s.stageAt4h << " at 4 h";
        if (s.stageAt24h) out << ", " << *s.stageAt24h << " at 24 h";
        if (s.firstRebirthMinutes) out << ", first rebirth at " << *s.firstRebirthMinutes / 60 << " h";
        out << ", " << s.rebirths << " rebirths\n";
    }
    out << "simulated in " << static_cast<int>(wall * 1000 + 0.5) << " ms\n";
    if (!o.report.empty()) {
        // WriteReport returns an error text, empty on success. The summaries are already printed,
        // so a failed write does not lose them.
        if (std::string e = balance::WriteReport(o.report, runs); !e.empty()) {
            err << e << "\n";
            return 1;
        }
        out << "report: " << (o.report / "index.html").string() << "\n";
    }
    return 0;
}

int RunScreenshot(const Options& o, std::ostream& out, std::ostream& err) {
    ApplySettings(o.settings);
    NewHandTeacher::runs = o.tutorial;
    platform::HeadlessDriver d(DriverOptions(o, o.dataDirGiven));
    common::NoticeBoard::Install(d.engine());
    // Without a given size the picture takes the canvas size. The engine's screen and the
    // offscreen target below get the same numbers, so layout and picture agree.
    const int width = o.sizeGiven ? o.settings.windowWidth : static_cast<int>(platform::kCanvasWidth);
    const int height = o.sizeGiven ? o.settings.windowHeight : static_cast<int>(platform::kCanvasHeight);
    d.engine().screen().width = width;
    d.engine().screen().height = height;
    try {
        for (const auto& [key, value] : o.prefs) SetPref(d.engine().prefs(), key, value);
        d.LoadScene(StartScene(o, err));
        // Plays 3 s unless told otherwise. The script taps only during this call; the presses
        // below run their time without it.
        Play(d, o.secondsGiven ? o.seconds : 3.0, DefaultPlayerScript(), out);
        for (const std::string& entry : o.press) {
            // PATH, or PATH:SECONDS to play that long after the press (a screen that takes time).
            std::string path = entry;
            double after = 0.5;
            // The last colon splits the entry, but only if a number of zero or more follows it:
            // "Menu/Shop:2" presses Menu/Shop and plays 2 s, while "Menu:Shop" stays one path with
            // the default 0.5 s.
            if (auto colon = entry.rfind(':'); colon != std::string::npos) {
                char* end = nullptr;
                double s = std::strtod(entry.c_str() + colon + 1, &end);
                // The size test turns away an entry that ends in a colon, where strtod reads
                // nothing yet end still sits on the terminator.
                if (end && *end == '\0' && colon + 1 < entry.size() && s >= 0) {
                    path = entry.substr(0, colon);
                    after = s;
                }
            }
            // A press that misses is only reported; its time is played anyway and the picture is
            // still taken.
            if (!d.PressButton(path)) out << "press did not reach " << path << "\n";
            d.RunSeconds(after);
        }
    } catch (const std::exception& e) {
        err << "cannot run the game: " << e.what() << "\n";
        return 1;
    }
    sdl::Offscreen target(width, height);
    if (!target.ok()) {
        err << "cannot make an offscreen renderer: " << SDL_GetError() << "\n";
        return 1;
    }
    sdl::FontSet fonts;
    if (std::string e = fonts.Open(FontPaths(o.settings)); !e.empty()) {
        err << e << "\n";
        return 1;
    }
    // Declared after target and fonts, so it is destroyed before the objects it was built from.
    sdl::SceneRenderer renderer(target.renderer(), d.engine().resources(), fonts, target.surface());
    renderer.Draw(d.engine(), target.viewport());
    // Presenting carries out the draw calls SDL has queued, so it comes before the pixels are
    // saved.
    SDL_RenderPresent(target.renderer());
    if (std::string e = target.SavePng(o.screenshot); !e.empty()) {
        err << e << "\n";
        return 1;
    }
    out << "screenshot: " << o.screenshot << " (scene " << ActiveSceneName(d.engine()) << ", "
        << renderer.stats().items << " items, " << renderer.stats().labels << " labels)\n";
    return 0;
}

int RunWindow(const Options& o, std::ostream& out, std::ostream& err) {
    ApplySettings(o.settings);
    // A window run has this on whatever options.tutorial says; the headless and screenshot runs
    // follow the option.
    NewHandTeacher::runs = true;
    auto started = Clock::now();
    platform::Engine::Options eo;
    eo.dataDir = o.dataDir;
    // Without a seed the current time is used, so sessions differ, unlike the headless default of
    // 1.
    eo.seed = o.seed.value_or(
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    eo.audio = std::make_unique<sdl::MixerAudio>(std::filesystem::path(QUILLAST_ASSETS_DIR));
    eo.clipboard = std::make_unique<sdl::SystemClipboard>();
    std::unique_ptr<platform::Engine> engine;
    try {
        // Moved because the options own the audio and clipboard objects; eo must not be used after
        // this.
        engine = std::make_unique<platform::Engine>(std::move(eo));
    } catch (const std::exception& e) {
        err << "cannot start the game: " << e.what() << "\n";
        return 1;
    }
    engine->MakeCurrent();
    // Comes before the scene load further down, so the behaviours are known when the scene needs
    // them.
    RegisterAll(engine->registry());
    common::NoticeBoard::Install(*engine);

    sdl::FrontEnd::Options fo;
    fo.width = o.settings.windowWidth;
    fo.height = o.settings.windowHeight;
    fo.frameCap = o.settings.frameRate;
    fo.fonts = FontPaths(o.settings);
    fo.screenshotDir = o.dataDir.string();
    // Declared after engine, so it is destroyed first and its engine outlives it.
    sdl::FrontEnd front(*engine, fo);
    try {
        // Loaded first, so the window opens in the scene's colour.
        engine->scenes().LoadSceneNow(StartScene(o, err));
    } catch (const std::exception& e) {
        err << "cannot start the game: " << e.what() << "\n";
        return 1;
    }
    if (std::string e = front.Open(); !e.empty()) {
        err << e << "\n";
        return 2;  // no display: the caller may fall back to a headless run
    }
    InstallKeyboardShortcuts(*engine);
    bool first = true;
    try {
        front.Run([&](platform::Engine&) {
            if (!first) return;
            first = false;
            // Counted from before the engine was built, so the time includes start-up and scene
            // loading.
            auto ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            platform::Log("first frame after " + std::to_string(static_cast<int>(ms)) + " ms");
        });
    } catch (const std::exception& e) {
        err << "the game stopped: " << e.what() << "\n";
        return 1;
    }
    // The last progress goes to the cloud while the connection is still there.
    cloud_save::UploadBeforeExit(engine->prefs(), std::chrono::seconds(2));
    out << "bye\n";
    return 0;
}

}  // namespace app
