#include "sdl/video.h"

#include <SDL_image.h>

namespace sdl {

std::unique_ptr<Window> Window::Open(const std::string& title, int w, int h, std::string* error) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = std::string("no display: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    // Touch screens send touch events; we take those and do not want doubled mouse presses.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    std::unique_ptr<Window> win(new Window());
    win->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                    SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!win->window_) {
        if (error) *error = std::string("cannot open the window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(win->window_, 180, 320);
    win->renderer_ = SDL_CreateRenderer(win->window_, -1, SDL_RENDERER_ACCELERATED);
    if (!win->renderer_) {
        win->renderer_ = SDL_CreateRenderer(win->window_, -1, SDL_RENDERER_SOFTWARE);
        win->software_ = true;
    }
    if (!win->renderer_) {
        if (error) *error = std::string("cannot make a renderer: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetRenderDrawBlendMode(win->renderer_, SDL_BLENDMODE_BLEND);
    return win;
}

Window::~Window() {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
}

SDL_Point Window::OutputSize() const {
    SDL_Point p{0, 0};
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &p.x, &p.y);
    return p;
}

SDL_Point Window::WindowSize() const {
    SDL_Point p{0, 0};
    if (window_) SDL_GetWindowSize(window_, &p.x, &p.y);
    return p;
}

SDL_FPoint Window::ToOutput(float wx, float wy) const {
    SDL_Point win = WindowSize();
    SDL_Point out = OutputSize();
    return {WindowToOutput(wx, win.x, out.x), WindowToOutput(wy, win.y, out.y)};
}

Offscreen::Offscreen(int w, int h) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (renderer_) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

Offscreen::~Offscreen() {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

std::string Offscreen::SavePng(const std::string& file) const {
    if (!surface_) return "no surface";
    if (IMG_SavePNG(surface_, file.c_str()) != 0)
        return std::string("cannot write ") + file + ": " + IMG_GetError();
    return {};
}

}  // namespace sdl
