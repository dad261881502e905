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

// The game window: portrait, resizable, high-DPI aware.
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

    // Pointer position in window coordinates -> output pixels.
    SDL_FPoint ToOutput(float wx, float wy) const;

  private:
    Window() = default;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool software_ = false;
};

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
