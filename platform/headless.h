#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine.h"
#include "platform/vec2.h"

namespace platform {

class Node;
class ManualClock;

// Runs an engine without a window at a fixed time step, deterministically: the wall clock is a
// ManualClock that moves with the frames, the random source is seeded, prefs live in memory unless
// a data directory is given. Test helpers drive the real input routing.
class HeadlessDriver {
  public:
    struct Options {
        double step = 1.0 / 60;
        std::uint64_t seed = 1;
        std::string startTime = "2026-01-05 09:00:00";  // local time of the injected clock
        std::filesystem::path assetsRoot;               // empty: the build's assets folder
        std::filesystem::path dataDir;                  // empty: prefs in memory
        bool quiet = true;                              // log lines not echoed to stderr
        // Registers behaviours and handlers before any scene loads (e.g. the app's RegisterAll).
        std::function<void(Registry&)> registerTypes;
        std::function<std::unique_ptr<Audio>()> makeAudio;  // empty: silent
    };

    HeadlessDriver();
    explicit HeadlessDriver(Options options);
    ~HeadlessDriver();
    HeadlessDriver(const HeadlessDriver&) = delete;
    HeadlessDriver& operator=(const HeadlessDriver&) = delete;

    Engine& engine() { return *engine_; }
    ManualClock& clock() { return *clock_; }
    double step() const { return options_.step; }

    // Loads a scene now (throws SceneLoadError) and runs no frame.
    void LoadScene(std::string_view name);

    void RunFrames(int n);
    void RunSeconds(double seconds);
    // Runs until pred holds (checked after each frame) or maxSeconds pass; true when it held.
    bool RunUntil(const std::function<bool()>& pred, double maxSeconds);

    // Finds a node by path in the loaded scenes; throws std::runtime_error naming the path.
    Node& Get(std::string_view path);
    Node* Find(std::string_view path);
    // The text of the Text component at path (throws when there is none).
    const std::string& LabelText(std::string_view path);
    bool IsActive(std::string_view path);

    // Presses and releases at the centre of the node's rect (world nodes: their position),
    // through the real input routing, running one frame for each. Throws when the node is missing
    // or hidden; returns whether the press reached that node's button, toggle or area (false when
    // covered or not interactable).
    bool PressButton(std::string_view path);

    // Pointer events; each runs one frame. Touch variants use finger 0.
    void PointerDownWorld(Vec2 world);
    void PointerMoveWorld(Vec2 world);
    void PointerUpWorld(Vec2 world);
    void PointerDownScreen(Vec2 screen);
    void PointerMoveScreen(Vec2 screen);
    void PointerUpScreen(Vec2 screen);
    void TouchDownScreen(Vec2 screen, int finger = 0);
    void TouchMoveScreen(Vec2 screen, int finger = 0);
    void TouchUpScreen(Vec2 screen, int finger = 0);

  private:
    Options options_;
    ManualClock* clock_ = nullptr;  // owned by the engine
    std::unique_ptr<Engine> engine_;
};

}  // namespace platform
