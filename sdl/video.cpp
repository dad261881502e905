/*
 * Opens an SDL window with a renderer that suits the machine, and offers an offscreen target drawn
 * in plain memory. Window::Open decides up front, from a named driver or the machine's devices,
 * whether to try a GPU renderer; if it gets one through GL, it asks the live context for its name
 * and may start over. SDL's software renderer is the last resort. Both classes own their SDL
 * handles and release the renderer before what it draws on.
 */
#include "sdl/video.h"

#include <SDL_image.h>

#include <cstring>
#include <filesystem>
#include <system_error>

namespace sdl {

namespace {

constexpr Uint32 kWindowFlags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;

// True when any GL here would be drawn on the CPU: asked for, or no GPU render node to open.
bool OnlySoftwareGl() {
    if (const char* e = SDL_getenv("LIBGL_ALWAYS_SOFTWARE"); e && *e && std::strcmp(e, "0") != 0) return true;
#ifdef __linux__
    // The error_code overload turns a missing or unreadable /dev/dri into an empty range instead
    // of an exception, so such a machine falls through to true.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        if (entry.path().filename().string().rfind("renderD", 0) == 0) return false;
    }
    return true;
#else
    return false;
#endif
}

// The GL_RENDERER string of the current GL context, empty without one.
std::string GlRendererName() {
    using GetString = const unsigned char* (*)(unsigned);
    // The lookup needs a current context, so it has to follow the creation of a GL renderer; a
    // null function or null name ends as an empty string.
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = get ? get(0x1F01) : nullptr;  // GL_RENDERER
    return name ? reinterpret_cast<const char*>(name) : "";
}

SDL_Window* MakeWindow(const std::string& title, int w, int h, std::string* error) {
    SDL_Window* win = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                       kWindowFlags);
    if (!win) {
        if (error) *error = std::string("cannot open the window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(win, 180, 320);
    return win;
}

}  // namespace

// A case-sensitive substring search, since drivers add details around the name: "llvmpipe (LLVM,
// 256 bits)" matches, while an empty string matches nothing and so counts as a GPU.
bool IsSoftwareGl(const std::string& glRenderer) {
    for (const char* cpu : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SwiftShader"}) {
        if (glRenderer.find(cpu) != std::string::npos) return true;
    }
    return false;
}

std::unique_ptr<Window> Window::Open(const std::string& title, int w, int h, std::string* error) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = std::string("no display: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    // Touch screens send touch events; we take those and do not want doubled mouse presses.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // A named driver replaces the guess about the machine; only the name "software", in upper or
    // lower case, then skips the GPU attempt below.
    const char* forced = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    bool chosen = forced && *forced;
    bool software = chosen ? SDL_strcasecmp(forced, "software") == 0 : OnlySoftwareGl();
    // Otherwise SDL loads GL (some 60 MB of it resident) just to decide how to show the window's
    // own surface.
    if (software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

    std::unique_ptr<Window> win(new Window());
    win->window_ = MakeWindow(title, w, h, error);
    if (!win->window_) return nullptr;
    if (!software) {
        win->renderer_ =
            SDL_CreateRenderer(win->window_, -1, chosen ? 0 : SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        SDL_RendererInfo info;
        // The prefix covers opengl, opengles and opengles2; other backends have no GL context to
        // ask. A driver chosen by name is kept even if it runs on the CPU.
        if (win->renderer_ && !chosen && SDL_GetRendererInfo(win->renderer_, &info) == 0 &&
            std::strncmp(info.name, "opengl", 6) == 0 && IsSoftwareGl(GlRendererName())) {
            // A GL drawn on the CPU: start again on a window that never had GL.
            SDL_DestroyRenderer(win->renderer_);
            // Cleared so that the destructor does not destroy it again if MakeWindow fails;
            // window_ needs no such step, as the next assignment overwrites it even with null.
            win->renderer_ = nullptr;
            SDL_DestroyWindow(win->window_);
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            win->window_ = MakeWindow(title, w, h, error);
            if (!win->window_) return nullptr;
        }
    }
    // There is no renderer here in three cases: software was picked up front, GPU creation failed,
    // or a GL drawn on the CPU was dropped above.
    if (!win->renderer_) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        win->renderer_ = SDL_CreateRenderer(win->window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!win->renderer_) {
        if (error) *error = std::string("cannot make a renderer: ") + SDL_GetError();
        return nullptr;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(win->renderer_, &info) == 0) {
        win->software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        win->vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    }
    // SDL's software renderer only imitates vsync, with millisecond sleeps; we wait better.
    if (win->software_ && win->vsync_) win->SetVsync(false);
    SDL_SetRenderDrawBlendMode(win->renderer_, SDL_BLENDMODE_BLEND);
    return win;
}

void Window::SetVsync(bool on) {
    if (renderer_ && SDL_RenderSetVSync(renderer_, on ? 1 : 0) == 0) vsync_ = on;
}

SDL_Surface* Window::surface() const {
    if (!software_) return nullptr;
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s) return nullptr;
    // Both formats keep red, green and blue in the same bits of a 32-bit pixel and differ only in
    // the top byte, so one compositor can write either.
    Uint32 f = s->format->format;
    return f == SDL_PIXELFORMAT_ARGB8888 || f == SDL_PIXELFORMAT_RGB888 ? s : nullptr;
}

void Window::Show() {
    SDL_ShowWindow(window_);
}

void Window::Paint(SDL_Color c) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, 255);
    SDL_RenderClear(renderer_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RenderPresent(renderer_);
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

// Without a surface no renderer is tried, so a failure of either step leaves renderer_ null, which
// is what ok() reports.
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
