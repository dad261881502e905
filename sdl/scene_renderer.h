#pragma once

#include <SDL.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/components.h"
#include "platform/layout.h"
#include "sdl/draw.h"
#include "sdl/letterbox.h"
#include "sdl/sprites.h"
#include "sdl/text.h"

namespace platform {
class Engine;
class Resources;
class LocalRewardedVideo;
}  // namespace platform

namespace sdl {

// Draws an engine's scene tree onto a target through the platform's draw list, so what is drawn
// and what the hit test finds come from one layout.
class SceneRenderer {
  public:
    struct Stats {
        int items = 0;    // draw-list entries drawn
        int sprites = 0;  // textured quads
        int labels = 0;   // text labels drawn
        int particles = 0;
        int focusedInputs = 0;  // text inputs with the keyboard focus
    };
    // A label as it was drawn, in canvas pixels (tests check they stay on the canvas).
    struct DrawnLabel {
        std::string path;
        std::string text;
        SDL_FRect bounds;  // the ink, canvas pixels
        SDL_FRect rect;    // the label's rect, canvas pixels
        int px = 0;        // font size drawn, output pixels (after fitting the box)
        int wantedPx = 0;  // font size asked for (its size and the text-size step)
        std::vector<std::string> lines;  // as wrapped
        bool fits = true;  // whole words, no more lines than the box holds
    };

    // direct: the surface the (software) renderer draws on; when given, sprites and text are
    // composited on the CPU straight into it, which is much faster than SDL's software paths.
    SceneRenderer(SDL_Renderer* renderer, platform::Resources& resources, FontSet& fonts,
                  SDL_Surface* direct = nullptr);

    void Draw(platform::Engine& engine, const Viewport& vp);

    // A renderer made with a direct surface follows it to a new one (a resized window's); the
    // caches stay, they are the CPU compositor's either way.
    void SetDirectSurface(SDL_Surface* direct);
    bool direct() const { return direct_; }

    const Stats& stats() const { return stats_; }
    // Time spent per drawn node, slowest first, while Profile(true) (benchmarks).
    void Profile(bool on) { profile_ = on; }
    std::vector<std::pair<double, std::string>> TakeProfile();

    // Filled only while RecordLabels(true).
    void RecordLabels(bool on) { record_ = on; }
    const std::vector<DrawnLabel>& labels() const { return labels_; }

    SpriteCache& sprites() { return sprites_; }
    TextCache& texts() { return texts_; }

    // The close button of the local rewarded-video overlay, in canvas pixels.
    static SDL_FRect AdCloseButton();

  private:
    float textScale_ = 1;  // the player's text-size step
    void DrawInterface(const platform::DrawItem& item);
    void DrawWorld(const platform::DrawItem& item, platform::Engine& engine);
    // A world item's sprite renderer as a quad; false when there is nothing to draw.
    bool WorldSprite(const platform::DrawItem& item, Quad& q, SpriteCache::Sprite& s);
    void FindHiddenRows();
    void DrawImage(const platform::Node& node, const platform::Image& img, const platform::CanvasRect& r,
                   float alpha, float angle);
    void DrawText(const platform::Node& node, const platform::Text& text, const platform::CanvasRect& r,
                  float alpha);
    void DrawTextInput(const platform::Node& node, const platform::TextInput& in,
                       const platform::CanvasRect& r, float alpha);
    void DrawParticles(const platform::Particles& p, const platform::Node& node, bool underRect, float alpha,
                       platform::Vec2 camera);
    void DrawAds(platform::Engine& engine);
    void DrawUiPicture(const std::string& sprite, const platform::CanvasRect& r, SDL_Color color,
                       Fill fill = Fill::None, float amount = 1);
    void DrawLabel(const std::string& s, float px, platform::Color c, const platform::CanvasRect& r,
                   platform::TextAlign align, bool bold, int outline);
    const std::string* SpriteFile(const std::string& path);
    // The end of text that fits widthPx output pixels after an ellipsis (all of it when it fits).
    const std::string& FittingTail(const std::string& text, float widthPx, const TextStyle& style);
    SDL_FRect ToOutput(const platform::CanvasRect& r) const;
    // Clip for a node under scroll views (canvas pixels); false when not clipped.
    bool ClipFor(const platform::Node& node, SDL_FRect& clip);
    void ApplyClip(const platform::Node& node);
    bool CoveredByFirstItem();
    void SetClip(const SDL_Rect* clip);
    void Put(SDL_Texture* tex, const sdl::Quad& q, SDL_Surface* pixels = nullptr);
    SoftTarget* soft() { return soft_.surface ? &soft_ : nullptr; }
    float InterfaceAngle(const platform::Node& node) const;

    SDL_Renderer* r_;
    SoftTarget soft_;
    bool direct_ = false;
    platform::Resources& resources_;
    FontSet& fonts_;
    SpriteCache sprites_;
    TextCache texts_;
    Viewport vp_;
    Stats stats_;
    bool record_ = false;
    bool profile_ = false;
    std::unordered_map<std::string, double> profileUs_;
    std::vector<DrawnLabel> labels_;
    std::vector<platform::DrawItem> items_;
    std::unordered_map<std::string, std::string> spriteFiles_;  // resource path -> file ("" missing)
    bool clipped_ = false;
    const void* lastScene_ = nullptr;
    // Per leading backdrop layer, each output row's columns the layers after it cover.
    static constexpr int kMaxHiddenLayers = 8;
    std::vector<std::vector<SDL_Point>> hidden_;
    std::vector<SDL_Point> cover_;
    int hiddenLayers_ = 0;
    struct FittedText {
        std::string text, shown;
        float widthPx = 0;
        int px = 0;
    };
    FittedText fitted_;  // the text box's last shown line
    // The size each label was fitted to its box at, by what decides it.
    struct SizeKey {
        std::string text;
        int px, w, h;
        bool bold;
        bool operator==(const SizeKey&) const = default;
    };
    struct SizeKeyHash {
        std::size_t operator()(const SizeKey& k) const;
    };
    std::unordered_map<SizeKey, int, SizeKeyHash> fittedSizes_;
    int FittedSize(const std::string& s, const TextStyle& style, int w, int h);
};

inline SDL_Color ToSdl(platform::Color c, float alpha = 1) {
    auto b = [](float v) {
        v = v < 0 ? 0 : v > 1 ? 1 : v;
        return static_cast<Uint8>(v * 255.0f + 0.5f);
    };
    return {b(c.r), b(c.g), b(c.b), b(c.a * alpha)};
}

}  // namespace sdl
