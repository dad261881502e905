#include "sdl/sprites.h"

#include "sdl/soft_blit.h"

#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sstream>

namespace sdl {

namespace {

// Value of attribute `name` inside the tag text, or empty.
std::string Attribute(const std::string& tag, const std::string& name) {
    // A match counts only at the start of a word and followed by an equals sign, so searching for
    // width passes over stroke-width and goes on to the next occurrence.
    std::size_t pos = 0;
    while ((pos = tag.find(name, pos)) != std::string::npos) {
        bool starts = pos == 0 || std::isspace(static_cast<unsigned char>(tag[pos - 1]));
        std::size_t eq = pos + name.size();
        while (eq < tag.size() && std::isspace(static_cast<unsigned char>(tag[eq]))) ++eq;
        if (starts && eq < tag.size() && tag[eq] == '=') {
            std::size_t q = eq + 1;
            while (q < tag.size() && std::isspace(static_cast<unsigned char>(tag[q]))) ++q;
            if (q < tag.size() && (tag[q] == '"' || tag[q] == '\'')) {
                // The value ends at the same kind of quote that opened it; with no closing quote
                // the search continues.
                std::size_t end = tag.find(tag[q], q + 1);
                if (end != std::string::npos) return tag.substr(q + 1, end - q - 1);
            }
        }
        pos += name.size();
    }
    return {};
}

// A length in pixels; percentages and unknown units give 0 so the viewBox is used instead.
float Length(const std::string& v) {
    if (v.empty()) return 0;
    char* end = nullptr;
    float f = std::strtof(v.c_str(), &end);
    std::string unit(end ? end : "");
    // Spaces are dropped before the comparison, so "12 px" counts as pixels. "12pt" gives 16 and
    // "100%" gives 0.
    unit.erase(std::remove_if(unit.begin(), unit.end(), [](unsigned char c) { return std::isspace(c); }),
               unit.end());
    if (unit.empty() || unit == "px") return f;
    if (unit == "pt") return f * 4.0f / 3.0f;
    return 0;
}

}  // namespace

SvgSize ParseSvgSize(const std::string& svg_text) {
    SvgSize size;
    // Only the text between the root tag's name and its first closing bracket is searched, so
    // attributes of inner elements don't count.
    std::size_t start = svg_text.find("<svg");
    if (start == std::string::npos) return size;
    std::size_t end = svg_text.find('>', start);
    if (end == std::string::npos) return size;
    std::string tag = svg_text.substr(start + 4, end - start - 4);
    size.w = Length(Attribute(tag, "width"));
    size.h = Length(Attribute(tag, "height"));
    if (size.w > 0 && size.h > 0) return size;
    std::string vb = Attribute(tag, "viewBox");
    std::replace(vb.begin(), vb.end(), ',', ' ');
    std::istringstream in(vb);
    float x = 0, y = 0, w = 0, h = 0;
    // One known side is completed from the viewBox's aspect: width 200 with a viewBox of 100 by 50
    // gives 200 by 100. With no usable viewBox a lone side is dropped too, and the zero size makes
    // Load treat the file as unreadable.
    if (in >> x >> y >> w >> h && w > 0 && h > 0) {
        if (size.w > 0) return {size.w, size.w * h / w};
        if (size.h > 0) return {size.h * w / h, size.h};
        return {w, h};
    }
    return {};
}

void TuneMemoryForRasters() {
#if defined(__GLIBC__)
    // A fixed threshold: glibc otherwise raises it after each freed big block, and later rasters
    // then land in the heap and keep it from shrinking.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // Limits how many separate heaps threads can spread their allocations over.
    mallopt(M_ARENA_MAX, 2);
#endif
}

int RasterStep(int px) {
    if (px <= 16) return std::max(px, 1);
    // Steps of 2^(1/3) above 16 px; the result is never below the request.
    double k = std::ceil(std::log2(px / 16.0) * 3.0 - 1e-9);
    int step = static_cast<int>(std::ceil(16.0 * std::pow(2.0, k / 3.0) - 1e-6));
    return std::max(step, px);
}

void TakeRaster(Quad& q, const SpriteCache::Sprite& s) {
    q.opaque = s.opaque;
    q.content = s.content;
    q.spans = s.spans;
    q.ink = s.ink;
    q.size = {s.w, s.h};
    q.at = s.at;
}

SpriteCache::SpriteCache(SDL_Renderer* renderer, std::size_t max_bytes, bool keep_pixels)
    : renderer_(renderer), max_bytes_(max_bytes), keep_pixels_(keep_pixels) {}

SpriteCache::~SpriteCache() {
    // The worker goes first, since it reads the sources this object owns. Clear then destroys
    // textures, so the renderer must still exist here.
    StopWorker();
    Clear();
}

void SpriteCache::StopWorker() {
    {
        // Set under the lock so the worker can't check the flag, miss the change and then sleep
        // through the wake-up.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // Waits for a raster in progress to finish. After that no other thread uses the lists, so they
    // are emptied without the lock.
    if (worker_.joinable()) worker_.join();
    // Results that never reached Insert still own their surfaces.
    for (auto& [key, made] : done_) SDL_FreeSurface(made.surf);
    done_.clear();
    jobs_.clear();
    queued_.clear();
    // Reset so SetAsync can start a new worker later.
    stop_ = false;
}

void SpriteCache::SetAsync(bool on) {
    if (on == async_) return;
    async_ = on;
    if (on) {
        worker_ = std::thread([this] { Worker(); });
    } else {
        StopWorker();
    }
}

std::size_t SpriteCache::pending() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Finished rasters waiting for BeginFrame are not counted.
    return jobs_.size() + running_;
}

void SpriteCache::Worker() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (stop_) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        ++running_;
        lock.unlock();
        Made made = Analyse(Raster(job.file, *job.src, job.w, job.h, job.exact));
        made.standIn = std::move(job.standIn);
        lock.lock();
        --running_;
        done_.emplace_back(job.key, std::move(made));
    }
}

void SpriteCache::Queue(Job job) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A key stays in queued_ until BeginFrame collects its result, so a sprite asked for again in
    // the frames between gets one job.
    if (!queued_.insert(job.key).second) return;
    jobs_.push_back(std::move(job));
    wake_.notify_one();
}

void SpriteCache::BeginFrame() {
    DropStandIns();
    // The working set: the list runs from the latest drawn back.
    workingSet_ = 0;
    for (const std::string& key : lru_) {
        auto it = entries_.find(key);
        if (it == entries_.end()) continue;
        if (it->second.lastFrame + kWindowFrames <= frame_) break;
        if (it->second.drawnFrame + kWindowFrames > frame_) workingSet_ += it->second.bytes;
    }
    std::size_t& peak = peaks_[(frame_ / kPeakFrames) % std::size(peaks_)];
    peak = std::max(peak, workingSet_);
    ++frame_;
    if (frame_ % kPeakFrames == 0) peaks_[(frame_ / kPeakFrames) % std::size(peaks_)] = 0;
    DropUnused();
    syncBudgetMs_ = 3.0;
    if (syncFrames_ > 0) {
        --syncFrames_;
        syncBudgetMs_ = 1e9;
    }
    if (!async_) return;
    std::vector<std::pair<std::string, Made>> ready;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ready.swap(done_);
        for (auto& r : ready) queued_.erase(r.first);
    }
    for (auto& [key, made] : ready) {
        if (entries_.count(key)) {
            SDL_FreeSurface(made.surf);
            continue;
        }
        std::string standIn = std::move(made.standIn);
        Insert(key, std::move(made), false);  // asked for last frame, most likely drawn in this one
        if (!standIn.empty()) StoodIn(standIn);
    }
}

std::size_t SpriteCache::budget() const {
    std::size_t peak = workingSet_;
    for (std::size_t p : peaks_) peak = std::max(peak, p);
    return std::min(max_bytes_, std::max(peak, kMinBudget));
}

SpriteCache::Sprite SpriteCache::AnyRaster(Source& src) {
    Slot* best = nullptr;
    for (const auto& k : src.keys) {
        auto it = entries_.find(k);
        if (it == entries_.end() || !(it->second.sprite.texture || it->second.sprite.pixels)) continue;
        if (!best || it->second.sprite.w > best->sprite.w) best = &it->second;
    }
    return best ? Use(*best) : Sprite{};
}

SpriteCache::Slot* SpriteCache::Near(Source& src, int w, int h) {
    // Within two pixels in a hundred (one for small ones): scaled that little, a raster draws the same.
    auto close = [](int have, int want) { return std::abs(have - want) <= std::max(1, want / 50); };
    Slot* best = nullptr;
    for (const auto& k : src.keys) {
        auto it = entries_.find(k);
        if (it == entries_.end() || !(it->second.sprite.texture || it->second.sprite.pixels)) continue;
        const Sprite& s = it->second.sprite;
        if (!close(s.w, w) || !close(s.h, h)) continue;
        if (!best || std::abs(s.w - w) + std::abs(s.h - h) <
                         std::abs(best->sprite.w - w) + std::abs(best->sprite.h - h))
            best = &it->second;
    }
    return best;
}

void SpriteCache::Free(Slot& slot) {
    if (slot.sprite.texture) SDL_DestroyTexture(slot.sprite.texture);
    if (slot.sprite.pixels) {
        // The texture map is keyed by the surface's address. Its entry must go with the surface,
        // or a later surface at the same address would be given the old picture.
        if (auto it = textures_.find(slot.sprite.pixels); it != textures_.end()) {
            SDL_DestroyTexture(it->second);
            textures_.erase(it);
        }
        SDL_FreeSurface(slot.sprite.pixels);
    }
    slot.sprite = {};
}

SDL_Texture* SpriteCache::TextureOf(const Sprite& s) {
    if (s.texture) return s.texture;
    if (!s.pixels) return nullptr;
    auto it = textures_.find(s.pixels);
    if (it != textures_.end()) return it->second;
    SDL_Texture* t = nullptr;
    if (s.pixels->w == s.w && s.pixels->h == s.h) {
        t = SDL_CreateTextureFromSurface(renderer_, s.pixels);
    } else if (SDL_Surface* whole = SDL_CreateRGBSurfaceWithFormat(0, s.w, s.h, 32, SDL_PIXELFORMAT_ARGB8888)) {
        // The texture is drawn as the whole raster: the ink back in its clear margins.
        SDL_FillRect(whole, nullptr, 0);
        SDL_Rect at{s.at.x, s.at.y, s.pixels->w, s.pixels->h};
        SDL_SetSurfaceBlendMode(s.pixels, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(s.pixels, nullptr, whole, &at);
        t = SDL_CreateTextureFromSurface(renderer_, whole);
        SDL_FreeSurface(whole);
    }
    if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    textures_[s.pixels] = t;
    return t;
}

void SpriteCache::Clear() {
    for (auto& [key, slot] : entries_) Free(slot);
    entries_.clear();
    lru_.clear();
    for (auto& [file, src] : sources_) src.keys.clear();
    bytes_ = 0;
}

namespace {

bool EndsWithSvg(const std::string& file) {
    if (file.size() < 4) return false;
    std::string ext = file.substr(file.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".svg";
}

}  // namespace

SpriteCache::Source& SpriteCache::Load(const std::string& file) {
    auto it = sources_.find(file);
    if (it != sources_.end()) return it->second;
    // The entry is made before the file is read, so a missing or unreadable file is logged once
    // and later calls return it with ok unset.
    Source& src = sources_[file];
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        SDL_Log("sprite file missing: %s", file.c_str());
        return src;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string bytes = ss.str();
    if (EndsWithSvg(file)) {
        SvgSize size = ParseSvgSize(bytes);
        src.svg = true;
        src.w = size.w;
        src.h = size.h;
        // No usable width, height or viewBox in the root tag: unreadable. (SDL_image could not size
        // such a file either, and leaks its parse when it tries.)
        src.bytes = std::move(bytes);
    } else {
        // PNG and the like: only the size is kept here; the pixels live in the texture.
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        if (SDL_Surface* surf = IMG_Load_RW(rw, 1)) {
            src.w = static_cast<float>(surf->w);
            src.h = static_cast<float>(surf->h);
            SDL_FreeSurface(surf);
        }
    }
    src.ok = src.w > 0 && src.h > 0;
    if (!src.ok) SDL_Log("sprite file unreadable: %s", file.c_str());
    return src;
}

SDL_FPoint SpriteCache::NaturalSize(const std::string& file) {
    Source& src = Load(file);
    return src.ok ? SDL_FPoint{src.w, src.h} : SDL_FPoint{0, 0};
}

namespace {

// 32-bit pixels with alpha in the top byte: the renderers' ARGB, or the rasteriser's ABGR.
bool AlphaOnTop(const SDL_Surface* s) {
    return s && (s->format->format == SDL_PIXELFORMAT_ARGB8888 || s->format->format == SDL_PIXELFORMAT_ABGR8888);
}

// Opaque inside; the outermost ring of pixels is only antialiased edge, made solid when the
// rest is, so full-bleed pictures (backgrounds) copy without blending.
bool Opaque(SDL_Surface* s) {
    if (!AlphaOnTop(s) || s->w < 3 || s->h < 3) return false;
    auto row = [s](int y) {
        return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
    };
    for (int y = 1; y + 1 < s->h; ++y) {
        Uint32* r = row(y);
        for (int x = 1; x + 1 < s->w; ++x)
            if ((r[x] >> 24) != 0xff) return false;
    }
    for (int y = 0; y < s->h; ++y) {
        Uint32* r = row(y);
        if (y == 0 || y == s->h - 1) {
            for (int x = 0; x < s->w; ++x) r[x] |= 0xff000000u;
        } else {
            r[0] |= 0xff000000u;
            r[s->w - 1] |= 0xff000000u;
        }
    }
    return true;
}

// Nanosvg gives ABGR bytes; the renderers want ARGB, and a plain format for the opacity check.
SDL_Surface* ToArgb(SDL_Surface* s) {
    if (!s || s->format->format == SDL_PIXELFORMAT_ARGB8888) return s;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    // The input is consumed even when the conversion fails and null is returned.
    SDL_FreeSurface(s);
    return c;
}

}  // namespace

// The smallest rect holding every pixel that is not fully transparent.
SDL_Rect InkBox(SDL_Surface* s) {
    if (!AlphaOnTop(s)) return {0, 0, s ? s->w : 0, s ? s->h : 0};
    int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
    for (int y = 0; y < s->h; ++y) {
        auto* r = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        int first = -1, last = -1;
        for (int x = 0; x < s->w; ++x) {
            if (r[x] >> 24) {
                if (first < 0) first = x;
                last = x;
            }
        }
        if (first < 0) continue;
        x0 = std::min(x0, first);
        x1 = std::max(x1, last);
        y0 = std::min(y0, y);
        y1 = y;
    }
    if (x1 < 0) return {0, 0, 0, 0};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

SDL_Surface* SpriteCache::Raster(const std::string& file, Source& src, int w, int h, bool exact) {
    SDL_Surface* surf = nullptr;
    if (src.svg) {
        // The rasteriser keeps the document's aspect; rasterise at the larger scale of the two.
        float k = std::max(static_cast<float>(w) / src.w, static_cast<float>(h) / src.h);
        int rw = std::max(1, static_cast<int>(std::lround(src.w * k)));
        int rh = std::max(1, static_cast<int>(std::lround(src.h * k)));
        SDL_RWops* rw_ops = SDL_RWFromConstMem(src.bytes.data(), static_cast<int>(src.bytes.size()));
        // Left in the rasteriser's byte order: Analyse turns it into ARGB as it cuts out the ink,
        // so the whole raster is not copied once more on the way.
        surf = IMG_LoadSizedSVG_RW(rw_ops, rw, rh);
        SDL_RWclose(rw_ops);
        if (!AlphaOnTop(surf)) surf = ToArgb(surf);
    } else {
        surf = ToArgb(IMG_Load(file.c_str()));
    }
    if (surf && exact && (surf->w != w || surf->h != h)) {
        // Stretch once now, so each frame is a plain copy.
        SDL_Surface* fit = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, surf->format->format);
        if (fit) {
            SDL_SetSurfaceBlendMode(surf, SDL_BLENDMODE_NONE);
            if (SDL_SoftStretchLinear(surf, nullptr, fit, nullptr) != 0)
                SDL_BlitScaled(surf, nullptr, fit, nullptr);
            SDL_FreeSurface(surf);
            surf = fit;
        }
    }
    return surf;
}

SpriteCache::Made SpriteCache::Analyse(SDL_Surface* surf) const {
    Made made;
    made.surf = surf;
    if (!surf) return made;
    made.w = surf->w;
    made.h = surf->h;
    made.opaque = Opaque(surf);
    made.content = InkBox(surf);
    const SDL_Rect& ink = made.content;
    if (keep_pixels_ && ink.w > 0 && ink.h > 0 && (ink.w < surf->w || ink.h < surf->h)) {
        // The clear margins are never drawn: keep the ink alone (a layer of ground under a
        // screen of sky, a slash across a square).
        if (SDL_Surface* cut = SDL_CreateRGBSurfaceWithFormat(0, ink.w, ink.h, 32, SDL_PIXELFORMAT_ARGB8888)) {
            const bool swap = surf->format->format == SDL_PIXELFORMAT_ABGR8888;
            for (int y = 0; y < ink.h; ++y) {
                auto* to = reinterpret_cast<Uint32*>(static_cast<Uint8*>(cut->pixels) + y * cut->pitch);
                auto* from = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surf->pixels) +
                                                             (ink.y + y) * surf->pitch) + ink.x;
                if (!swap) {
                    std::memcpy(to, from, static_cast<std::size_t>(ink.w) * 4);
                    continue;
                }
                for (int x = 0; x < ink.w; ++x) {
                    Uint32 v = from[x];  // red and blue change places
                    to[x] = (v & 0xff00ff00u) | ((v >> 16) & 0xffu) | ((v & 0xffu) << 16);
                }
            }
            SDL_FreeSurface(surf);
            surf = cut;
            made.at = {ink.x, ink.y};
        }
    }
    surf = ToArgb(surf);  // nothing cut out (a full-bleed picture, or kept as a texture)
    made.surf = surf;
    if (keep_pixels_ && surf) {
        made.spans.resize(static_cast<std::size_t>(surf->h));
        FindOpaqueSpans(surf, made.spans.data());
        made.ink.resize(static_cast<std::size_t>(surf->h));
        FindInkSpans(surf, made.ink.data());
    }
    return made;
}

SpriteCache::Sprite SpriteCache::Insert(const std::string& key, Made made, bool drawn) {
    Slot slot;
    if (SDL_Surface* surf = made.surf) {
        slot.sprite.w = made.w;
        slot.sprite.h = made.h;
        slot.sprite.at = made.at;
        slot.sprite.opaque = made.opaque;
        slot.sprite.content = made.content;
        slot.bytes = static_cast<std::size_t>(surf->w) * static_cast<std::size_t>(surf->h) * 4;
        if (keep_pixels_) {
            slot.sprite.pixels = surf;
            slot.spans = std::move(made.spans);
            slot.ink = std::move(made.ink);
        } else {
            slot.sprite.texture = SDL_CreateTextureFromSurface(renderer_, surf);
            SDL_FreeSurface(surf);
        }
        if (slot.sprite.texture) {
            SDL_SetTextureBlendMode(slot.sprite.texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(slot.sprite.texture, SDL_ScaleModeLinear);
        }
    }
    ++rasters_;
    lru_.push_front(key);
    slot.lru = lru_.begin();
    slot.lastFrame = frame_;  // made for this frame: not evicted before it is drawn
    if (drawn) slot.drawnFrame = frame_;
    bytes_ += slot.bytes;
    auto file = key.substr(0, key.find_first_of("=@"));
    if (auto src = sources_.find(file); src != sources_.end()) {
        slot.src = &src->second;
        auto& keys = src->second.keys;
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
    auto it = entries_.emplace(key, std::move(slot)).first;
    // The spans live in the map's node, which stays put; point the sprite at them there.
    if (!it->second.spans.empty()) it->second.sprite.spans = it->second.spans.data();
    if (!it->second.ink.empty()) it->second.sprite.ink = it->second.ink.data();
    Evict();
    return it->second.sprite;
}

SpriteCache::Sprite SpriteCache::Get(const std::string& file, float draw_w, float draw_h) {
    Source& src = Load(file);
    if (!src.ok) return {};
    int ew = std::clamp(static_cast<int>(std::lround(std::fabs(draw_w))), 1, 4096);
    int eh = std::clamp(static_cast<int>(std::lround(std::fabs(draw_h))), 1, 4096);
    std::string exactKey = file + "=" + std::to_string(ew) + "x" + std::to_string(eh);
    if (auto it = entries_.find(exactKey); it != entries_.end()) return Use(it->second);
    // A size that stays put over three frames is worth its own raster; an animation's sizes are not.
    if (src.sizes.size() > 32) src.sizes.clear();
    auto& streak = src.sizes[(static_cast<std::uint64_t>(ew) << 32) | static_cast<std::uint32_t>(eh)];
    if (streak.lastFrame + 1 == frame_) {
        ++streak.frames;
    } else if (streak.lastFrame != frame_) {
        streak.frames = 1;
    }
    streak.lastFrame = frame_;
    if (Slot* near = Near(src, ew, eh)) {
        bool same = near->sprite.w == ew && near->sprite.h == eh;  // a stepped raster of just this size
        if (same || streak.frames < kSettledFrames) return Use(*near);
        std::string nearKey = *near->lru;
        if (!async_) {
            Sprite exact = Insert(exactKey, Analyse(Raster(file, src, ew, eh, true)));
            StoodIn(nearKey);
            return exact;
        }
        Queue({exactKey, file, &src, ew, eh, true, nearKey});
        return Use(*near);
    }

    std::string key = file;
    int w = ew, h = eh;
    if (src.svg) {
        float scale = std::max(static_cast<float>(ew) / src.w, static_cast<float>(eh) / src.h);
        float big = std::max(src.w, src.h) * scale;
        int step = RasterStep(std::clamp(static_cast<int>(std::ceil(big)), 1, 4096));
        float k = static_cast<float>(step) / std::max(src.w, src.h);
        w = std::max(1, static_cast<int>(std::lround(src.w * k)));
        h = std::max(1, static_cast<int>(std::lround(src.h * k)));
        key += "@" + std::to_string(w) + "x" + std::to_string(h);
    }
    // Made within the frame; in the background the frame's few milliseconds are charged.
    auto makeNow = [&](const std::string& k, int rw, int rh, bool exact) {
        Uint64 t0 = SDL_GetPerformanceCounter();
        Sprite made = Insert(k, Analyse(Raster(file, src, rw, rh, exact)));
        if (async_)
            syncBudgetMs_ -= static_cast<double>(SDL_GetPerformanceCounter() - t0) * 1000.0 /
                             static_cast<double>(SDL_GetPerformanceFrequency());
        return made;
    };
    // A new screen's first frame is drawn at its sizes, as it will stay; so is a big picture not
    // drawn before, most often one that comes to stay (a stage's backdrop, a panel), rather than
    // from a stepped raster of up to half as many pixels again.
    const bool first = src.svg && src.keys.empty() && static_cast<long>(ew) * eh >= kBigPixels;
    if (first) GiveWayToBig();
    if (streak.frames >= kSteadyFrames || syncFrames_ > 0 || first) {
        // Once the exact raster is in, the stepped one goes unless something else draws it (a new
        // screen's pictures would otherwise be held twice for a while).
        if (!async_ || (first && syncBudgetMs_ > 0)) {
            Sprite exact = makeNow(exactKey, ew, eh, true);
            StoodIn(key);
            return exact;
        }
        Queue({exactKey, file, &src, ew, eh, true, key});  // meanwhile the stepped raster serves
        if (first) return {};  // nothing of it to draw until then
    }
    if (auto it = entries_.find(key); it != entries_.end()) return Use(it->second);
    if (async_) {
        if (Sprite any = AnyRaster(src); any.texture || any.pixels) {
            Queue({key, file, &src, w, h, false, {}});
            return any;
        }
        if (syncBudgetMs_ <= 0) {
            Queue({key, file, &src, w, h, false, {}});
            return {};
        }
    }
    return makeNow(key, w, h, false);
}

SpriteCache::Sprite SpriteCache::Use(Slot& slot) {
    lru_.splice(lru_.begin(), lru_, slot.lru);
    slot.lastFrame = frame_;
    slot.drawnFrame = frame_;
    return slot.sprite;
}

void SpriteCache::Drop(std::unordered_map<std::string, Slot>::iterator it) {
    Slot& slot = it->second;
    if (slot.src) {
        auto& keys = slot.src->keys;
        keys.erase(std::remove(keys.begin(), keys.end(), it->first), keys.end());
    }
    Free(slot);
    bytes_ -= slot.bytes;
    freedSinceTrim_ += slot.bytes;
    entries_.erase(it);
}

void SpriteCache::GiveWayToBig() {
    // The list runs from the latest drawn back; what this frame drew (or was made for it) stays.
    for (auto at = lru_.begin(); at != lru_.end();) {
        auto it = entries_.find(*at);
        if (it != entries_.end() && it->second.lastFrame >= frame_) {
            ++at;
            continue;
        }
        if (it != entries_.end()) {
            const Sprite& s = it->second.sprite;
            if (static_cast<long>(s.w) * s.h < kBigPixels) {
                ++at;
                continue;
            }
            Drop(it);
        }
        at = lru_.erase(at);
    }
}

void SpriteCache::DropStandIns() {
    // Called as a frame ends: the frame each was replaced in has been drawn.
    for (const auto& [key, replaced] : standIns_) {
        auto it = entries_.find(key);
        if (it == entries_.end() || it->second.drawnFrame >= replaced) continue;
        lru_.erase(it->second.lru);
        Drop(it);
    }
    standIns_.clear();
}

void SpriteCache::DropUnused() {
    // The list runs from the latest drawn to the longest unused, so the old ones are at its end.
    while (!lru_.empty()) {
        auto it = entries_.find(lru_.back());
        if (it != entries_.end()) {
            if (it->second.lastFrame + kKeepFrames >= frame_) break;
            Drop(it);
        }
        lru_.pop_back();
    }
    Evict();
#if defined(__GLIBC__)
    // The rasters below the mapping threshold were heap blocks; hand the pages back now and then.
    if (freedSinceTrim_ >= (4u << 20)) {
        malloc_trim(0);
        freedSinceTrim_ = 0;
    }
#endif
}

void SpriteCache::Evict() {
    // The list runs from the latest drawn back. What the window drew stays (it is the working set
    // the budget is measured by, and would only be made again), so frames that need more than the
    // budget get it.
    const std::size_t limit = budget();
    while (bytes_ > limit && !lru_.empty()) {
        auto it = entries_.find(lru_.back());
        if (it != entries_.end()) {
            if (it->second.lastFrame + kWindowFrames > frame_) break;
            Drop(it);
        }
        lru_.pop_back();
    }
}

}  // namespace sdl
