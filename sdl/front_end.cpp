/*
 * Ties the game engine to an SDL window: events become engine input, the engine is stepped, and
 * its render hook draws the scene before the result is presented. Open has to succeed before Run
 * or Step, as both use the window and renderer it creates. Run owns the loop and paces it by vsync
 * or by its own wait, while Step does a single frame with the caller's time step and never waits.
 * Screenshots and text input are only requested during a frame and carried out at fixed points
 * later in it.
 */
#include "sdl/front_end.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/ads.h"
#include "platform/camera.h"
#include "platform/components.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "sdl/keys.h"

namespace sdl {

// The limiter reads options_, not the moved-from parameter, so options_ has to be declared before
// limiter_ in the class.
FrontEnd::FrontEnd(platform::Engine& engine, Options options)
    : engine_(engine), options_(std::move(options)), limiter_(options_.frameCap) {}

// The order matters. The hook captures this object and draws with renderer_, so it goes first; the
// renderer was built on the window's own SDL renderer, so it goes before the window. The SDL
// subsystems are shut down last, and only if Open started them.
FrontEnd::~FrontEnd() {
    if (textInput_) SDL_StopTextInput();
    engine_.SetRenderHook({});
    renderer_.reset();
    window_.reset();
    if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// Returns an empty string on success, else the reason. After a failure part of the setup may be in
// place, and the destructor undoes it.
std::string FrontEnd::Open() {
    // If video was already running, someone else owns it, and sdlStarted_ stays false so that the
    // destructor leaves it alone.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
            return std::string("no display: ") + SDL_GetError();
        sdlStarted_ = true;
    }
    IMG_Init(IMG_INIT_PNG);
    if (std::string err = fonts_.Open(options_.fonts); !err.empty()) return err;
    std::string err;
    window_ = Window::Open(options_.title, options_.width, options_.height, &err);
    if (!window_) return err;
    // A software window is composited on the CPU straight into its own pixels: SDL's software
    // paths for scaled and faded textures cost several times more.
    renderer_ =
        std::make_unique<SceneRenderer>(window_->renderer(), engine_.resources(), fonts_, window_->surface());
    renderer_->sprites().SetAsync(options_.rasterThread);  // new sizes are rastered off the frame
    // The window shows the first scene's colour from its first moment, not black until the
    // first frame is drawn.
    window_->Show();
    // Pumping only gathers events into SDL's queue; they are handled at the first poll in Run or
    // Step.
    SDL_PumpEvents();
    window_->Paint(FirstColour());
    SDL_RendererInfo info;
    // A failure here costs only the log line.
    if (SDL_GetRendererInfo(window_->renderer(), &info) == 0) {
        SDL_Point out = window_->OutputSize();
        platform::Log(std::string("window: renderer ") + info.name + ", " + std::to_string(out.x) + "x" +
                      std::to_string(out.y) + " pixels" + (renderer_->direct() ? ", drawn on the CPU" : "") +
                      (window_->vsync() ? ", vsync" : ""));
    }
    SDL_StopTextInput();  // on by default on desktops; only a focused text field wants it
    // Gives the engine the real output size before its first frame.
    SyncScreen();
    return {};
}

SDL_Color FrontEnd::FirstColour() const {
    platform::Camera* cam = platform::Camera::main();
    return ToSdl(cam ? cam->background : kNoSceneColour);
}

void FrontEnd::SyncScreen() {
    // The engine works in output pixels; pointer events are converted to them as they come in.
    SDL_Point out = window_->OutputSize();
    if (out.x <= 0 || out.y <= 0) return;  // minimised: keep the last real size
    engine_.screen().width = out.x;
    engine_.screen().height = out.y;
    // The renderer keeps the surface it was given, so after a size change it must be handed the
    // current one.
    if (renderer_ && renderer_->direct()) renderer_->SetDirectSurface(window_->surface());
}

// Tells whether a playing ad video swallows a pointer event at this output point. With any other
// kind of ads service the cast gives null and the event goes on to the game. Only a press can hit
// the close button; moves are just swallowed.
bool FrontEnd::AdOverlayTakes(const SDL_FPoint& out, bool down) {
    auto* video = dynamic_cast<platform::LocalRewardedVideo*>(&engine_.ads());
    if (!video || !video->Showing()) return false;
    if (down) {
        // The button's rect is in canvas units, so the point is converted before the two are
        // compared.
        CanvasPoint c = ToCanvas(window_->viewport(), out.x, out.y);
        SDL_FRect b = SceneRenderer::AdCloseButton();
        if (c.x >= b.x && c.x <= b.x + b.w && c.y >= b.y && c.y <= b.y + b.h) video->PressClose();
    }
    return true;  // the overlay covers the game
}

void FrontEnd::HandleEvent(const SDL_Event& e) {
    platform::InputSystem& in = engine_.input();
    switch (e.type) {
        case SDL_QUIT:
            quit_ = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) SyncScreen();
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // SDL also reports touches as mouse events with this id. The finger events below
            // handle them already, so without this test one tap would count twice.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            SDL_FPoint p = window_->ToOutput(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            if (down && AdOverlayTakes(p, true)) break;
            if (down) {
                in.QueueMouseDown({p.x, p.y});
            } else {
                in.QueueMouseUp({p.x, p.y});  // a release always goes through, so no press hangs
            }
            break;
        }
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            SDL_FPoint p = window_->ToOutput(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            if (AdOverlayTakes(p, false)) break;
            in.QueueMouseMove({p.x, p.y});
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            SDL_Point out = window_->OutputSize();
            // Finger positions are fractions of the window: 0.5 across a 1920-pixel output is 960.
            SDL_FPoint p{e.tfinger.x * static_cast<float>(out.x), e.tfinger.y * static_cast<float>(out.y)};
            // SDL's finger ids are 64 bits wide; the low 31 make a non-negative int, and the same
            // finger keeps the same id from press to release.
            auto id = static_cast<int>(e.tfinger.fingerId & 0x7fffffff);
            if (e.type == SDL_FINGERDOWN) {
                if (AdOverlayTakes(p, true)) break;
                in.QueueTouch(id, platform::TouchPhase::Began, {p.x, p.y});
            } else if (e.type == SDL_FINGERMOTION) {
                if (AdOverlayTakes(p, false)) break;
                in.QueueTouch(id, platform::TouchPhase::Moved, {p.x, p.y});
            } else {
                // As with the mouse, a release is passed on even under the overlay, so a touch
                // begun before the video still ends.
                in.QueueTouch(id, platform::TouchPhase::Ended, {p.x, p.y});
            }
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Auto-repeat is dropped for everything below, so a held key gives one press and a
            // held paste shortcut pastes once.
            if (e.key.repeat) break;
            if (e.key.keysym.sym == SDLK_F12) {
                // Only noted here: the picture is taken once the frame has been drawn.
                if (e.type == SDL_KEYDOWN) shotWanted_ = true;
                break;
            }
            // Paste goes to the focused text box as typed text (the save box takes a whole save).
            const bool ctrl = (e.key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
            // Ctrl+V, the platform key with V, and Shift+Insert all paste. The press itself is not
            // queued as a key.
            if (e.type == SDL_KEYDOWN &&
                ((ctrl && e.key.keysym.sym == SDLK_v) ||
                 ((e.key.keysym.mod & KMOD_SHIFT) && e.key.keysym.sym == SDLK_INSERT))) {
                std::string pasted = engine_.clipboard().GetText();
                // Line breaks are removed, so text that was wrapped when copied comes out in one
                // piece: "ab", a line break and "cd" give "abcd".
                std::erase_if(pasted, [](char c) { return c == '\r' || c == '\n'; });
                if (!pasted.empty()) in.QueueText(pasted);
                break;
            }
            int key = EngineKey(e.key.keysym.sym);
            // Zero means the engine has no code for this key.
            if (key == 0) break;
            if (key == kKeyEscape && e.type == SDL_KEYDOWN) {
                auto* video = dynamic_cast<platform::LocalRewardedVideo*>(&engine_.ads());
                if (video && video->Showing()) {
                    video->PressClose();  // Escape closes the topmost thing: the video
                    break;
                }
            }
            in.QueueKey(key, e.type == SDL_KEYDOWN);
            break;
        }
        case SDL_TEXTINPUT:
            // SDL sends whole pieces of UTF-8 here, not key codes, so one event can hold several
            // bytes or characters.
            in.QueueText(e.text.text);
            break;
        default:
            break;
    }
}

// Has to run after the scene is drawn and before it is presented, because SDL does not keep the
// drawn picture valid after a present. The request is cleared first, so a failure is not tried
// again on every frame.
void FrontEnd::SaveWindowPicture() {
    shotWanted_ = false;
    SDL_Point out = window_->OutputSize();
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, out.x, out.y, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return;
    if (SDL_RenderReadPixels(window_->renderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) ==
        0) {
        std::string dir = options_.screenshotDir.empty() ? std::string(".") : options_.screenshotDir;
        // The name joins SDL's millisecond clock and a counter: the first picture, five seconds
        // in, ends in 5000-1.png. The counter keeps two pictures from the same millisecond apart.
        std::string file =
            dir + "/quillast-" + std::to_string(SDL_GetTicks()) + "-" + std::to_string(++shots_) + ".png";
        if (IMG_SavePNG(s, file.c_str()) == 0) {
            platform::Log("window picture saved: " + file);
        } else {
            platform::Log("cannot save the window picture " + file + ": " + IMG_GetError());
        }
    }
    SDL_FreeSurface(s);
}

// False while the window is minimised or hidden, and also when the CPU path has no surface to draw
// into. The game still advances in that state.
bool FrontEnd::Drawable() const {
    Uint32 flags = SDL_GetWindowFlags(window_->window());
    if (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) return false;
    return !renderer_->direct() || window_->surface() != nullptr;
}

// Loops until a quit event. Each round handles events, steps and draws the engine, waits if vsync
// is not pacing, presents, and then settles how the next round is paced. afterFrame may be empty.
void FrontEnd::Run(const std::function<void(platform::Engine&)>& afterFrame) {
    using Clock = std::chrono::steady_clock;
    auto nanos = [](Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    };
    quit_ = false;
    bool drawable = true;
    // The hook holds a reference to the local `drawable`, so it must be removed before this
    // function returns.
    engine_.SetRenderHook([this, &drawable](platform::Engine& e) {
        if (drawable) renderer_->Draw(e, window_->viewport());
    });
    Clock::time_point last = Clock::now();
    Clock::time_point lastShown = last;
    const Clock::time_point began = last;
    std::uint64_t frames = 0;
    std::vector<double> intervalsMs;
    VsyncWatch watch(limiter_.period_ns());
    bool vsyncPaces = false;
    while (!quit_) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) HandleEvent(e);
        // Leaves at once, so no further frame is run after a quit.
        if (quit_) break;
        Clock::time_point now = Clock::now();
        // Measured from the start of one frame to the start of the next, so it includes the wait
        // and the present. The first is close to zero.
        double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        // A minimised window keeps the game running and draws nothing.
        drawable = Drawable();
        // The render hook draws with the value of `drawable` set just above, so that must be
        // refreshed first.
        engine_.Frame(dt);
        Clock::time_point drawn = Clock::now();
        lastFrame_.frameMs = std::chrono::duration<double, std::milli>(drawn - now).count();
        // Vsync paces the frames while it holds the rate; else (a virtual display, a faster
        // display, a minimised window) the loop waits to the frame's deadline itself, before the
        // picture goes up, so pictures come at even intervals however long each took to draw.
        std::int64_t sleepNs = limiter_.Pace(nanos(drawn));
        if (!vsyncPaces || !drawable) PreciseSleep(sleepNs);
        Clock::time_point shown = Clock::now();
        lastFrame_.lateMs = static_cast<double>(nanos(shown) - nanos(drawn) - sleepNs) / 1e6;
        if (drawable) {
            if (shotWanted_) SaveWindowPicture();
            SDL_RenderPresent(window_->renderer());
        }
        lastFrame_.presentMs = std::chrono::duration<double, std::milli>(Clock::now() - shown).count();
        // Taken between the ends of two presents, which is the rhythm seen on screen and the one
        // the vsync watch judges.
        double intervalNs = std::chrono::duration<double, std::nano>(Clock::now() - lastShown).count();
        lastShown = Clock::now();
        // The first interval runs from the start of the loop and not from a present, so it is left
        // out.
        if (frames > 0) intervalsMs.push_back(intervalNs / 1e6);
        ++frames;
        if (frames % 600 == 0)
            LogFrames(frames, std::chrono::duration<double>(Clock::now() - began).count(), intervalsMs);

        // Follows the engine's frame because it reads the renderer's count of focused text fields.
        SyncTextInput();
        if (afterFrame) afterFrame(engine_);

        int target = engine_.screen().targetFrameRate;
        // The game can lower the rate but not raise it past the cap: with a cap of 60, a target of
        // 30 gives 30, a target of 120 gives 60, and 0 or less gives 60.
        int cap = target > 0 ? std::min(options_.frameCap, target) : options_.frameCap;
        if (cap != limiter_.rate()) {
            // SetRate also discards the running deadline, so it is called only on a change. The
            // watch starts over because its idea of a short interval depends on the period.
            limiter_.SetRate(cap);
            watch = VsyncWatch(limiter_.period_ns());
        }
        // The order of the tests matters: Holds counts every interval it is given, so frames that
        // were not drawn, or were shown without vsync, must not reach it. At 60 fps an interval
        // under 12.5 ms is short, and the thirteenth short one in a window of 60 frames fails the
        // watch. The result decides the next frame's wait.
        vsyncPaces =
            drawable && window_->vsync() && frames > 1 && watch.Holds(static_cast<std::int64_t>(intervalNs));
        // A failed watch never recovers, so vsync is turned off and the loop's own wait takes
        // over.
        if (window_->vsync() && watch.failed()) {
            window_->SetVsync(false);
            platform::Log("window: vsync does not hold " + std::to_string(cap) +
                          " fps here; waiting instead");
        }
    }
    // Removes the hook while the local it refers to still exists.
    engine_.SetRenderHook({});
}

// Keeps SDL's text input on exactly while some text field has the focus. SDL is called only on a
// change, and textInput_ tells the destructor whether to stop it.
void FrontEnd::SyncTextInput() {
    bool wantText = renderer_->stats().focusedInputs > 0;
    if (wantText == textInput_) return;
    if (wantText) {
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
    textInput_ = wantText;
}

// One frame for a caller that keeps its own time: no waiting, no frame statistics, and a quit
// event only sets quit_.
void FrontEnd::Step(double dt) {
    if (!stepHook_) {
        // Installed once and kept between calls, so it reads the member drawable_; a local would
        // be gone by the next call.
        engine_.SetRenderHook([this](platform::Engine& e) {
            if (drawable_) renderer_->Draw(e, window_->viewport());
        });
        stepHook_ = true;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
    // Set before the engine's frame, because the hook reads it while that frame is drawn.
    drawable_ = Drawable();
    engine_.Frame(dt);
    if (drawable_) {
        if (shotWanted_) SaveWindowPicture();
        SDL_RenderPresent(window_->renderer());
    }
    SyncTextInput();
}

void FrontEnd::LogFrames(std::uint64_t frames, double seconds, std::vector<double>& intervalsMs) {
    std::string line = "window: " + std::to_string(frames) + " frames in " +
                       std::to_string(static_cast<int>(seconds)) + " s, " +
                       std::to_string(static_cast<int>(static_cast<double>(frames) / seconds + 0.5)) + " fps";
    if (!intervalsMs.empty()) {
        // With 600 intervals this is index 594, so about one in a hundred is longer. The index is
        // always below the size, so a non-empty list is enough.
        auto p99 = intervalsMs.begin() + static_cast<std::ptrdiff_t>(intervalsMs.size() * 99 / 100);
        // Puts just this one element in its sorted place, cheaper than a full sort. The rest are
        // left shuffled, which does not matter as the list is emptied next.
        std::nth_element(intervalsMs.begin(), p99, intervalsMs.end());
        char buf[64];
        std::snprintf(buf, sizeof buf, ", frame interval p99 %.1f ms", *p99);
        line += buf;
        // Starts the next report afresh and keeps the list from growing for as long as the game
        // runs.
        intervalsMs.clear();
    }
    platform::Log(line);
}

}  // namespace sdl
