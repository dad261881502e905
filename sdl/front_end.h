#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/components.h"

#include "sdl/frame_limiter.h"
#include "sdl/scene_renderer.h"
#include "sdl/text.h"
#include "sdl/video.h"

namespace platform {
class Engine;
}

namespace sdl {

// The game in a window: pumps SDL events into the engine's input, runs frames, draws them and
// keeps to the frame cap.
class FrontEnd {
  public:
    struct Options {
        std::string title = "Quillast";
        int width = 405;
        int height = 720;
        int frameCap = 60;  // the lower of this and the game's target frame rate wins
        FontSet::Paths fonts;
        std::string screenshotDir;  // F12 saves the window's picture here
        bool rasterThread = true;   // new sprite sizes rastered on a worker (none in a web page)
    };

    FrontEnd(platform::Engine& engine, Options options);
    ~FrontEnd();
    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;

    // Opens the window; an empty string, or why it could not.
    std::string Open();

    // Runs until the window closes or RequestQuit. `afterFrame` runs after each presented frame (the first one
    // marks the game as interactive).
    void Run(const std::function<void(platform::Engine&)>& afterFrame = {});
    void RequestQuit() { quit_ = true; }
    // One frame for a caller that owns the loop (a browser's frame callback): events, the
    // engine's frame, its drawing and the picture shown, with no pacing.
    void Step(double dt);

    // Where the last frame's time went (benchmarks read it after each frame).
    struct FrameTimes {
        double frameMs = 0;    // the engine's frame with its drawing
        double presentMs = 0;  // handing the picture to the display
        double lateMs = 0;     // how much later than asked the wait before it ended
    };
    const FrameTimes& lastFrame() const { return lastFrame_; }

    Window* window() const { return window_.get(); }
    SceneRenderer* renderer() const { return renderer_.get(); }

    // One SDL event into the engine (public for tests with synthetic events).
    void HandleEvent(const SDL_Event& e);

    // The window's colour before the first frame: the loaded scene's camera background.
    SDL_Color FirstColour() const;

  private:
    static constexpr platform::Color kNoSceneColour{0.12f, 0.14f, 0.2f, 1};

    void SyncScreen();
    bool Drawable() const;
    void LogFrames(std::uint64_t frames, double seconds, std::vector<double>& intervalsMs);
    void SaveWindowPicture();
    bool AdOverlayTakes(const SDL_FPoint& out, bool down);
    // Text input on while a text box has the focus (the on-screen keyboard on a phone).
    void SyncTextInput();

    platform::Engine& engine_;
    Options options_;
    FontSet fonts_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<SceneRenderer> renderer_;
    FrameLimiter limiter_;
    FrameTimes lastFrame_;
    bool quit_ = false;
    bool textInput_ = false;
    bool sdlStarted_ = false;
    bool shotWanted_ = false;
    bool stepHook_ = false;
    bool drawable_ = true;
    int shots_ = 0;
};

}  // namespace sdl
