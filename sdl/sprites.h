#pragma once

#include <SDL.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "sdl/draw.h"

namespace sdl {

// Intrinsic size of an SVG document in pixels, read from the root element's width/height or,
// failing those, its viewBox. Zero when neither is there.
struct SvgSize {
    float w = 0;
    float h = 0;
};
SvgSize ParseSvgSize(const std::string& svg_text);

// Size an SVG is rasterised at for a requested draw size: rounded up to a step of about 26 %, so a
// sprite that grows and shrinks in an animation reuses a few rasters instead of making one per frame
// (an animation's sizes are drawn for a frame or two each; a steady size gets its own raster).
int RasterStep(int px);

// Big pixel buffers are made and dropped all the time (rasters, surfaces): have the allocator
// give them back to the system at once instead of keeping them in its heaps. Call once at start.
void TuneMemoryForRasters();

// Sprites as textures: an SVG rasterised at the size it is drawn (kept per size step), a PNG once.
// The cache holds what recent frames draw: its budget is the working set, the rasters drawn in the
// last kWindowFrames (an animation's frames, a partner's breath, what comes and goes with each
// hit), at its largest over the last ten seconds and never above max_bytes. Beyond the budget the
// least recently used rasters go, but never one drawn within the window: what goes is not being
// drawn, so the budget it is measured by does not shrink with it.
class SpriteCache {
  public:
    struct Sprite {
        SDL_Texture* texture = nullptr;
        int w = 0;  // texture pixels
        int h = 0;
        bool opaque = false;               // every pixel fully opaque: may be copied without blending
        SDL_Surface* pixels = nullptr;     // with keep_pixels: the raster itself (no texture then)
        SDL_Rect content{0, 0, 0, 0};      // the part with any ink; transparent margins need no drawing
        const SDL_Point* spans = nullptr;  // with keep_pixels: each row's opaque run (see soft_blit.h)
        const SDL_Point* ink = nullptr;    // with keep_pixels: each row's inked columns
        // With keep_pixels only the ink is kept: pixels holds content, which starts here in the
        // w x h raster (the margins are clear).
        SDL_Point at{0, 0};
    };

    // keep_pixels: keep rasters as surfaces for drawing on the CPU (see soft_blit.h); textures
    // are then made only when TextureOf asks.
    SpriteCache(SDL_Renderer* renderer, std::size_t max_bytes = 64u << 20, bool keep_pixels = false);
    static constexpr std::uint64_t kWindowFrames = 120;
    static constexpr std::size_t kMinBudget = 4u << 20;  // the budget is never below this
    ~SpriteCache();
    SpriteCache(const SpriteCache&) = delete;
    SpriteCache& operator=(const SpriteCache&) = delete;

    // The sprite file's own size in pixels (SVG document size, PNG size). {0,0} when unreadable.
    SDL_FPoint NaturalSize(const std::string& file);

    // A texture of the file for drawing at draw_w x draw_h output pixels. Null texture when the
    // file is missing or unreadable (reported once in the log callback). A size asked for again and
    // again gets a raster of exactly that size (a plain copy, the fast path of a software renderer);
    // a size that keeps changing (an animation) shares a stepped raster that is scaled as drawn.
    // A size within a pixel or two of a raster already made (a fruit squashed as it is hit) is
    // drawn from that one, until it has held for kSettledFrames.
    Sprite Get(const std::string& file, float draw_w, float draw_h);
    static constexpr int kSteadyFrames = 3;
    static constexpr int kSettledFrames = 30;
    static constexpr long kBigPixels = 512 * 512;

    // Marks a new frame: a size asked for on three frames in a row counts as steady. Takes in the
    // rasters the background has finished, and drops the rasters not drawn for kKeepFrames (a
    // fruit long gone, the sizes of an animation that has ended).
    void BeginFrame();
    static constexpr std::uint64_t kKeepFrames = 300;

    // Rasterising in the background, so a new size does not stall a frame: until its raster is
    // ready a sprite is drawn from another raster of the same file, and a file never drawn before
    // is rastered at once while the frame's few milliseconds for that last, else a frame or two
    // later. Off by default: tests and screenshots want every frame complete.
    void SetAsync(bool on);
    // Rasters everything at once for the next frames (a new screen is coming up), the first of
    // them at the sizes asked for.
    void SyncFrames(int frames) { syncFrames_ = frames; }
    // Rasters asked for in the background and not finished yet.
    std::size_t pending();

    // A texture of a kept raster, made once (for the draws the CPU loops do not do).
    SDL_Texture* TextureOf(const Sprite& s);

    std::size_t rasters() const { return rasters_; }  // textures made so far (cache misses)
    std::size_t size() const { return entries_.size(); }
    std::size_t bytes() const { return bytes_; }
    std::size_t budget() const;
    std::size_t workingSet() const { return workingSet_; }  // as of the last BeginFrame
    void Clear();

  private:
    struct Source {
        bool ok = false;
        bool svg = false;
        std::string bytes;  // SVG text, kept to rasterise again at other sizes
        float w = 0;
        float h = 0;
        struct Streak {
            std::uint64_t lastFrame = 0;
            int frames = 0;  // consecutive frames this exact size was asked for
        };
        std::unordered_map<std::uint64_t, Streak> sizes;
        std::vector<std::string> keys;  // the rasters of this file in the cache
    };
    struct Job {
        std::string key;
        std::string file;
        Source* src = nullptr;  // sources are never erased, so this stays valid
        int w = 0, h = 0;
        bool exact = false;
        std::string standIn;  // an exact raster's: the one drawn for its size until it is ready
    };
    struct Slot {
        Sprite sprite;
        std::vector<SDL_Point> spans;
        std::vector<SDL_Point> ink;
        std::size_t bytes = 0;
        std::list<std::string>::iterator lru;
        Source* src = nullptr;
        std::uint64_t lastFrame = 0;  // the frame it was last drawn in (or made for)
        std::uint64_t drawnFrame = 0;  // the frame it was last drawn in (made in the background: not yet)
    };
    // A raster with what drawing it needs to know, worked out where it was made (on the worker
    // in the background) so a frame does not scan it.
    struct Made {
        SDL_Surface* surf = nullptr;  // the ink only
        int w = 0, h = 0;             // the whole raster
        SDL_Point at{0, 0};           // where surf lies in it
        bool opaque = false;
        SDL_Rect content{0, 0, 0, 0};
        std::vector<SDL_Point> spans;
        std::vector<SDL_Point> ink;
        std::string standIn;
    };
    Made Analyse(SDL_Surface* surf) const;
    Source& Load(const std::string& file);
    SDL_Surface* Raster(const std::string& file, Source& src, int w, int h, bool exact);
    Sprite Insert(const std::string& key, Made made, bool drawn = true);
    void Evict();
    void DropUnused();
    void Drop(std::unordered_map<std::string, Slot>::iterator it);
    // Once the exact raster is in, the one that stood in for its size goes, unless the frame after
    // drew it too (for another size, an animation).
    void StoodIn(const std::string& key) { standIns_.emplace_back(key, frame_); }
    void DropStandIns();
    // A big picture not drawn before is coming in (a new stage's backdrop, a panel): the big rasters
    // this frame has not drawn give way at once, most likely the ones it replaces, instead of being
    // held through the window beside it and its rasterising.
    void GiveWayToBig();
    Sprite Use(Slot& slot);
    Slot* Near(Source& src, int w, int h);

    void Free(Slot& slot);
    void Queue(Job job);
    void Worker();
    void StopWorker();
    Sprite AnyRaster(Source& src);

    bool async_ = false;
    int syncFrames_ = 0;
    double syncBudgetMs_ = 0;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::vector<std::pair<std::string, Made>> done_;
    std::unordered_set<std::string> queued_;
    bool stop_ = false;
    int running_ = 0;

    SDL_Renderer* renderer_;
    std::size_t max_bytes_;
    bool keep_pixels_ = false;
    std::uint64_t frame_ = 1;
    std::unordered_map<SDL_Surface*, SDL_Texture*> textures_;  // TextureOf's, by raster
    std::size_t bytes_ = 0;
    std::size_t workingSet_ = 0;
    // The largest working set of each of the last ten seconds of frames.
    static constexpr std::uint64_t kPeakFrames = 60;
    std::size_t peaks_[10] = {};
    std::vector<std::pair<std::string, std::uint64_t>> standIns_;  // and the frame it was replaced in
    std::size_t freedSinceTrim_ = 0;
    std::size_t rasters_ = 0;
    std::unordered_map<std::string, Source> sources_;
    std::unordered_map<std::string, Slot> entries_;
    std::list<std::string> lru_;
};

// What the drawing loops need to know of a raster: whether it is all opaque, where its ink is,
// and where its pixels lie in it.
void TakeRaster(Quad& q, const SpriteCache::Sprite& s);

}  // namespace sdl
