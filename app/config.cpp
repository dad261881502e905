/*
 * Builds the program's configuration in layers: the defaults of Options, then the settings file,
 * then environment variables, then command-line arguments, each writing over the same Settings.
 * ParseOptions drives it: it first settles which settings file and data directory are meant, has
 * the file read, and then applies the other two layers. Failures travel back as an optional
 * ConfigError, where an empty optional means success, and the first one found ends the work.
 * ParseOptions sees the environment through the EnvLookup it is given, so its caller decides what
 * the variables hold.
 */
#include "app/config.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "online/server_host.h"

namespace app {

namespace {

// The whole string must be one decimal int. from_chars takes no leading space or plus sign and
// reports overflow through ec, and the pointer test refuses leftovers: "30" gives 30, while "30x",
// "" and "99999999999" give nullopt.
std::optional<int> ParseInt(const std::string& s) {
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// Accepts 0 to 1e7 and serves --hours as well as --seconds. stod throws when it finds no number or
// one too large, which the catch turns into nullopt; it also parses "nan" and "inf". Writing the
// test as !(v >= 0) refuses NaN, for which v < 0 would be false.
std::optional<double> ParseSeconds(const std::string& s) {
    try {
        std::size_t used = 0;
        double v = std::stod(s, &used);
        if (used != s.size() || !(v >= 0) || v > 1e7) return std::nullopt;
        return v;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<ConfigError> CheckFrameRate(int fps, const std::string& where) {
    if (fps == 30 || fps == 60) return std::nullopt;
    return ConfigError{where + ": the frame rate must be 30 or 60, not " + std::to_string(fps)};
}

// The limits, 90x160 up to 8192x8192, are repeated per key in ParseSettingsText; change both
// together, or --size and the settings file will accept different windows.
std::optional<ConfigError> CheckWindow(int w, int h, const std::string& where) {
    if (w >= 90 && h >= 160 && w <= 8192 && h <= 8192) return std::nullopt;
    return ConfigError{where + ": window size " + std::to_string(w) + "x" + std::to_string(h) +
                       " is out of range"};
}

}  // namespace

EnvLookup ProcessEnv() {
    return [](const char* name) -> std::optional<std::string> {
        // getenv returns a pointer into the environment, so the value is copied into a string that
        // outlives later changes to it.
        const char* v = std::getenv(name);
        if (!v) return std::nullopt;
        return std::string(v);
    };
}

namespace {
std::filesystem::path XdgDir(const EnvLookup& env, const char* var, const char* fallback) {
    // An unset, empty or relative value is passed over in favour of the fallback under HOME. With
    // HOME=/home/u and ".config" the result is /home/u/.config/quillast; without HOME it is
    // relative to the working directory.
    if (auto v = env(var); v && !v->empty() && std::filesystem::path(*v).is_absolute()) {
        return std::filesystem::path(*v) / "quillast";
    }
    auto home = env("HOME");
    std::filesystem::path base =
        home && !home->empty() ? std::filesystem::path(*home) : std::filesystem::path(".");
    return base / fallback / "quillast";
}
}  // namespace

std::filesystem::path ConfigDir(const EnvLookup& env) {
    return XdgDir(env, "XDG_CONFIG_HOME", ".config");
}
std::filesystem::path DataDir(const EnvLookup& env) {
    return XdgDir(env, "XDG_DATA_HOME", ".local/share");
}

namespace {

// The JSON of a settings file, or the message for why it is none. A number that cannot be
// represented (1e400) stops the parse with the key it stood under named.
std::optional<ConfigError> ParseSettingsJson(std::string_view text, const std::string& where, nlohmann::json& j) {
    std::vector<std::string> keys;  // the key being read at each depth
    // Keeps the path of keys down to the value being parsed, so that the handler below can name
    // it. A key in the outermost object arrives with depth 1, and the end of a container with the
    // depth outside it. For {"a":{"b":1},"c":1e400} the list goes [a], [a, b], back to [a] when
    // the inner object closes, then [c], so the message names "c". Returning true keeps the parsed
    // value; false would drop it from the result.
    auto track = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (event == nlohmann::json::parse_event_t::key && depth > 0) {
            keys.resize(static_cast<std::size_t>(depth));
            keys.back() = parsed.get<std::string>();
        } else if (event == nlohmann::json::parse_event_t::object_end ||
                   event == nlohmann::json::parse_event_t::array_end) {
            if (keys.size() > static_cast<std::size_t>(depth)) keys.resize(static_cast<std::size_t>(depth));
        }
        return true;
    };
    try {
        j = nlohmann::json::parse(text, track);
    } catch (const nlohmann::json::out_of_range& e) {
        // This handler must stay ahead of the next one: out_of_range derives from nlohmann's
        // exception, and the general handler would report the number as invalid JSON without its
        // key.
        std::string key;
        for (const auto& k : keys) key += (key.empty() ? "" : ".") + k;
        return ConfigError{where + ": " + (key.empty() ? "" : "\"" + key + "\": ") +
                           "a number that cannot be represented (" + e.what() + ")"};
    } catch (const nlohmann::json::exception& e) {
        return ConfigError{where + ": not valid JSON (" + e.what() + ")"};
    }
    return std::nullopt;
}

// A whole number that fits an int, also when written 60.0 or 6e1; nullopt otherwise.
std::optional<int> WholeNumber(const nlohmann::json& v) {
    // The unsigned test comes first because is_number_integer is also true for unsigned values,
    // and the parser stores a literal without a minus sign as unsigned. Read as int64,
    // 18446744073709551615 would become -1 and pass the range test further down.
    if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
        return static_cast<int>(v.get<std::uint64_t>());
    }
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) return std::nullopt;
        return static_cast<int>(i);
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The range is tested before the cast because converting a double that int cannot hold is
        // undefined. 60.5 fails the first comparison, as it truncates to 60; 3e9 is whole but
        // above 2147483647.
        if (d != std::trunc(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(d);
    }
    return std::nullopt;
}

}  // namespace

std::optional<ConfigError> ParseSettingsText(std::string_view text, const std::string& where, Settings& s,
                                             std::vector<std::string>* warnings) {
    nlohmann::json j;
    if (auto err = ParseSettingsJson(text, where, j)) return err;
    if (!j.is_object()) return ConfigError{where + ": must hold a JSON object"};
    Settings read = s;  // nothing changes unless the whole file is good
    // Both tables point into the copy `read`, not into `s`, so an error return halfway through the
    // keys leaves the caller's settings untouched. A new setting needs a row here or in `wholes`,
    // or its key is reported as unknown.
    const std::pair<const char*, std::string*> texts[] = {
        {"server", &read.server},         {"adAppId", &read.adAppId}, {"adBannerId", &read.adBannerId},
        {"adVideoId", &read.adVideoId},   {"font", &read.font},       {"fallbackFont", &read.fallbackFont},
    };
    struct Whole {
        const char* key;
        int* field;
        std::optional<ConfigError> (*check)(int value, const std::string& where);
    };
    const Whole wholes[] = {
        {"frameRate", &read.frameRate, [](int v, const std::string& w) { return CheckFrameRate(v, w); }},
        {"windowWidth", &read.windowWidth,
         [](int v, const std::string& w) -> std::optional<ConfigError> {
             if (v >= 90 && v <= 8192) return std::nullopt;
             return ConfigError{w + ": must be 90 to 8192, not " + std::to_string(v)};
         }},
        {"windowHeight", &read.windowHeight,
         [](int v, const std::string& w) -> std::optional<ConfigError> {
             if (v >= 160 && v <= 8192) return std::nullopt;
             return ConfigError{w + ": must be 160 to 8192, not " + std::to_string(v)};
         }},
    };
    // nlohmann's default object type is sorted by key, so with several bad values the
    // alphabetically first key is the one reported, whatever the order in the file. Warnings go
    // straight to the caller's list and stay there even if a later key fails.
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        const std::string named = where + ": \"" + key + "\"";
        bool known = false;
        for (const auto& [name, field] : texts) {
            if (key != name) continue;
            known = true;
            if (!it->is_string()) return ConfigError{named + " must be a string"};
            *field = it->get<std::string>();
        }
        for (const auto& w : wholes) {
            if (key != w.key) continue;
            known = true;
            auto v = WholeNumber(*it);
            // dump() writes the value as JSON, so a quoted "60" appears with its quotes and can be
            // told from the number 60.
            if (!v) return ConfigError{named + " must be a whole number, not " + it->dump()};
            if (auto e = w.check(*v, named)) return e;
            *w.field = *v;
        }
        if (!known && warnings) warnings->push_back(named + " is not a setting; ignored");
    }
    s = read;
    return std::nullopt;
}

std::optional<ConfigError> ReadSettingsFile(const std::filesystem::path& file, Settings& s,
                                            std::vector<std::string>* warnings) {
    std::error_code ec;
    // The error_code overload returns false instead of throwing, so a path whose status cannot be
    // determined counts as a missing file and the settings stay as they are.
    if (!std::filesystem::exists(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return ConfigError{file.string() + ": cannot be read"};
    std::ostringstream text;
    // An empty file yields an empty string, which is no JSON value: unlike a missing file, it is
    // an error.
    text << in.rdbuf();
    return ParseSettingsText(text.str(), file.string(), s, warnings);
}

std::optional<ConfigError> ParseOptions(const std::vector<std::string>& args, const EnvLookup& env,
                                        Options& out) {
    out = Options{};
    // The files come first: where the settings and the data live can be named on the command line.
    std::optional<std::string> configArg, dataArg;
    // Stopping one short keeps args[i + 1] in range; a trailing --config or --data-dir is left for
    // the main loop, which reports the missing value. When one is repeated, the last wins.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--config") configArg = args[i + 1];
        if (args[i] == "--data-dir") dataArg = args[i + 1];
    }
    if (configArg) {
        out.configFile = *configArg;
    } else if (auto e = env("QUILLAST_CONFIG"); e && !e->empty()) {
        out.configFile = *e;
    } else {
        out.configFile = ConfigDir(env) / "settings.json";
    }
    if (dataArg) {
        out.dataDir = *dataArg;
        out.dataDirGiven = true;
    } else if (auto e = env("QUILLAST_DATA_DIR"); e && !e->empty()) {
        out.dataDir = *e;
        out.dataDirGiven = true;
    } else {
        out.dataDir = DataDir(env);
    }
    // Only a file named by --config has to exist. A missing file from QUILLAST_CONFIG or the
    // default directory is accepted by ReadSettingsFile and leaves the defaults.
    if (configArg && !std::filesystem::exists(out.configFile)) {
        return ConfigError{out.configFile.string() + ": settings file not found"};
    }
    if (auto err = ReadSettingsFile(out.configFile, out.settings, &out.warnings)) return err;

    Settings& s = out.settings;
    // Unlike the two path variables above, these count as soon as they are set: an empty
    // QUILLAST_SERVER replaces the file's address with an empty one, and an empty
    // QUILLAST_FRAME_RATE is an error.
    if (auto v = env("QUILLAST_SERVER")) s.server = *v;
    if (auto v = env("QUILLAST_AD_APP_ID")) s.adAppId = *v;
    if (auto v = env("QUILLAST_AD_BANNER_ID")) s.adBannerId = *v;
    if (auto v = env("QUILLAST_AD_VIDEO_ID")) s.adVideoId = *v;
    if (auto v = env("QUILLAST_FRAME_RATE")) {
        auto fps = ParseInt(*v);
        if (!fps) return ConfigError{"QUILLAST_FRAME_RATE: not a number: " + *v};
        if (auto e = CheckFrameRate(*fps, "QUILLAST_FRAME_RATE")) return e;
        s.frameRate = *fps;
    }

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument, whatever it looks like, and moves i past it so that the loop
        // does not read it as an option. `a` still refers to the option itself, so messages name
        // it correctly. An empty result means success, hence the !(err = value(v)) tests below; a
        // failure falls through to the return at the loop's end.
        auto value = [&](std::string& into) -> std::optional<ConfigError> {
            if (i + 1 >= args.size()) return ConfigError{a + ": needs a value"};
            into = args[++i];
            return std::nullopt;
        };
        std::string v;
        std::optional<ConfigError> err;
        if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a == "--show-settings") {
            out.showSettings = true;
        } else if (a == "--headless") {
            // The mode does not depend on the order of the flags: Screenshot outranks Simulate,
            // which outranks Headless. Both "--headless --simulate" and "--simulate --headless"
            // end in Simulate.
            if (out.mode == Mode::Window) out.mode = Mode::Headless;
        } else if (a == "--simulate") {
            if (out.mode != Mode::Screenshot) out.mode = Mode::Simulate;  // a screenshot run is scripted anyway
        } else if (a == "--screenshot") {
            if (!(err = value(out.screenshot))) out.mode = Mode::Screenshot;
        } else if (a == "--restore-backup") {
            err = value(out.restoreBackup);
        } else if (a == "--press") {
            if (!(err = value(v))) out.press.push_back(v);
        } else if (a == "--tutorial") {
            out.tutorial = true;
        } else if (a == "--seconds") {
            if (!(err = value(v))) {
                auto secs = ParseSeconds(v);
                if (!secs) return ConfigError{"--seconds: not a number of seconds: " + v};
                out.seconds = *secs;
                out.secondsGiven = true;
            }
        } else if (a == "--seed") {
            if (!(err = value(v))) {
                // Parsed apart from ParseInt because a seed may use all 64 bits. from_chars
                // accepts no minus sign for an unsigned type, so "-1" is refused rather than
                // wrapped.
                std::uint64_t seed = 0;
                auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), seed);
                if (ec != std::errc() || p != v.data() + v.size())
                    return ConfigError{"--seed: not a number: " + v};
                out.seed = seed;
            }
        } else if (a == "--player") {
            if (!(err = value(v))) out.players.push_back(v);
        } else if (a == "--hours") {
            if (!(err = value(v))) {
                auto secs = ParseSeconds(v);
                // Zero is refused here, though --seconds allows it.
                if (!secs || *secs <= 0) return ConfigError{"--hours: not a number of hours: " + v};
                out.hours = *secs;
                out.hoursGiven = true;
            }
        } else if (a == "--report") {
            if (!(err = value(v))) out.report = v;
        } else if (a == "--jobs" || a == "--seeds") {
            if (!(err = value(v))) {
                auto n = ParseInt(v);
                if (!n || *n < 1 || *n > 256) return ConfigError{a + ": expected a number from 1 to 256, not " + v};
                (a == "--jobs" ? out.jobs : out.seeds) = *n;
            }
        } else if (a == "--server") {
            err = value(s.server);
        } else if (a == "--ad-app-id") {
            err = value(s.adAppId);
        } else if (a == "--ad-banner-id") {
            err = value(s.adBannerId);
        } else if (a == "--ad-video-id") {
            err = value(s.adVideoId);
        } else if (a == "--fps") {
            if (!(err = value(v))) {
                auto fps = ParseInt(v);
                if (!fps) return ConfigError{"--fps: not a number: " + v};
                if (auto e = CheckFrameRate(*fps, "--fps")) return e;
                s.frameRate = *fps;
            }
        } else if (a == "--size") {
            if (!(err = value(v))) {
                // Splits at the first 'x': "1080x1920" gives 1080 and 1920, while "1x2x3" fails
                // because "2x3" is no int. The npos test matters for the height, since npos + 1
                // wraps to 0 and would parse the whole text.
                auto x = v.find('x');
                auto w = x == std::string::npos ? std::nullopt : ParseInt(v.substr(0, x));
                auto h = x == std::string::npos ? std::nullopt : ParseInt(v.substr(x + 1));
                if (!w || !h) return ConfigError{"--size: expected WIDTHxHEIGHT, not " + v};
                if (auto e = CheckWindow(*w, *h, "--size")) return e;
                s.windowWidth = *w;
                s.windowHeight = *h;
                out.sizeGiven = true;
            }
        } else if (a == "--scene") {
            err = value(out.scene);
        } else if (a == "--pref") {
            if (!(err = value(v))) {
                // Only the first '=' separates, so "a=b=c" sets a to "b=c". The value may be
                // empty, the key may not.
                auto eq = v.find('=');
                if (eq == std::string::npos || eq == 0) return ConfigError{"--pref: expected KEY=VALUE, not " + v};
                out.prefs.emplace_back(v.substr(0, eq), v.substr(eq + 1));
            }

        } else if (a == "--config" || a == "--data-dir") {
            err = value(v);  // read above
        } else {
            out.unknown.push_back(a);
        }
        if (err) return err;
    }
    // Checked once all layers are in, so a malformed address in the file does no harm when the
    // environment or --server replaces it. An empty address skips the check, as it asks for a
    // local server.
    if (!s.server.empty() && !ParseServerAddress(s.server))
        return ConfigError{"server address must be HOST or HOST:PORT (port 1 to 65535), not \"" + s.server + "\""};
    return std::nullopt;
}

std::string UsageText() {
    // Kept by hand beside ParseOptions: a new flag needs an entry here, and the defaults quoted (5
    // seconds, 405x720, begin) repeat the initialisers in Options and Settings.
    return "usage: quillast [options]\n"
           "  --headless            run without a window and print what happened\n"
           "  --seconds N           how long a headless, simulated or screenshot run plays (default 5)\n"
           "  --simulate            play with a scripted player, faster than real time\n"
           "  --screenshot FILE     play a scripted run, then render offscreen to a PNG (720x1280, or --size)\n"
           "  --press PATH[:SECS]   with --screenshot: then press the button at that node path and play\n"
           "                        SECS more seconds (default 0.5; repeatable)\n"
           "  --simulate --player NAME --hours H --report DIR\n"
           "                        the balance simulator: scripted players (hero, smart, smart-no-rebirth;\n"
           "                        repeatable) play H hours each; DIR gets index.html, series.csv and\n"
           "                        summary.json (runs already in DIR are compared on the same plots)\n"
           "  --seeds K, --jobs N   with the simulator: K seeds per player from --seed up, N runs at once\n"
           "  --tutorial            headless and screenshot runs start with the title and the tutorial\n"
           "  --restore-backup DATE|latest   put a daily backup of the store back (data-dir/backups)\n"
           "  --seed N              seed of the random source\n"
           "  --data-dir DIR        where the store and the log live\n"
           "  --config FILE         settings file (default: settings.json in the XDG config directory)\n"
           "  --server HOST[:PORT]  game server address (without a port: 4050 and 4051)\n"
           "  --ad-app-id ID, --ad-banner-id ID, --ad-video-id ID   advertising ids\n"
           "  --fps 60|30           frame cap\n"
           "  --size WxH            first window size (default 405x720)\n"
           "  --show-settings       print the settings in force and stop\n"
           "  --scene NAME          first scene (default begin)\n"
           "  --pref KEY=VALUE      headless and screenshot runs: a store value set first (a whole number\n"
           "                        within an int as an int, a decimal as a float, else text)\n"
           "environment: QUILLAST_SERVER, QUILLAST_AD_APP_ID, QUILLAST_AD_BANNER_ID, QUILLAST_AD_VIDEO_ID,\n"
           "  QUILLAST_FRAME_RATE, QUILLAST_DATA_DIR, QUILLAST_CONFIG, XDG_CONFIG_HOME, XDG_DATA_HOME\n";
}

std::string DescribeSettings(const Options& o) {
    const Settings& s = o.settings;
    std::ostringstream out;
    // Values are written without quoting or escaping, so a reader should split each line at the
    // first '='. The two window settings share one line, such as window=405x720.
    out << "config=" << o.configFile.string() << "\n"
        << "data=" << o.dataDir.string() << "\n"
        << "server=" << s.server << "\n"
        << "adAppId=" << s.adAppId << "\n"
        << "adBannerId=" << s.adBannerId << "\n"
        << "adVideoId=" << s.adVideoId << "\n"
        << "frameRate=" << s.frameRate << "\n"
        << "window=" << s.windowWidth << "x" << s.windowHeight << "\n";
    return out.str();
}

}  // namespace app
