/*
 * Runs coroutines as timed routines, with one RoutineEntry per started routine. Start takes over
 * the coroutine frame and resumes it at once; a wait then records its condition in the entry, and
 * Step resumes the innermost coroutine once that holds. Awaiting another routine moves leaf
 * inwards, and its end moves leaf back out. Release destroys the frame, leaves a null slot in
 * entries_ and keeps the entry for reuse; Collect closes those gaps.
 */
#include "platform/routine.h"

#include <stdexcept>
#include <string>

#include "platform/behaviour.h"

namespace platform {

struct RoutineEntry {
    RoutineScheduler* scheduler = nullptr;
    std::uint64_t id = 0;
    Behaviour* owner = nullptr;
    std::string name;
    Routine::Handle root;
    Routine::Handle leaf;  // innermost routine, the one to resume
    Routine::WaitKind kind = Routine::WaitKind::None;
    double until = 0;
    std::uint64_t frameSet = 0;
    std::function<bool()> predicate;
    std::size_t slot = 0;
    bool stopped = false;
    // Set while the routine or its predicate is on the call stack; Kill then only marks the entry,
    // since destroying an executing coroutine is undefined.
    bool running = false;
};

// Routine

namespace {
constexpr std::size_t kGrain = 64;
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kPooledClasses = 0;  // let the sanitizer see every frame's lifetime
#else
constexpr std::size_t kPooledClasses = 32;  // frames up to 2 KiB are kept for reuse
#endif

struct FramePool {
    std::vector<void*> free[kPooledClasses > 0 ? kPooledClasses : 1];
    ~FramePool() {
        for (auto& list : free)
            for (void* p : list) ::operator delete(p);
    }
};

FramePool& Pool() {
    thread_local FramePool pool;
    return pool;
}
}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
    // Rounds up to 64-byte classes: 100 bytes gives class 2, a 128-byte block. With pooling on,
    // the largest pooled class is 31, or 1984 bytes.
    std::size_t cls = (size + kGrain - 1) / kGrain;
    if (cls >= kPooledClasses) return ::operator new(size);
    auto& list = Pool().free[cls];
    if (!list.empty()) {
        void* p = list.back();
        list.pop_back();
        return p;
    }
    // The full class size is allocated, not just size, so the block fits a later frame of the same
    // class.
    return ::operator new(cls* kGrain);
}

void Routine::promise_type::operator delete(void* p, std::size_t size) noexcept {
    std::size_t cls = (size + kGrain - 1) / kGrain;
    if (cls >= kPooledClasses) {
        ::operator delete(p);
        return;
    }
    auto& list = Pool().free[cls];
    // Growing the list may throw and this function is noexcept, so on failure the block goes back
    // to the heap.
    try {
        list.push_back(p);
    } catch (...) {
        ::operator delete(p);
    }
}

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (handle_) handle_.destroy();
        handle_ = std::exchange(o.handle_, {});
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) handle_.destroy();
}

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(Handle h) noexcept {
    auto& p = h.promise();
    if (p.continuation) {
        if (p.entry) p.entry->leaf = Handle::from_address(p.continuation.address());
        return p.continuation;
    }
    // A root has no routine to return to; control goes back to Resume, which finds it done and
    // releases it.
    return std::noop_coroutine();
}

std::coroutine_handle<> Routine::await_suspend(std::coroutine_handle<> awaiting) noexcept {
    // The cast back to Handle is valid only when the awaiting coroutine is itself a Routine;
    // another promise type would be misread.
    auto outer = Handle::from_address(awaiting.address());
    auto& p = handle_.promise();
    p.entry = outer.promise().entry;
    p.continuation = awaiting;
    if (p.entry) p.entry->leaf = handle_;
    return handle_;
}

void Routine::await_resume() {
    if (handle_ && handle_.promise().error) std::rethrow_exception(handle_.promise().error);
}

namespace detail {
void SetWait(Routine::Handle h, Routine::WaitKind kind, double seconds) {
    RoutineEntry* e = h.promise().entry;
    if (!e) throw std::logic_error("a routine waited without being started");
    RoutineScheduler& s = *e->scheduler;
    e->leaf = h;
    e->kind = kind;
    e->frameSet = s.frame_;
    // Counted from the clock last given to SetClock: at game time 10, a wait of 0.5 ends at 10.5.
    if (kind == Routine::WaitKind::GameTime)
        e->until = s.gameTime_ + seconds;
    else if (kind == Routine::WaitKind::RealTime)
        e->until = s.realTime_ + seconds;
}

void SetUntil(Routine::Handle h, std::function<bool()>&& until) {
    // Goes first because it throws when there is no entry, which the next line dereferences.
    SetWait(h, Routine::WaitKind::Until, 0);
    h.promise().entry->predicate = std::move(until);
}
}  // namespace detail

// RoutineScheduler

RoutineScheduler::RoutineScheduler() = default;

RoutineScheduler::~RoutineScheduler() {
    for (RoutineEntry* e : entries_) {
        if (!e) continue;
        if (e->root) e->root.destroy();
        delete e;
    }
    for (RoutineEntry* e : free_) delete e;
}

void RoutineScheduler::SetClock(std::uint64_t frame, double gameTime, double realTime) {
    frame_ = frame;
    gameTime_ = gameTime;
    realTime_ = realTime;
}

RoutineId RoutineScheduler::Start(Behaviour* owner, std::string_view name, Routine routine) {
    Routine::Handle h = routine.release();
    if (!h) return {};
    RoutineEntry* e;
    if (!free_.empty()) {
        e = free_.back();
        free_.pop_back();
    } else {
        e = new RoutineEntry;
    }
    e->scheduler = this;
    e->id = nextId_++;
    e->owner = owner;
    e->name.assign(name);
    e->root = e->leaf = h;
    e->kind = Routine::WaitKind::None;
    e->stopped = e->running = false;
    e->slot = entries_.size();
    h.promise().entry = e;
    entries_.push_back(e);
    // Copied before Resume, because a routine that ends in its first step has its entry cleared,
    // and perhaps reused, by the time Resume returns.
    RoutineId id{e->id};
    Resume(*e);
    return id;
}

void RoutineScheduler::Resume(RoutineEntry& e) {
    e.running = true;
    ++depth_;
    e.leaf.resume();
    --depth_;
    e.running = false;
    if (e.root.done() || e.stopped) {
        // Taken out before Release, which destroys the promise holding it.
        std::exception_ptr error = e.root.done() ? e.root.promise().error : nullptr;
        Release(&e);
        if (error) std::rethrow_exception(error);
    }
}

void RoutineScheduler::Release(RoutineEntry* e) {
    // The entry is made free before the frame goes: destroying the frame runs the routine's
    // destructors, which may start or stop routines themselves.
    Routine::Handle root = std::exchange(e->root, {});
    std::function<bool()> predicate = std::move(e->predicate);
    e->predicate = nullptr;
    // Nulled rather than erased, so indexes held by a walk in Step or Stop stay right.
    entries_[e->slot] = nullptr;
    holes_ = true;
    e->leaf = {};
    e->owner = nullptr;
    e->id = 0;
    e->stopped = true;
    free_.push_back(e);
    predicate = nullptr;  // it may refer to the frame's locals
    // The entry may be reused by a routine that one of these destructors starts, so e is not
    // touched from here on.
    root.destroy();
}

bool RoutineScheduler::CheckPredicate(RoutineEntry& e) {
    // A wait on an empty predicate suspends once, then counts as met at the next check.
    if (!e.predicate) return true;
    e.running = true;  // a predicate that stops its own routine must not free itself mid-call
    bool ready = false;
    try {
        ready = e.predicate();
    } catch (...) {
        e.running = false;
        Release(&e);
        throw;
    }
    e.running = false;
    return ready;
}

void RoutineScheduler::Kill(RoutineEntry* e) {
    e->stopped = true;
    if (e->running) return;  // freed when its step (or predicate check) returns
    Release(e);
}

void RoutineScheduler::Stop(RoutineId id) {
    if (!id) return;
    for (RoutineEntry* e : entries_) {
        if (e && e->id == id.value) {
            // Kill may grow entries_ and invalidate this loop's iterators, so the function returns
            // straight after it.
            if (!e->stopped) Kill(e);
            return;
        }
    }
}

// By index: a stopped routine's destructors may start new ones while we walk.
void RoutineScheduler::Stop(Behaviour* owner, std::string_view name) {
    // The size is read afresh on each pass, so a matching routine started by a destructor during
    // the walk is stopped too.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        RoutineEntry* e = entries_[i];
        if (e && !e->stopped && e->owner == owner && e->name == name) Kill(e);
    }
}

void RoutineScheduler::StopAll(Behaviour* owner) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        RoutineEntry* e = entries_[i];
        if (e && !e->stopped && e->owner == owner) Kill(e);
    }
}

bool RoutineScheduler::IsRunning(RoutineId id) const {
    if (!id) return false;
    for (RoutineEntry* e : entries_)
        if (e && e->id == id.value) return !e->stopped;
    return false;
}

std::size_t RoutineScheduler::CountRunning(const Behaviour* owner) const {
    std::size_t n = 0;
    for (RoutineEntry* e : entries_)
        if (e && !e->stopped && (!owner || e->owner == owner)) ++n;
    return n;
}

void RoutineScheduler::Step(std::uint64_t frame, double gameTime, double realTime) {
    SetClock(frame, gameTime, realTime);
    // Small slack so a wait of 1 s at 50 steps of 0.02 s is not a frame late from rounding.
    constexpr double kSlack = 1e-7;
    const std::size_t n = entries_.size();  // routines started during the step wait for the next
    for (std::size_t i = 0; i < n; ++i) {
        RoutineEntry* e = entries_[i];
        // A wait is not tested in the frame it began: Wait(0) set in frame 7 resumes in frame 8 at
        // the earliest.
        if (!e || e->stopped || e->running || e->frameSet >= frame) continue;
        bool ready = false;
        switch (e->kind) {
            case Routine::WaitKind::None:
            case Routine::WaitKind::NextFrame:
                ready = true;
                break;
            case Routine::WaitKind::GameTime:
                ready = gameTime + kSlack >= e->until;
                break;
            case Routine::WaitKind::RealTime:
                ready = realTime + kSlack >= e->until;
                break;
            case Routine::WaitKind::Until:
                ready = CheckPredicate(*e);
                if (e->stopped) {  // the predicate ended its own routine
                    Release(e);
                    continue;
                }
                break;
        }
        if (ready) Resume(*e);
    }
}

void RoutineScheduler::Collect() {
    // While a resume is on the stack, a Step further up may be walking entries_ by index, so
    // closing the gaps is put off.
    if (depth_ > 0 || !holes_) return;
    holes_ = false;
    std::size_t w = 0;
    for (std::size_t r = 0; r < entries_.size(); ++r) {
        if (RoutineEntry* e = entries_[r]) {
            // Order is kept, so routines still resume in start order: A, null, C becomes A, C, and
            // C's slot goes from 2 to 1.
            e->slot = w;
            entries_[w++] = e;
        }
    }
    entries_.resize(w);
}

}  // namespace platform
