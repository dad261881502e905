/*
 * Runs the per-frame and on-demand behaviour of node components: toggles, clip-driven animation,
 * particles, sound, physics bodies and the camera. Advance(dt) moves animators, skeletons and
 * particles on; starting them also wakes them with the scene manager, so a change made while they
 * were at rest takes effect. Clips are pure functions of time, sampled by both Animator and
 * Skeleton. Engine services are reached through the owner node, or the current engine when there
 * is no owner, so calls work or quietly do nothing on a detached component. Copies drop the owner
 * and whatever points into the original.
 */
#include "platform/components.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/scene.h"

namespace platform {

namespace {
// Gives -1 for a character that is not a hex digit, which ParseColor takes as failure.
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// May give nullptr when there is neither an owner nor a current engine, so callers test the
// result.
Engine* EngineOf(const Component& c) {
    return c.owner ? &c.owner->manager().engine() : Engine::CurrentOrNull();
}
}  // namespace

// Takes #rrggbb or #rrggbbaa, alpha being 1 when left out: "#ff8000" gives 1, 128/255, 0, 1. On
// failure out is untouched, because the channels are gathered in v first.
bool ParseColor(std::string_view text, Color& out) {
    if (text.size() != 7 && text.size() != 9) return false;
    if (text[0] != '#') return false;
    float v[4] = {0, 0, 0, 1};
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        int hi = Hex(text[i + 1]), lo = i + 2 < text.size() ? Hex(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) return false;
        v[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    out = {v[0], v[1], v[2], v[3]};
    return true;
}

// Toggle

void Toggle::SetIsOn(bool on) {
    // Setting the same value again fires no handlers. It also ends the recursion below, as isOn is
    // written before siblings are visited.
    if (isOn == on) return;
    isOn = on;
    // Without a node only the flag changes; neither handler is called.
    if (!owner) return;
    SyncCheckmark();
    if (on && !group.empty() && owner->parent()) {
        for (Node* sib : owner->parent()->children()) {
            if (sib == owner) continue;
            // Siblings go off first, and their handlers run before this toggle's own. Only
            // switching on touches the group, so a group may end with no toggle on.
            if (auto* t = sib->Get<Toggle>(); t && t->group == group && t->isOn) t->SetIsOn(false);
        }
    }
    // The new state is passed as "1" or "0" only when the binding has no argument of its own.
    if (!onValueChanged.empty())
        owner->manager().engine().registry().Invoke(
            onValueChanged, owner, onValueChanged.arg.empty() ? (on ? "1" : "0") : std::string_view{});
    if (onValueChangedCode) onValueChangedCode(on);
}

void Toggle::SyncCheckmark() {
    if (!owner || checkmark.empty()) return;
    if (Node* c = owner->Find(checkmark); c && c->activeSelf() != isOn) c->SetActive(isOn);
}

// Clip

float Clip::Duration() const {
    // An explicit length wins. Otherwise the longest track decides: 6 sprites at 12 fps last 0.5
    // s, but a last alpha key at 0.8 makes it 0.8. Only the last key is looked at, so keys must be
    // in time order.
    if (length > 0) return length;
    float d = 0;
    for (auto* keys : {&offset, &scale, &alpha})
        if (!keys->empty()) d = std::max(d, keys->back().t);
    if (!sprites.empty() && fps > 0) d = std::max(d, static_cast<float>(sprites.size()) / fps);
    return d;
}

namespace {
// Linear between neighbouring keys, held flat before the first and after the last. Keys x=10 at
// t=1 and x=20 at t=3 give 12.5 at t=1.5. Two keys at one time make a jump: the earlier one
// applies at that time, the later one just after it.
Vec2 Sample(const std::vector<Clip::Key>& keys, float t, Vec2 none) {
    if (keys.empty()) return none;
    if (t <= keys.front().t) return {keys.front().x, keys.front().y};
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (t <= keys[i].t) {
            const auto& a = keys[i - 1];
            const auto& b = keys[i];
            float span = b.t - a.t;
            float u = span > 0 ? (t - a.t) / span : 1;
            return {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u};
        }
    }
    return {keys.back().x, keys.back().y};
}
}  // namespace

Vec2 Clip::OffsetAt(float t) const {
    return Sample(offset, t, {0, 0});
}
Vec2 Clip::ScaleAt(float t) const {
    return Sample(scale, t, {1, 1});
}
float Clip::AlphaAt(float t) const {
    // Alpha keys use only x; a clip without them is opaque.
    return Sample(alpha, t, {1, 0}).x;
}
// The pointer goes into this clip's own list, so it lasts only as long as that list is unchanged.
// With 4 sprites at 10 fps, t=0.55 is frame 5: a looping clip shows index 1, any other holds index
// 3.
const std::string* Clip::SpriteAt(float t) const {
    if (sprites.empty()) return nullptr;
    auto i = static_cast<std::size_t>(std::max(0.0f, t) * fps);
    if (loop) i %= sprites.size();
    return &sprites[std::min(i, sprites.size() - 1)];
}

// Animator

Animator::Param* Animator::FindParam(std::string_view name) {
    for (auto& p : params)
        if (p.name == name) return &p;
    return nullptr;
}
const Animator::Param* Animator::FindParam(std::string_view name) const {
    return const_cast<Animator*>(this)->FindParam(name);
}

namespace {
// The type counts only for a new parameter; an existing one keeps its own. The reference is good
// until another parameter is added.
Animator::Param& ParamFor(Animator& a, std::string_view name, Animator::ParamType type) {
    if (auto* p = a.FindParam(name)) return *p;
    // A parameter set from code that the file did not declare: made on first use.
    a.params.push_back({std::string(name), type, 0});
    // -2 means not looked up yet. States that found no parameter earlier hold -1 and must search
    // again now that one was added.
    for (auto& s : a.states) s.paramIndex = -2;
    return a.params.back();
}
}  // namespace

void Animator::SetBool(std::string_view name, bool v) {
    Stir();
    ParamFor(*this, name, ParamType::Bool).value = v ? 1 : 0;
}
void Animator::SetInteger(std::string_view name, int v) {
    Stir();
    ParamFor(*this, name, ParamType::Int).value = v;
}
void Animator::SetTrigger(std::string_view name) {
    Stir();
    ParamFor(*this, name, ParamType::Trigger).value = 1;
}
void Animator::ResetTrigger(std::string_view name) {
    Stir();
    // Unlike the setters, this does not create a missing parameter.
    if (auto* p = FindParam(name)) p->value = 0;
}
bool Animator::GetBool(std::string_view name) const {
    auto* p = FindParam(name);
    return p && p->value != 0;
}
int Animator::GetInteger(std::string_view name) const {
    auto* p = FindParam(name);
    return p ? p->value : 0;
}

const std::string& Animator::currentState() const {
    static const std::string none;
    return current >= 0 && current < static_cast<int>(states.size()) ? states[current].clip.name : none;
}

// Restarts the state even if it is already current. An unknown name leaves state and time as they
// were.
void Animator::Play(std::string_view state) {
    Stir();
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (states[i].clip.name == state) {
            current = static_cast<int>(i);
            time = 0;
            return;
        }
    }
}

void Animator::Advance(float dt) {
    if (idle()) return;
    if (current < 0) Play(defaultState);
    if (current < 0) current = 0;
    const int was = current;
    const int count = static_cast<int>(states.size());
    // The conditions are read again only after a parameter or the state changed: most frames of
    // a playing clip change neither.
    int enter = -1;
    if (recheck_) {
        recheck_ = false;
        for (State& s : states) {
            if (s.paramIndex != -2) continue;
            s.paramIndex = -1;
            for (std::size_t p = 0; p < params.size(); ++p)
                if (!s.param.empty() && params[p].name == s.param) s.paramIndex = static_cast<int>(p);
        }
        // A trigger enters its state (and is used up); a bool/int state is entered while its
        // condition holds and left when it stops holding.
        for (int i = 0; i < count && enter < 0; ++i) {
            const State& s = states[i];
            if (s.paramIndex < 0) continue;
            Param& p = params[s.paramIndex];
            // Triggers are tried before bool and int conditions. The current state is not skipped,
            // so its own trigger restarts it. The first matching state uses the trigger up, so a
            // later state on the same one does not enter.
            if (p.type == ParamType::Trigger && p.value) {
                p.value = 0;
                enter = i;
            }
        }
        for (int i = 0; i < count && enter < 0; ++i) {
            const State& s = states[i];
            if (s.paramIndex < 0 || i == current) continue;
            const Param& p = params[s.paramIndex];
            if (p.type != ParamType::Trigger && p.value == s.equals) enter = i;
        }
        if (enter >= 0) {
            current = enter;
            time = 0;
            // Only one state is entered per call; another trigger still set has to be seen on the
            // next one.
            recheck_ = true;
        } else {
            const State& s = states[current];
            if (s.paramIndex >= 0) {
                const Param& p = params[s.paramIndex];
                if (p.type != ParamType::Trigger && p.value != s.equals)
                    Play(s.next.empty() ? defaultState : s.next);
            }
        }
    }

    State& st = states[current];
    const float before = time;
    time += dt * speed;
    float dur = st.clip.Duration();
    if (st.clip.loop) {
        if (dur > 0 && time >= dur) time = std::fmod(time, dur);
    } else if (time >= dur && (before < dur || enter >= 0)) {  // once, as it reaches the end
        std::string next = st.next.empty() ? defaultState : st.next;
        if (next != st.clip.name) {
            Play(next);
        } else {
            time = dur;  // holds its last pose
        }
        if (!st.clip.onEnd.empty() && owner) {
            Binding onEnd = st.clip.onEnd;  // the handler may change this animator
            owner->manager().engine().registry().Invoke(onEnd, owner);
        }
    }
    // Looked up again, since a transition or the onEnd handler may have changed the current state.
    const Clip& c = states[current].clip;
    // Many states hold one pose (a hidden text waiting in its pool): a looping one is left alone
    // until a parameter is set or a state played.
    if (c.constant() && enter < 0 && current == was && c.loop) settled_ = true;
    // Only marks the pose stale; pose() samples the clip when somebody asks, so an animator nobody
    // draws costs no sampling.
    if (poseState_ != current || poseTime_ != time) {
        poseState_ = current;
        poseTime_ = time;
        poseFresh_ = false;
    }
}

void Animator::Stir() {
    settled_ = false;
    recheck_ = true;
    if (owner) owner->manager().WakeAnimated(*this);
}

const Animator::Pose& Animator::pose() const {
    if (!poseFresh_) {
        poseFresh_ = true;
        if (poseState_ >= 0 && poseState_ < static_cast<int>(states.size())) {
            const Clip& c = states[poseState_].clip;
            pose_ = {c.OffsetAt(poseTime_), c.ScaleAt(poseTime_), c.AlphaAt(poseTime_), c.SpriteAt(poseTime_)};
        } else {
            pose_ = {};
        }
    }
    return pose_;
}

// The sprite pointer of a pose leads into the clip lists of its own animator. The copy's is
// therefore set again from its own states, or it would dangle once the original is gone.
std::unique_ptr<Component> Animator::Copy() const {
    auto c = std::make_unique<Animator>(*this);
    c->owner = nullptr;
    c->pose_ = pose();
    c->pose_.sprite = nullptr;
    if (current >= 0 && current < static_cast<int>(c->states.size()))
        c->pose_.sprite = c->states[current].clip.SpriteAt(time);
    c->poseFresh_ = true;
    return c;
}

// Skeleton

std::unique_ptr<Component> Skeleton::Copy() const {
    // As with Animator, the sprite pointer must lead into the copy's own clips.
    auto c = std::make_unique<Skeleton>(*this);
    c->owner = nullptr;
    c->sprite = nullptr;
    if (current >= 0 && current < static_cast<int>(c->clips.size()))
        c->sprite = c->clips[current].SpriteAt(time);
    return c;
}

const Clip* Skeleton::FindClip(std::string_view name) const {
    for (auto& c : clips)
        if (c.name == name) return &c;
    return nullptr;
}

// A count of 0 or less loops for good. The first pose is set here, so it shows before the next
// Advance. An unknown clip gives false and leaves the current playback going.
bool Skeleton::Play(std::string_view clip, int count) {
    for (std::size_t i = 0; i < clips.size(); ++i) {
        if (clips[i].name == clip) {
            if (owner) owner->manager().WakeAnimated(*this);
            current = static_cast<int>(i);
            playCount = count;
            playsDone = 0;
            time = 0;
            complete = false;
            const Clip& c = clips[i];
            offset = c.OffsetAt(0);
            scale = c.ScaleAt(0);
            alpha = c.AlphaAt(0);
            sprite = c.SpriteAt(0);
            return true;
        }
    }
    return false;
}

const std::string& Skeleton::currentClip() const {
    static const std::string none;
    return current >= 0 && current < static_cast<int>(clips.size()) ? clips[current].name : none;
}

void Skeleton::Advance(float dt) {
    if (current < 0 || complete) return;
    const Clip& c = clips[current];
    float dur = c.Duration();
    time += dt * timeScale;
    bool loops = playCount <= 0;
    // A clip without length has nothing to loop over; a counted one is finished at once, which
    // also keeps the loop below from running forever.
    if (dur <= 0) {
        if (loops) return;
        time = 0;
        playsDone = playCount;
    } else {
        // One long step may cover several plays. With dur 1, playCount 2 and time 2.3, the first
        // pass leaves 1.3 and the second ends the playback with time held at 1.
        while (time >= dur) {
            if (loops) {
                time -= dur;
                ++playsDone;
                continue;
            }
            ++playsDone;
            if (playsDone >= playCount) {
                time = dur;
                break;
            }
            time -= dur;
        }
    }
    // A still clip keeps the pose Play gave it.
    if (!c.still()) {
        offset = c.OffsetAt(time);
        scale = c.ScaleAt(time);
        alpha = c.AlphaAt(time);
        // Sampled just short of the end: at exactly dur a looping clip would wrap to its first
        // sprite instead of showing the last.
        sprite = c.SpriteAt(std::min(time, std::max(0.0f, dur - 1e-4f)));
    }
    if (!loops && playsDone >= playCount) {
        // Set before the callback, so that a Play made from inside it can clear the flag again.
        complete = true;
        std::string name = c.name;  // the callback may play another clip
        if (onComplete) onComplete(name);
    }
}

// Particles

namespace {
// Unsigned overflow wraps, as intended here. The top 24 bits fit a float exactly, so the result is
// at least 0 and below 1.
float Rand01(std::uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / static_cast<float>(1u << 24);
}
}  // namespace

void Particles::Play() {
    if (owner) owner->manager().WakeAnimated(*this);
    playing = true;
    elapsed = 0;
    emitCarry = 0;
    // Room for the full number up front, so emitting does not reallocate mid-play.
    if (live.capacity() < static_cast<std::size_t>(maxParticles))
        live.reserve(static_cast<std::size_t>(maxParticles));
    Emit(burst);
}

// Without clear, particles already out live on and age away in Advance.
void Particles::Stop(bool clear) {
    playing = false;
    if (clear) live.clear();
}

void Particles::Emit(int count) {
    if (owner) owner->manager().WakeAnimated(*this);
    // Fewer particles for a player who asked for less motion.
    if (Engine* e = EngineOf(*this); e && e->screen().reducedMotion) count = (count + 1) / 2;
    for (int i = 0; i < count && static_cast<int>(live.size()) < maxParticles; ++i) {
        float half = spreadDegrees * 0.5f * std::numbers::pi_v<float> / 180.0f;
        // Straight up, plus or minus half the spread: 60 degrees gives directions from 60 to 120.
        float a = std::numbers::pi_v<float> / 2 + (Rand01(seed) * 2 - 1) * half;
        Particle p;
        p.vel = {std::cos(a) * speed, std::sin(a) * speed};
        p.life = lifetime;
        live.push_back(p);
    }
}

void Particles::Advance(float dt) {
    if (playing) {
        elapsed += dt;
        // The fraction is carried between frames, so a low rate still emits: rate 25 with dt 0.1
        // gives 2.5, so 2 now and 0.5 kept, then 3 next time.
        emitCarry += rate * dt;
        int n = static_cast<int>(emitCarry);
        emitCarry -= static_cast<float>(n);
        Emit(n);
        if (!loop && elapsed >= duration) playing = false;
    }
    for (std::size_t i = 0; i < live.size();) {
        Particle& p = live[i];
        p.age += dt;
        if (p.age >= p.life) {
            // The last particle fills the gap and i stays put, so the moved one is handled next.
            // The order of live is not kept.
            live[i] = live.back();
            live.pop_back();
            continue;
        }
        p.vel.y -= gravity * dt;
        p.pos += p.vel * dt;
        ++i;
    }
}

// AudioSource

void AudioSource::Play() {
    Engine* e = EngineOf(*this);
    if (!e || clip.empty()) return;
    // Volume applies only to effects; the music call takes none.
    if (music)
        e->audio().PlayMusic(clip, loop);
    else
        e->audio().PlayClip(clip, volume);
}

void AudioSource::PlayOneShot(std::string_view c) {
    if (Engine* e = EngineOf(*this)) e->audio().PlayClip(c, volume);
}

void AudioSource::Stop() {
    Engine* e = EngineOf(*this);
    // Effects started by Play or PlayOneShot are not cut off here.
    if (e && music) e->audio().StopMusic();
}

// Body2D

Vec2 Body2D::velocity() const {
    if (bodyId && !velocityDirty_)
        if (Engine* e = EngineOf(*this)) return e->physics().Velocity(bodyId);
    return velocity_;
}

void Body2D::SetVelocity(Vec2 v) {
    velocity_ = v;
    if (bodyId)
        if (Engine* e = EngineOf(*this)) {
            e->physics().SetVelocity(bodyId, v);
            return;
        }
    velocityDirty_ = true;
    // A real velocity cancels a Rest still waiting for the body; a zero one does not.
    if (v != Vec2{}) restDirty_ = false;
}

void Body2D::AddForce(Vec2 f) {
    if (bodyId)
        if (Engine* e = EngineOf(*this)) {
            e->physics().AddForce(bodyId, f);
            return;
        }
    // Forces given before the body exists add up.
    pendingForce_ += f;
    restDirty_ = false;
}

void Body2D::SetGravityScale(float g) {
    gravityScale = g;
    if (bodyId)
        if (Engine* e = EngineOf(*this)) {
            e->physics().SetGravityScale(bodyId, g);
            return;
        }
    gravityDirty_ = true;
    restDirty_ = false;
}

// Also drops forces gathered so far; a later force, gravity change or nonzero velocity lifts the
// waiting rest again.
void Body2D::Rest() {
    velocity_ = {};
    pendingForce_ = {};
    if (bodyId)
        if (Engine* e = EngineOf(*this)) {
            e->physics().Rest(bodyId);
            return;
        }
    velocityDirty_ = restDirty_ = true;
}

std::unique_ptr<Component> Body2D::Copy() const {
    auto c = std::make_unique<Body2D>(*this);
    c->owner = nullptr;
    // Read through velocity(), because the stored field can lag behind the simulated body. The id
    // is cleared so that the copy does not steer the original's body.
    c->velocity_ = velocity();
    c->bodyId = 0;
    c->velocityDirty_ = c->gravityDirty_ = c->restDirty_ = false;
    return c;
}

std::unique_ptr<Component> Collider2D::Copy() const {
    auto c = std::make_unique<Collider2D>(*this);
    c->owner = nullptr;
    // The ids belong to the original's shape and body; the copy starts with none.
    c->shapeId = c->ownBody = 0;
    return c;
}

// Camera

Vec2 Camera::ScreenToWorldPoint(Vec2 screen) const {
    Engine* e = EngineOf(*this);
    // With no engine the default 720x1280 screen is used, and with no owner the camera sits at the
    // origin.
    ScreenState s = e ? e->screen() : ScreenState{};
    return ScreenToWorld(s, screen, owner ? owner->position() : Vec2{});
}

Vec2 Camera::WorldToScreenPoint(Vec2 world) const {
    Engine* e = EngineOf(*this);
    ScreenState s = e ? e->screen() : ScreenState{};
    return WorldToScreen(s, world, owner ? owner->position() : Vec2{});
}

Camera* Camera::main() {
    Engine* e = Engine::CurrentOrNull();
    return e ? e->scenes().mainCamera() : nullptr;
}

}  // namespace platform
