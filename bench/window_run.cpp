// The game in a real window, played by the scripted drag player or left idle, and what that costs:
// CPU of the whole process (every thread), frame intervals, resident memory, the text cache.
// Needs a display; run it under Xvfb with scripts/window_cost.sh for the figures.
//
//   bench_window_run [--seconds N] [--warmup N] [--fps 60|30] [--idle] [--size WxH] [--picture PNG]
//                    [--data-dir PROFILE]
// With a profile (a data directory, such as scripts/late_game_profile.sh writes) the run plays a
// copy of it, so the profile stays as it was and runs repeat.
#include <SDL.h>
#include <SDL_image.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/register_all.h"
#include "bench/proc_status.h"
#include "app/shortcuts.h"
#include "battle/simulated_player.h"
#include "core/keys.h"
#include "game/game_clock.h"
#include "platform/prefs.h"
#include "platform/engine.h"
#include "platform/headless.h"
#include "sdl/front_end.h"
#include "sdl/sprites.h"

namespace {

using Clock = std::chrono::steady_clock;

// Adds user and system time, each split into whole seconds and microseconds: 1 s + 250000 us of
// user time and 0 s + 500000 us of system time give 1.75. The total runs from the start of the
// process, so a span is the difference of two calls.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The field is the label as it stands in the process status text, colon included, such as
// "VmRSS:".
long StatusKb(const char* field) {
    return ProcStatusKb(field);
}

// Sorts its own copy, so the caller's samples keep their order. The rank is rounded to the nearest
// index: with 4 values and p 0.5, 0.5 * 3 + 0.5 = 2 picks the third smallest. p 1.0 gives the
// maximum, and no samples give 0.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    // Keeps the index inside the vector even if p is above 1.
    return v[std::min(i, v.size() - 1)];
}

void SavePicture(SDL_Renderer* r, const std::string& file) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(r, &w, &h);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    // The surface has the renderer's output size and the same pixel format as the read, so the
    // pixels go straight into its rows. If the surface can't be made or the read fails, no file is
    // written.
    if (s && SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) == 0) {
        IMG_SavePNG(s, file.c_str());
    }
    // SDL_FreeSurface accepts null, so this also covers a surface that was not created.
    SDL_FreeSurface(s);
}

}  // namespace

int main(int argc, char** argv) {
    sdl::TuneMemoryForRasters();
    double seconds = 60, warmup = 10;
    int fps = 60, width = 405, height = 720;
    bool idle = false;
    std::string picture;  // the window's last frame as a PNG
    std::string profile;  // a data directory to play a copy of
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the following argument and moves i past it, so the loop doesn't read a value as an
        // option. When nothing follows it gives an empty string, which atof and atoi turn into 0.
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (a == "--seconds") {
            seconds = std::atof(next().c_str());
        } else if (a == "--warmup") {
            warmup = std::atof(next().c_str());
        } else if (a == "--fps") {
            fps = std::atoi(next().c_str());
        } else if (a == "--idle") {
            idle = true;
        } else if (a == "--picture") {
            picture = next();
        } else if (a == "--data-dir") {
            profile = next();
        } else if (a == "--size") {
            std::string v = next();
            // Both numbers are required: "405x720" fills two fields and goes on, while "405" fills
            // one and ends the run with code 2.
            if (std::sscanf(v.c_str(), "%dx%d", &width, &height) != 2) return 2;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--seconds N] [--warmup N] [--fps 60|30] [--idle] [--size WxH] [--picture PNG]"
                         " [--data-dir PROFILE]\n",
                         argv[0]);
            return 2;
        }
    }

    platform::HeadlessDriver::Options dopt;
    dopt.registerTypes = [](platform::Registry& r) { app::RegisterAll(r); };
    std::filesystem::path copy;
    if (!profile.empty()) {
        std::error_code ec;
        // The process id in the name keeps runs going on at the same time apart; a directory left
        // under the same name is removed first, so the copy starts from nothing.
        copy = std::filesystem::temp_directory_path() / ("window_run." + std::to_string(::getpid()));
        std::filesystem::remove_all(copy, ec);
        std::filesystem::copy(profile, copy, std::filesystem::copy_options::recursive, ec);
        // The copy call has overwritten ec by now, so this tests the copy alone and not the
        // removal before it.
        if (ec) {
            std::fprintf(stderr, "window_run: cannot copy the profile %s: %s\n", profile.c_str(), ec.message().c_str());
            return 2;
        }
        // Set only after a successful copy. From here on a non-empty copy path also means that a
        // profile is being played, which later steps test.
        dopt.dataDir = copy;
    }
    platform::HeadlessDriver driver(std::move(dopt));
    platform::Engine& engine = driver.engine();

    sdl::FrontEnd::Options fo;
    fo.width = width;
    fo.height = height;
    fo.frameCap = fps;
    sdl::FrontEnd front(engine, fo);
    if (!copy.empty()) {
        // The battle screen is measured: a returning player's off-line award and sign-in are
        // taken as read, so no dialog opens over it.
        auto& prefs = engine.prefs();
        // These go in before the scene is loaded, so its objects find them already set when they
        // start.
        prefs.SetString(keys::kOutlineAwardTime, game::GameClock::NowText());
        prefs.SetString(keys::kQianDaoTime, game::GameClock::TodayText());
        // The two times above are always replaced, but a count already in the profile is kept.
        if (!prefs.HasKey(keys::kQianDaoNum)) prefs.SetInt(keys::kQianDaoNum, 1);
    }
    driver.LoadScene("begin");
    // Open reports failure as a text; an empty one means the window is up.
    if (std::string err = front.Open(); !err.empty()) {
        std::fprintf(stderr, "window_run: %s (run it under Xvfb: scripts/window_cost.sh)\n", err.c_str());
        return 0;  // nothing to measure without a display
    }
    app::InstallKeyboardShortcuts(engine);

    auto player = SimulatedPlayer();
    const auto start = Clock::now();
    Clock::time_point lastFrame{};
    // CPU time is never negative, so -1 marks that the measure has not begun.
    double cpuAtWarm = -1, warmAt = 0;
    long rssAtWarm = 0;
    std::vector<double> intervalsMs, frameMs, presentMs, lateMs;
    // The lambda holds references to the locals above, and the report below reads what it gathered
    // once Run has returned.
    front.Run([&](platform::Engine&) {
        auto now = Clock::now();
        double t = std::chrono::duration<double>(now - start).count();
        if (t >= warmup) {
            // The first call past the warm-up only takes the baselines. With a warm-up of 10 s, a
            // call at 10.004 s sets them and one at 10.021 s records the first interval, 17 ms.
            if (cpuAtWarm < 0) {
                cpuAtWarm = CpuSeconds();
                warmAt = t;
                rssAtWarm = StatusKb("VmRSS:");
            } else {
                intervalsMs.push_back(std::chrono::duration<double, std::milli>(now - lastFrame).count());
                frameMs.push_back(front.lastFrame().frameMs);
                presentMs.push_back(front.lastFrame().presentMs);
                lateMs.push_back(front.lastFrame().lateMs);
            }
        }
        // Updated during the warm-up too, and only after the interval has been taken from the old
        // value.
        lastFrame = now;
        if (!idle) player(driver, t);
        // Time is counted from the start of the run, so the defaults stop it at 10 + 60 = 70 s.
        if (t >= warmup + seconds) {
            if (!picture.empty()) SavePicture(front.window()->renderer(), picture);
            front.RequestQuit();
        }
    });
    // Subtracts the moment the baselines were taken, not the requested warm-up, so wall and CPU
    // time cover the same span: an end at 70.010 s with baselines at 10.004 s gives 60.006 s.
    double wall = std::chrono::duration<double>(Clock::now() - start).count() - warmAt;
    double cpu = CpuSeconds() - cpuAtWarm;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(front.window()->renderer(), &info);
    std::printf("window run: %s, %dx%d, cap %d fps, renderer %s, %.0f s measured after %.0f s\n",
                idle ? "idle" : "drag play", width, height, fps, info.name, wall, warmup);
    // The rate is intervals over wall time: 3600 in 60 s is 60.0 fps.
    std::printf("  frames %zu (%.1f fps), interval p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", intervalsMs.size(),
                static_cast<double>(intervalsMs.size()) / wall, Percentile(intervalsMs, 0.5),
                Percentile(intervalsMs, 0.99), Percentile(intervalsMs, 1.0));
    std::printf("  of which the frame and its drawing p50 %.1f ms, p99 %.1f ms; the present p50 %.1f ms, p99 %.1f ms\n",
                Percentile(frameMs, 0.5), Percentile(frameMs, 0.99), Percentile(presentMs, 0.5),
                Percentile(presentMs, 0.99));
    std::printf("  the wait before the present ended late by p50 %.2f ms, p99 %.2f ms\n", Percentile(lateMs, 0.5),
                Percentile(lateMs, 0.99));
    // 30 s of CPU over 60 s is 50 %; several busy threads together can pass 100 %.
    std::printf("  cpu %.1f %% of a core\n", 100 * cpu / wall);
    // Kilobytes over 1024 give megabytes, so 262144 prints as 256.0. VmHWM is the highest resident
    // size of the whole process life, so the peak may come from start-up or the warm-up.
    std::printf("  resident %.1f MB at the start of the measure, %.1f MB at the end (%.1f MB heap and other"
                " private pages, %.1f MB of files), peak %.1f MB\n",
                static_cast<double>(rssAtWarm) / 1024, static_cast<double>(StatusKb("VmRSS:")) / 1024,
                static_cast<double>(StatusKb("RssAnon:")) / 1024, static_cast<double>(StatusKb("RssFile:")) / 1024,
                static_cast<double>(StatusKb("VmHWM:")) / 1024);
    auto& sprites = front.renderer()->sprites();
    // The caches count bytes, hence the division by 1 << 20 here and not by 1024.
    std::printf("  sprite cache %.1f MB\n", static_cast<double>(sprites.bytes()) / (1 << 20));
    auto& texts = front.renderer()->texts();
    std::printf("  text cache %zu strings, %.1f MB; %zu rendered in all\n", texts.size(),
                static_cast<double>(texts.bytes()) / (1 << 20), texts.renders());
    // Only a run with a profile has a directory to remove. An error in removing it is ignored, so
    // the figures already printed still end with code 0.
    if (!copy.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(copy, ec);
    }
    return 0;
}
