#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/purchase.h"
#include "platform/routine.h"
#include "platform/time.h"

namespace platform {

class SceneManager;
class InputSystem;
class Registry;
class PhysicsWorld;
class Prefs;
class Resources;
class MainThreadDispatcher;

// One running game: the scenes and everything they use. The engine made last (or MakeCurrent)
// is the one game code reaches through Engine::Current() and the static facades (Time, Input,
// Screen, Camera::main()).
//
// Frame order: dispatcher drain -> fixed physics steps and their trigger callbacks -> input events
// and handlers -> behaviour Start/Update -> routines -> animators, skeletons, particles, the
// background scene load -> destroys (and a scene switch) -> render hook.
class Engine {
  public:
    struct Options {
        std::filesystem::path assetsRoot;  // empty: the build's assets folder
        std::filesystem::path dataDir;     // prefs file lives here; empty: prefs in memory
        std::uint64_t seed = 0x5eed;
        std::unique_ptr<Clock> clock;                // null: the system clock
        std::unique_ptr<Audio> audio;                // null: silent
        std::unique_ptr<AdService> ads;              // null: the local rewarded video
        std::unique_ptr<PurchaseService> purchases;  // null: the local store that charges nothing
        std::unique_ptr<Clipboard> clipboard;        // null: one of the game's own
    };

    Engine();
    explicit Engine(Options options);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The running engine; throws std::logic_error when there is none.
    static Engine& Current();
    static Engine* CurrentOrNull() { return current_; }
    void MakeCurrent();

    // One frame of dt real seconds.
    void Frame(double dt);

    SceneManager& scenes() { return *scenes_; }
    InputSystem& input() { return *input_; }
    Registry& registry() { return *registry_; }
    RoutineScheduler& routines() { return *routines_; }
    TimeState& time() { return time_; }
    ScreenState& screen() { return screen_; }
    PhysicsWorld& physics() { return *physics_; }
    Prefs& prefs() { return *prefs_; }
    Resources& resources() { return *resources_; }
    Audio& audio() { return *audio_; }
    AdService& ads() { return *ads_; }
    PurchaseService& purchases() { return *purchases_; }
    Clipboard& clipboard() { return *clipboard_; }
    MainThreadDispatcher& dispatcher() { return *dispatcher_; }
    Clock& clock() { return *clock_; }
    Random& random() { return *random_; }

    // Called at the end of every frame; the front end draws the tree from it (see layout.h).
    using RenderHook = std::function<void(Engine&)>;
    void SetRenderHook(RenderHook hook) { render_ = std::move(hook); }

    // Physics steps of the current frame (for tests and the bench).
    int fixedStepsLastFrame() const { return fixedSteps_; }

  private:
    void FixedSteps();
    static void SetCurrent();

    // The last of the live engines, kept apart: game code asks for it many times a frame.
    static inline Engine* current_ = nullptr;

    std::unique_ptr<Registry> registry_;
    std::unique_ptr<Resources> resources_;
    std::unique_ptr<Prefs> prefs_;
    std::unique_ptr<Clock> clock_;
    std::unique_ptr<Random> random_;
    std::unique_ptr<Audio> audio_;
    std::unique_ptr<AdService> ads_;
    std::unique_ptr<PurchaseService> purchases_;
    std::unique_ptr<Clipboard> clipboard_;
    std::unique_ptr<MainThreadDispatcher> dispatcher_;
    std::unique_ptr<PhysicsWorld> physics_;
    std::unique_ptr<RoutineScheduler> routines_;
    std::unique_ptr<InputSystem> input_;
    std::unique_ptr<SceneManager> scenes_;
    TimeState time_;
    ScreenState screen_;
    RenderHook render_;
    double fixedAccumulator_ = 0;
    int fixedSteps_ = 0;
    Engine* previous_ = nullptr;
};

}  // namespace platform
