// Where the memory goes: ten minutes of late-game drag play (every partner, every skill and its
// coins, a high level with big numbers), the scripted player at the controls and every frame
// drawn offscreen, as fast as it goes. Prints resident memory each minute and at the end what
// holds it: the raster and text caches, the fonts, the decoded sounds, the heap, the scene.
//
//   bench_memory_run [--minutes N] [--size WxH] [--fresh]
#include <SDL.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/register_all.h"
#include "bench/proc_status.h"
#include "battle/game_manager.h"
#include "battle/simulated_player.h"
#include "companions/friend.h"
#include "companions/records.h"
#include "companions/skill_control.h"
#include "core/attribute.h"
#include "core/data_tables.h"
#include "core/keys.h"
#include "platform/engine.h"
#include "platform/headless.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "sdl/mixer_audio.h"
#include "sdl/scene_renderer.h"
#include "sdl/sprites.h"
#include "sdl/text.h"
#include "sdl/video.h"

namespace {

double StatusMb(const char* field) {
    return static_cast<double>(ProcStatusKb(field)) / 1024;
}

double Mb(std::size_t bytes) {
    return static_cast<double>(bytes) / (1 << 20);
}

// A player far into the game: a high level, a big balance, every skill unlocked and lasting.
void WriteLateGame(platform::Prefs& prefs) {
    prefs.SetInt(keys::kLevelNum, 160);
    prefs.SetInt(keys::kMaxLevelNum, 160);
    prefs.SetString(keys::kGoldNum, "3.7e41");
    prefs.SetString(keys::kAttribute1, "1e33");  // hero damage that still takes a few hits a fruit
    WriteEverySkillUnlocked(prefs, 10, 1e6f);
}

}  // namespace

int main(int argc, char** argv) {
    sdl::TuneMemoryForRasters();  // as the game's main does
    double minutes = 10;
    int width = 405, height = 720;  // the game window's default size
    bool fresh = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (a == "--minutes") {
            minutes = std::atof(next().c_str());
        } else if (a == "--size") {
            std::string v = next();
            if (std::sscanf(v.c_str(), "%dx%d", &width, &height) != 2) return 2;
        } else if (a == "--fresh") {
            fresh = true;
        } else {
            std::fprintf(stderr, "usage: %s [--minutes N] [--size WxH] [--fresh]\n", argv[0]);
            return 2;
        }
    }
    // The game's own mixer, so decoded sounds count; no sound card is needed.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const double startMb = StatusMb("VmRSS:");

    Attribute::ResetToStartValues();
    platform::HeadlessDriver::Options o;
    o.registerTypes = [](platform::Registry& r) { app::RegisterAll(r); };
    sdl::MixerAudio* audio = nullptr;
    o.makeAudio = [&]() -> std::unique_ptr<platform::Audio> {
        auto mixer = std::make_unique<sdl::MixerAudio>(std::filesystem::path(QUILLAST_ASSETS_DIR));
        audio = mixer.get();
        return mixer;
    };
    platform::HeadlessDriver d(std::move(o));
    if (!fresh) WriteLateGame(d.engine().prefs());
    d.LoadScene("main");
    d.RunFrames(1);
    auto& scenes = d.engine().scenes();
    if (!fresh) {
        for (Friend* f : scenes.FindBehaviours<Friend>(false)) f->FriendUnlock();
        for (SkillControl* s : scenes.FindBehaviours<SkillControl>(false)) s->SkillClick();
    }

    sdl::Offscreen target(width, height);
    sdl::FontSet fonts;
    fonts.Open(sdl::FontSet::Paths{});
    sdl::SceneRenderer renderer(target.renderer(), d.engine().resources(), fonts, target.surface());
    renderer.sprites().SetAsync(true);  // as the game window runs it

    auto player = SimulatedPlayer();
    const double step = d.step();
    const long frames = static_cast<long>(minutes * 60 / step);
    const long perMinute = static_cast<long>(60 / step);
    std::printf("memory run: %s, %dx%d, %.0f minutes of drag play, every frame drawn\n",
                fresh ? "fresh profile" : "late game", width, height, minutes);
    std::printf("  resident before the game %.1f MB\n", startMb);
    for (long i = 0; i < frames; ++i) {
        player(d, static_cast<double>(i) * step);
        d.RunFrames(1);
        renderer.Draw(d.engine(), target.viewport());
        if ((i + 1) % perMinute == 0)
            std::printf("  minute %2ld: resident %.1f MB (peak %.1f), rasters %.1f MB (budget %.1f), texts %.1f MB\n",
                        (i + 1) / perMinute, StatusMb("VmRSS:"), StatusMb("VmHWM:"), Mb(renderer.sprites().bytes()),
                        Mb(renderer.sprites().budget()), Mb(renderer.texts().bytes()));
    }
    std::fflush(stdout);

    auto* gm = scenes.FindBehaviour<GameManager>();
    std::printf("  resident at the end %.1f MB (%.1f MB private, %.1f MB of files), peak %.1f MB\n",
                StatusMb("VmRSS:"), StatusMb("RssAnon:"), StatusMb("RssFile:"), StatusMb("VmHWM:"));
#if defined(__GLIBC__)
    struct mallinfo2 heap = mallinfo2();
    std::printf("  heap: %.1f MB in use, %.1f MB free but kept, %.1f MB in mapped blocks\n", Mb(heap.uordblks),
                Mb(heap.fordblks), Mb(heap.hblkhd));
#endif
    std::printf("  raster cache: %zu rasters, %.1f MB; %zu made in all\n", renderer.sprites().size(),
                Mb(renderer.sprites().bytes()), renderer.sprites().rasters());
    std::printf("  text cache: %zu strings, %.1f MB; %zu rendered in all\n", renderer.texts().size(),
                Mb(renderer.texts().bytes()), renderer.texts().renders());
    std::printf("  fonts: %zu faces open\n", fonts.opened());
    std::printf("  sounds: %zu clips decoded, %.1f MB\n", audio->LoadedClips(), Mb(audio->LoadedBytes()));
    std::printf("  picture: %.1f MB\n", Mb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4));
    std::printf("  scene: %zu nodes, %zu bodies; pools: %zu coins, %zu damage texts, %zu juice texts\n",
                scenes.liveNodeCount(), d.engine().physics().BodyCount(), gm ? gm->fallGoldPool.size() : 0,
                gm ? gm->damageTextPool.size() + gm->damageTextPool2.size() + gm->damageTextPool3.size() : 0,
                gm ? gm->goldTextPool.size() : 0);
    std::printf("  level %d\n", gm ? gm->levelNums : 0);
    return 0;
}
