#pragma once

#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

class RoutineScheduler;
struct RoutineEntry;

// A timed routine: a C++20 coroutine returning Routine.
//
//   platform::Routine Blink(NodeHandle n) {
//       while (true) {
//           n->SetActive(!n->activeSelf());
//           co_await platform::Wait(0.5f);
//       }
//   }
//   StartRoutine("Blink", Blink(icon));
//
// Nothing runs until a behaviour starts it; its first step then runs at once. A Routine may also be
// awaited inside another routine (co_await Inner()), which runs it to its end first.
class Routine {
  public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    // What the innermost awaiting routine is waiting for.
    enum class WaitKind : std::uint8_t { None, NextFrame, GameTime, RealTime, Until };

    struct promise_type {
        RoutineEntry* entry = nullptr;         // set when started
        std::coroutine_handle<> continuation;  // the routine awaiting this one
        std::exception_ptr error;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(Handle h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        // Frames come from per-size free lists, so starting routines over and over (a flash per
        // tap) does not go to the heap once warm.
        static void* operator new(std::size_t size);
        static void operator delete(void* p, std::size_t size) noexcept;
    };

    Routine() = default;
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    bool valid() const { return static_cast<bool>(handle_); }
    Handle release() { return std::exchange(handle_, {}); }

    // Awaiting a routine inside a routine.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept;
    void await_resume();

  private:
    explicit Routine(Handle h) : handle_(h) {}
    Handle handle_;
};

// Identifies a started routine, for StopRoutine. 0 is none.
struct RoutineId {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const RoutineId&) const = default;
};

namespace detail {
// Record what the current routine waits for; they read Routine::promise_type::entry of the
// awaiting coroutine.
void SetWait(Routine::Handle h, Routine::WaitKind kind, double seconds);
void SetUntil(Routine::Handle h, std::function<bool()>&& until);
}  // namespace detail

template <Routine::WaitKind K>
struct TimedWait {
    double seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) { detail::SetWait(h, K, seconds); }
    void await_resume() const noexcept {}
};

// Seconds of game time (scaled by the time scale; stands still while it is 0).
inline TimedWait<Routine::WaitKind::GameTime> Wait(double seconds) {
    return {seconds};
}
// Seconds of real time, whatever the time scale.
inline TimedWait<Routine::WaitKind::RealTime> WaitRealtime(double seconds) {
    return {seconds};
}
// Until the next frame's routine step.
inline TimedWait<Routine::WaitKind::NextFrame> NextFrame() {
    return {0};
}

// A predicate that may be written inside the co_await expression itself. GCC 12 builds the
// captures of a lambda (and the members of a braced aggregate) in a co_await expression twice over
// and destroys both copies, so a by-value capture that owns something (a shared_ptr, a string)
// is released twice. Captures that own nothing (references, pointers, handles, numbers) are safe.
template <typename F>
concept InlinePredicate = std::is_trivially_copyable_v<std::remove_cvref_t<F>>;
// A bool() callable, either safe inline or passed by name (then copied outside the co_await).
template <typename F>
concept WaitPredicate = std::predicate<std::add_lvalue_reference_t<F>> &&
    (std::is_lvalue_reference_v<F> || InlinePredicate<F>);

// Until the predicate holds: checked when the wait begins, then once per frame at the routine
// step. Capture the routine's locals by reference (they outlive its waits), or name a lambda that
// owns its captures before the co_await and pass it by name (it is copied):
//
//   co_await WaitUntil{[&] { return op->isDone(); }};
//   auto loaded = [op] { return op->isDone(); };
//   co_await WaitUntil{loaded};
//
// An exception from the predicate ends the routine and comes out of the frame, like one thrown in
// the routine. A temporary that owns its captures does not compile.
class WaitUntil {
  public:
    template <WaitPredicate F>
    explicit WaitUntil(F&& predicate) : predicate_(std::forward<F>(predicate)) {}

    bool await_ready() { return predicate_ && predicate_(); }
    void await_suspend(Routine::Handle h) { detail::SetUntil(h, std::move(predicate_)); }
    void await_resume() const noexcept {}

  private:
    std::function<bool()> predicate_;
};

class Behaviour;

// The running routines of one engine, resumed in start order once per frame.
class RoutineScheduler {
  public:
    RoutineScheduler();
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    // Runs the first step at once; an exception from it goes to the caller. name may be empty.
    RoutineId Start(Behaviour* owner, std::string_view name, Routine routine);
    // Every running routine of that name started by owner.
    void Stop(Behaviour* owner, std::string_view name);
    void Stop(RoutineId id);
    void StopAll(Behaviour* owner);
    bool IsRunning(RoutineId id) const;
    std::size_t CountRunning(const Behaviour* owner = nullptr) const;

    // The frame's routine step: resumes those whose wait is over. frame is the frame number,
    // gameTime and realTime the clocks now. An exception from a routine ends that routine and goes
    // on to the caller (the remaining routines wait for the next frame).
    void Step(std::uint64_t frame, double gameTime, double realTime);
    // The clocks the waits started now are measured from.
    void SetClock(std::uint64_t frame, double gameTime, double realTime);

    // Frees the frames of routines stopped earlier (safe points only).
    void Collect();

  private:
    friend void detail::SetWait(Routine::Handle, Routine::WaitKind, double);
    friend void detail::SetUntil(Routine::Handle, std::function<bool()>&&);
    void Resume(RoutineEntry& e);
    void Kill(RoutineEntry* e);
    // Takes a finished or stopped routine out and frees its frame.
    void Release(RoutineEntry* e);
    bool CheckPredicate(RoutineEntry& e);

    std::vector<RoutineEntry*> entries_;
    std::vector<RoutineEntry*> free_;
    std::uint64_t nextId_ = 1;
    std::uint64_t frame_ = 0;
    double gameTime_ = 0;
    double realTime_ = 0;
    int depth_ = 0;  // nesting of resumes
    bool holes_ = false;  // entries_ has slots freed since the last Collect
};

}  // namespace platform
