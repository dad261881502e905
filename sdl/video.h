#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "sdl/letterbox.h"

namespace sdl {

// Something to draw on: a window's renderer, or a surface for offscreen frames.
class Target {
  public:
    virtual ~Target() = default;
    virtual SDL_Renderer* renderer() const = 0;
    // Size in output pixels (the drawable, which is larger than the window on high-DPI screens).
    virtual SDL_Point OutputSize() const = 0;
    Viewport viewport() const {
        SDL_Point s = OutputSize();
        return Letterbox(s.x, s.y);
    }
};

// The game window: portrait, resizable, high-DPI aware. It opens hidden; Show() maps it once there
// is a first picture to put in it.
//
// The renderer: SDL_RENDER_DRIVER when set; else the GPU through SDL (with vsync) when there is
// one, and SDL's software renderer when the only GL would itself be drawn on the CPU (no render
// node, or llvmpipe and the like), since our compositor beats a software GL by far. A software
// window draws straight into the window's own surface (see surface()).
class Window final : public Target {
  public:
    // Null and a message when SDL has no display or no renderer.
    static std::unique_ptr<Window> Open(const std::string& title, int w, int h, std::string* error);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Renderer* renderer() const override { return renderer_; }
    SDL_Point OutputSize() const override;
    SDL_Point WindowSize() const;
    SDL_Window* window() const { return window_; }
    bool software() const { return software_; }
    // The renderer waits for the display's refresh when it presents (asked for; it may not hold).
    bool vsync() const { return vsync_; }
    void SetVsync(bool on);

    // With the software renderer, the window's own pixels (ARGB8888 or XRGB8888) for the CPU
    // compositor; null otherwise. The surface changes when the window is resized: ask again.
    SDL_Surface* surface() const;

    void Show();
    // Fills the whole window with one colour and presents it.
    void Paint(SDL_Color c);

    // Pointer position in window coordinates -> output pixels.
    SDL_FPoint ToOutput(float wx, float wy) const;

  private:
    Window() = default;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool software_ = false;
    bool vsync_ = false;
};

// Names a GL renderer string as a rasteriser that runs on the CPU (llvmpipe, softpipe, swrast...).
bool IsSoftwareGl(const std::string& glRenderer);

// A surface with the software renderer on it: screenshots, tests, benchmarks. Needs no display.
class Offscreen final : public Target {
  public:
    Offscreen(int w, int h);
    ~Offscreen() override;
    Offscreen(const Offscreen&) = delete;
    Offscreen& operator=(const Offscreen&) = delete;

    bool ok() const { return renderer_ != nullptr; }
    SDL_Renderer* renderer() const override { return renderer_; }
    SDL_Point OutputSize() const override { return {surface_ ? surface_->w : 0, surface_ ? surface_->h : 0}; }
    SDL_Surface* surface() const { return surface_; }

    // Empty string on success, else the reason.
    std::string SavePng(const std::string& file) const;

  private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

}  // namespace sdl
