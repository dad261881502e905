#include "web/page.h"

#include <SDL.h>
#include <emscripten/emscripten.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <exception>
#include <string>

#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/layout.h"
#include "platform/log.h"
#include "platform/node.h"
#include "platform/prefs.h"
#include "platform/scene.h"

// web/shell/library_quillast.js: nothing to do, but calling it keeps what SDL's audio needs.
extern "C" void quillast_keep_audio_runtime();

namespace web {

namespace {
Page* current = nullptr;
}  // namespace

Page::Page(platform::Engine& engine, Options options)
    : engine_(engine), options_(std::move(options)), front_(engine, [&] {
          auto f = options_.front;
          f.rasterThread = false;  // one thread in a page
          return f;
      }()) {
    current = this;
    // Every commit marks the store for writing out at the end of its frame; several commits of
    // one frame go together.
    engine_.prefs().SetCommitHook([this](long) { storeDirty_ = true; });
}

Page::~Page() {
    if (current == this) current = nullptr;
    engine_.prefs().SetCommitHook({});
}

Page* Page::Current() {
    return current;
}

std::string Page::Open() {
    quillast_keep_audio_runtime();
    FitCanvas();
    return front_.Open();
}

void Page::FitCanvas() {
    // The canvas fills the page's CSS size; SDL makes its backing store that many device pixels
    // (high-DPI), and the game letterboxes its 9:16 inside, so a desktop shows bars at the sides.
    int w = EM_ASM_INT({ return window.innerWidth | 0; });
    int h = EM_ASM_INT({ return window.innerHeight | 0; });
    if (w <= 0 || h <= 0 || (w == cssWidth_ && h == cssHeight_)) return;
    cssWidth_ = w;
    cssHeight_ = h;
    options_.front.width = w;
    options_.front.height = h;
    if (front_.window()) SDL_SetWindowSize(front_.window()->window(), w, h);
}

void Page::Start() {
    lastMs_ = emscripten_get_now();
    // 0 frames per second: the browser's own frame callback, at the display's rate.
    emscripten_set_main_loop_arg(&Page::Tick, this, 0, false);
}

void Page::Tick(void* self) {
    static_cast<Page*>(self)->Frame();
}

void Page::Frame() {
    double now = emscripten_get_now();
    double dt = (now - lastMs_) / 1000.0;
    lastMs_ = now;
    FitCanvas();
    if (pressUp_ > 0 && --pressUp_ == 0) engine_.input().QueueMouseUp({pressX_, pressY_});
    try {
        front_.Step(dt);
    } catch (const std::exception& e) {
        // The desktop ends with one line; the page says it and stops its frames.
        platform::Log(std::string("the game stopped: ") + e.what());
        EM_ASM(
            {
                if (Module.quillastFailed) Module.quillastFailed(UTF8ToString($0));
            },
            e.what());
        emscripten_cancel_main_loop();
        return;
    }
    // A focused text box wants the phone's keyboard: the page focuses an input of its own.
    bool wantText = front_.renderer() && front_.renderer()->stats().focusedInputs > 0;
    if (wantText != textWanted_) {
        textWanted_ = wantText;
        EM_ASM(
            {
                if (Module.quillastTextInput) Module.quillastTextInput($0);
            },
            wantText ? 1 : 0);
    }
    if (!firstFrameDone_) {
        firstFrameDone_ = true;
        EM_ASM({
            if (Module.quillastFirstFrame) Module.quillastFirstFrame();
        });
        if (options_.onFirstFrame) options_.onFirstFrame();
    }
    if (storeDirty_) {
        CopyStore();
        storeDirty_ = false;
        storeUnwritten_ = true;
    }
    // The copy in localStorage holds every commit; IndexedDB gets the file at most once a second
    // (each write carries the whole file and its log).
    if (storeUnwritten_ && now - lastWriteMs_ >= kWriteEveryMs) FlushStore();
    frameMs_[frames_++ % kFramesKept] = emscripten_get_now() - now;
}

std::vector<double> Page::FrameMs() const {
    std::vector<double> out;
    std::size_t n = std::min(frames_, kFramesKept);
    for (std::size_t i = frames_ - n; i < frames_; ++i) out.push_back(frameMs_[i % kFramesKept]);
    return out;
}

namespace {

constexpr const char* kCopyKey = "quillast.store";

std::filesystem::path CopyNumberFile(platform::Engine& e) {
    return e.prefs().FilePath().parent_path() / "store-copy-number";
}

long ReadCopyNumber(const std::filesystem::path& file) {
    std::ifstream in(file);
    long n = 0;
    return in >> n ? n : 0;
}

}  // namespace

void Page::CopyStore() {
    nlohmann::json values = nlohmann::json::object();
    for (const auto& [key, value] : engine_.prefs().Snapshot()) {
        if (const int* i = std::get_if<int>(&value))
            values[key] = {0, *i};
        else if (const float* f = std::get_if<float>(&value))
            values[key] = {1, *f};
        else
            values[key] = {2, std::get<std::string>(value)};
    }
    nlohmann::json copy = {{"number", ++commitCopies_}, {"values", std::move(values)}};
    std::string text = copy.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    EM_ASM(
        {
            try {
                localStorage.setItem(UTF8ToString($0), UTF8ToString($1));
            } catch (e) {
                console.warn("quillast: no copy of the store in localStorage: " + e);
            }
        },
        kCopyKey, text.c_str());
    // The file's number goes to IndexedDB with the store itself.
    std::ofstream(CopyNumberFile(engine_)) << commitCopies_ << "\n";
}

bool Page::RestoreStoreCopy() {
    platform::Prefs& prefs = engine_.prefs();
    long fileNumber = ReadCopyNumber(CopyNumberFile(engine_));
    commitCopies_ = fileNumber;
    int address = EM_ASM_INT(
        {
            var v = null;
            try {
                v = localStorage.getItem(UTF8ToString($0));
            } catch (e) {
            }
            return v ? allocateUTF8(v) : 0;
        },
        kCopyKey);
    if (!address) return false;
    char* raw = reinterpret_cast<char*>(static_cast<std::uintptr_t>(address));
    auto copy = nlohmann::json::parse(raw, nullptr, false);
    free(raw);
    // A store that was set aside as unreadable starts afresh, as on the desktop: its copy is not
    // laid over the new one.
    if (copy.is_discarded() || !copy.contains("number") || !copy.contains("values") || prefs.MovedAside())
        return false;
    long copyNumber = copy["number"].get<long>();
    if (copyNumber <= fileNumber) return false;
    const nlohmann::json& values = copy["values"];
    platform::Prefs::Transaction tx(prefs);
    for (const auto& [key, entry] : prefs.Snapshot())
        if (!values.contains(key)) prefs.DeleteKey(key);
    for (const auto& [key, entry] : values.items()) {
        if (!entry.is_array() || entry.size() != 2) continue;
        int kind = entry[0].get<int>();
        if (kind == 0 && entry[1].is_number_integer())
            prefs.SetInt(key, entry[1].get<int>());
        else if (kind == 1 && entry[1].is_number())
            prefs.SetFloat(key, entry[1].get<float>());
        else if (kind == 2 && entry[1].is_string())
            prefs.SetString(key, entry[1].get<std::string>());
    }
    tx.Commit();
    commitCopies_ = copyNumber;
    platform::Log("the store's last commits came back from the page's copy (number " + std::to_string(copyNumber) +
                  ", the file had " + std::to_string(fileNumber) + ")");
    CopyStore();
    FlushStore();
    return true;
}

void Page::FlushStore() {
    storeDirty_ = false;
    storeUnwritten_ = false;
    lastWriteMs_ = emscripten_get_now();
    EM_ASM({
        if (Module.quillastSyncStore) Module.quillastSyncStore();
    });
}

void Page::SetVisible(bool visible) {
    if (!visible) {
        if (hiddenAtMs_ >= 0) return;
        hiddenAtMs_ = emscripten_get_now();
        emscripten_pause_main_loop();
        SDL_PauseAudio(1);
        if (options_.onHide) options_.onHide();
        if (storeDirty_) CopyStore();
        FlushStore();  // now: a hidden page may be closed without another frame
        return;
    }
    if (hiddenAtMs_ < 0) return;
    double away = (emscripten_get_now() - hiddenAtMs_) / 1000.0;
    hiddenAtMs_ = -1;
    SDL_PauseAudio(0);
    // The time away is not a frame: the game does not jump ahead by it.
    lastMs_ = emscripten_get_now();
    if (options_.onShow) options_.onShow(away);
    if (storeDirty_) {
        CopyStore();
        FlushStore();
    }
    emscripten_resume_main_loop();
}

void Page::Paste(const std::string& text) {
    std::string clean = text;
    std::erase_if(clean, [](char c) { return c == '\r' || c == '\n'; });
    if (!clean.empty()) engine_.input().QueueText(clean);
}

bool Page::Press(const std::string& path) {
    // A tap at the middle of the node: down now, up two frames later.
    platform::Node* n = engine_.scenes().Find(path);
    if (!n || !n->activeInHierarchy()) return false;
    platform::Vec2 screen =
        n->hasRect() ? platform::CanvasToScreen(engine_.screen(), platform::ComputeCanvasRect(*n).center())
                     : platform::WorldToScreen(engine_.screen(), n->position(),
                                               engine_.scenes().mainCamera() && engine_.scenes().mainCamera()->owner
                                                   ? engine_.scenes().mainCamera()->owner->position()
                                                   : platform::Vec2{});
    engine_.input().QueueMouseMove(screen);
    engine_.input().QueueMouseDown(screen);
    pressX_ = screen.x;
    pressY_ = screen.y;
    pressUp_ = 2;
    return true;
}

}  // namespace web

// What the page's script calls (web/shell/page.js).
extern "C" {

EMSCRIPTEN_KEEPALIVE void quillast_page_visible(int visible) {
    if (auto* p = web::Page::Current()) p->SetVisible(visible != 0);
}

EMSCRIPTEN_KEEPALIVE void quillast_paste(const char* text) {
    if (auto* p = web::Page::Current()) p->Paste(text ? text : "");
}

EMSCRIPTEN_KEEPALIVE void quillast_flush_store() {
    if (auto* p = web::Page::Current()) p->FlushStore();
}

// The test hooks: the page exposes them only with ?test=1.
EMSCRIPTEN_KEEPALIVE const char* quillast_labels() {
    static std::string text;
    auto* p = web::Page::Current();
    text = p ? p->Labels() : std::string();
    return text.c_str();
}

// The frame times as text, one number a line.
EMSCRIPTEN_KEEPALIVE const char* quillast_frame_ms() {
    static std::string text;
    text.clear();
    if (auto* p = web::Page::Current())
        for (double ms : p->FrameMs()) text += std::to_string(ms) + "\n";
    return text.c_str();
}

EMSCRIPTEN_KEEPALIVE int quillast_press(const char* path) {
    auto* p = web::Page::Current();
    return p && path && p->Press(path) ? 1 : 0;
}
}
