// The game in a web page. The page's script (web/shell/page.js) turns the URL's parameters into
// the desktop's flags, mounts the browser's store at /data and loads it before main runs.
#include <emscripten/emscripten.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/register_all.h"
#include "app/run.h"
#include "app/shortcuts.h"
#include "core/keys.h"
#include "core/notice_board.h"
#include "game/game_clock.h"
#include "online/server_host.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/notice.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "sdl/mixer_audio.h"
#include "shop/shop_control.h"
#include "tutorial/new_hand_teacher.h"
#include "web/browser_clipboard.h"
#include "web/page.h"

namespace {

std::unique_ptr<platform::Engine> engine;
std::unique_ptr<web::Page> page;

std::string PageString(const char* field) {
    int address = EM_ASM_INT(
        {
            var v = Module[UTF8ToString($0)];
            return v ? allocateUTF8(String(v)) : 0;
        },
        field);
    char* s = reinterpret_cast<char*>(static_cast<std::uintptr_t>(address));
    if (!s) return {};
    std::string out(s);
    free(s);
    return out;
}

// The page going hidden is the player leaving: the off-line award counts from now, as it counts
// from a closed game's last moment; coming back measures it, as a start does.
void MarkAway() {
    auto& p = engine->prefs();
    if (!p.HasKey(keys::kTeacherOver3) || !p.HasKey(keys::kOutlineAwardTime) ||
        p.HasKey(keys::kOfflineAwardPending))
        return;
    p.SetString(keys::kOutlineAwardTime, game::GameClock::NowText());
}

void MeasureAway() {
    if (auto* shop = engine->scenes().FindBehaviour<ShopControl>()) {
        shop->MeasureOffline();
        shop->OutLineAwardTest();
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        app::Options options;
        if (auto err = app::ParseOptions(args, app::ProcessEnv(), options)) {
            std::cerr << "quillast: " << err->message << "\n";
            return 1;
        }
        for (const auto& w : options.warnings) std::cerr << "quillast: warning: " << w << "\n";
        app::ApplySettings(options.settings);
        // The game server: ?server=ws://..., else the page's own host at /ws.
        std::string server = PageString("quillastServer");
        if (!server.empty()) ServerHost::ip = server;
        NewHandTeacher::runs = PageString("quillastTutorial") != "0";

        platform::Engine::Options eo;
        eo.dataDir = options.dataDir;
        eo.seed = options.seed.value_or(
            static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
        eo.audio = std::make_unique<sdl::MixerAudio>(std::filesystem::path(QUILLAST_ASSETS_DIR));
        eo.clipboard = std::make_unique<web::BrowserClipboard>();
        engine = std::make_unique<platform::Engine>(std::move(eo));
        engine->MakeCurrent();
        app::RegisterAll(engine->registry());
        common::NoticeBoard::Install(*engine);
        // A store that could not be read at all was set aside for a fresh one: the player is told
        // on the page, where no terminal shows the log line.
        if (const auto& aside = engine->prefs().MovedAside())
            platform::PostNotice("The saved game could not be read. It is kept as " + aside->filename().string() +
                                 " in the browser, and a new game has started.");

        web::Page::Options po;
        po.front.frameCap = options.settings.frameRate;
        po.onHide = MarkAway;
        po.onShow = [](double) { MeasureAway(); };
        po.onFirstFrame = [] {
            platform::Log("first frame after " +
                          std::to_string(static_cast<int>(emscripten_get_now())) + " ms");
        };
        po.labels = [] { return app::DescribeLabels(*engine, 1000); };
        page = std::make_unique<web::Page>(*engine, std::move(po));
        page->RestoreStoreCopy();
        for (const auto& [key, value] : options.prefs) app::SetPref(engine->prefs(), key, value);
        engine->scenes().LoadSceneNow(app::StartScene(options, std::cerr));
        if (std::string e = page->Open(); !e.empty()) {
            std::cerr << "quillast: " << e << "\n";
            return 1;
        }
        app::InstallKeyboardShortcuts(*engine);
        page->Start();
    } catch (const std::exception& e) {
        std::cerr << "quillast: cannot start the game: " << e.what() << "\n";
        EM_ASM(
            {
                if (Module.quillastFailed) Module.quillastFailed(UTF8ToString($0));
            },
            e.what());
        return 1;
    }
    return 0;
}
