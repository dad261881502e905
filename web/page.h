#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sdl/front_end.h"

namespace platform {
class Engine;
}

namespace web {

// The game in a browser page: the window front end driven by the browser's frame callback
// instead of a loop of its own, the canvas kept at the page's size, the store kept in the
// browser, and the page's hiding as a pause.
//
// The store is the desktop's SQLite file in /data, which the page keeps in IndexedDB; that write
// finishes only after the frame. So that a tab closed or reloaded at any moment loses nothing
// committed, every frame that committed also leaves a copy of all values, with its number, in the
// page's localStorage, which is written before the frame ends. At the next start a copy newer than
// the file's number (the file's own write did not land) is put back into the store.
class Page {
  public:
    struct Options {
        sdl::FrontEnd::Options front;
        // Called when the page is hidden (before the store is written out) and when it shows
        // again, with the seconds it was away.
        std::function<void()> onHide;
        std::function<void(double secondsAway)> onShow;
        // Called once, after the first frame is on the screen.
        std::function<void()> onFirstFrame;
        // What window.quillast.labels() returns (as a headless run prints it); empty: no hooks.
        std::function<std::string()> labels;
    };

    Page(platform::Engine& engine, Options options);
    ~Page();
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    // Opens the canvas window; an empty string, or why it could not.
    std::string Open();
    // Hands the frames to the browser; returns at once.
    void Start();

    // The hooks the page's script calls.
    static Page* Current();
    void SetVisible(bool visible);
    void Paste(const std::string& text);
    bool Press(const std::string& path);
    std::string Labels() const { return options_.labels ? options_.labels() : std::string(); }
    // How long the last frames took inside the frame callback, in ms (oldest first; benchmarks).
    std::vector<double> FrameMs() const;
    // Writes the store out now (the page is going away).
    void FlushStore();
    // Puts back what the last copy in localStorage holds when the file in /data is older; true
    // when it did. Called once, at the start, before the scene reads the store.
    bool RestoreStoreCopy();

  private:
    static void Tick(void* self);
    void Frame();
    void FitCanvas();
    void CopyStore();

    platform::Engine& engine_;
    Options options_;
    sdl::FrontEnd front_;
    double lastMs_ = 0;
    double hiddenAtMs_ = -1;
    bool firstFrameDone_ = false;
    bool storeDirty_ = false;      // committed since the last copy
    bool storeUnwritten_ = false;  // copied since the last IndexedDB write
    double lastWriteMs_ = 0;
    static constexpr double kWriteEveryMs = 1000;
    long commitCopies_ = 0;  // the number of the last copy of the store
    bool textWanted_ = false;
    int pressUp_ = 0;  // frames until the pending press is released
    float pressX_ = 0, pressY_ = 0;
    int cssWidth_ = 0, cssHeight_ = 0;
    static constexpr std::size_t kFramesKept = 4096;
    std::vector<double> frameMs_ = std::vector<double>(kFramesKept);
    std::size_t frames_ = 0;
};

}  // namespace web
