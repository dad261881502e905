#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vec2.h"

namespace platform {

// Ids are never reused, so a stale id reads as gone rather than naming some newer body.
using BodyId = std::uint32_t;
using ColliderId = std::uint32_t;
inline constexpr BodyId kNoBody = 0;
inline constexpr ColliderId kNoCollider = 0;

enum class BodyType { Static, Kinematic, Dynamic };

struct BodyDef {
    BodyType type = BodyType::Dynamic;
    Vec2 position;
    float angle = 0;  // radians
    Vec2 velocity;
    float gravityScale = 1;
    bool fixedRotation = false;
    bool enabled = true;
    void* userData = nullptr;
    std::uint64_t userId = 0;
};

enum class ColliderShape { Circle, Box };

// What a callback or a query learns about a collider.
struct ColliderInfo {
    ColliderId collider = kNoCollider;
    BodyId body = kNoBody;
    std::string tag;
    void* userData = nullptr;
    std::uint64_t userId = 0;
};

struct ColliderDef {
    ColliderShape shape = ColliderShape::Circle;
    float radius = 0.5f;  // circle
    Vec2 size{1, 1};      // box, full width and height
    Vec2 offset;          // from the body's origin
    bool isTrigger = false;
    std::string tag;
    void* userData = nullptr;
    std::uint64_t userId = 0;
    float friction = 0.4f;
    float bounciness = 0;
    // Collision layers: two colliders meet when each one's mask has the other's category.
    std::uint16_t categoryBits = 0x0001;
    std::uint16_t maskBits = 0xFFFF;
    // Called after the step in which another collider starts to touch this trigger, or this
    // collider starts to touch another's trigger. The argument is the other collider.
    std::function<void(const ColliderInfo& other)> onTriggerEnter;
};

// A 2D world over Box2D. Gravity (0, -9.81); dynamic bodies weigh 1 whatever their colliders;
// time goes in fixed steps of kFixedStep. Trigger callbacks run after the step, outside Box2D,
// so they may create and destroy bodies.
class PhysicsWorld {
  public:
    static constexpr float kFixedStep = 0.02f;

    explicit PhysicsWorld(Vec2 gravity = {0, -9.81f});
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    Vec2 Gravity() const;
    void SetGravity(Vec2 g);

    BodyId CreateBody(const BodyDef& def);
    // Also removes its colliders. Unknown ids are ignored.
    void DestroyBody(BodyId id);
    bool Exists(BodyId id) const;
    std::size_t BodyCount() const;

    ColliderId AddCollider(BodyId body, const ColliderDef& def);  // kNoCollider for an unknown body
    void RemoveCollider(ColliderId id);
    bool ColliderExists(ColliderId id) const;
    std::optional<ColliderInfo> Collider(ColliderId id) const;
    void SetColliderTag(ColliderId id, std::string_view tag);
    void SetTriggerEnter(ColliderId id, std::function<void(const ColliderInfo& other)> callback);

    // Reads of an unknown body give zero values; writes to one are ignored.
    Vec2 Position(BodyId id) const;
    void SetPosition(BodyId id, Vec2 p);  // moves at once, like setting a transform
    float Angle(BodyId id) const;
    void SetAngle(BodyId id, float radians);
    Vec2 Velocity(BodyId id) const;
    void SetVelocity(BodyId id, Vec2 v);
    float AngularVelocity(BodyId id) const;
    void SetAngularVelocity(BodyId id, float radiansPerSecond);
    float GravityScale(BodyId id) const;
    void SetGravityScale(BodyId id, float scale);
    float Mass(BodyId id) const;
    BodyType Type(BodyId id) const;
    void SetType(BodyId id, BodyType type);
    // A disabled body takes no part in steps, contacts or queries (its node is hidden).
    void SetEnabled(BodyId id, bool enabled);
    bool Enabled(BodyId id) const;
    // Stops the body (no velocity, no force) and takes it out of the stepping world: a resting
    // body costs a step nothing and meets no collider, the game may still move it, and overlap
    // queries still find it. A velocity, a force, an impulse, a gravity scale or a type sets it
    // going again, back among the others. For a coin lying on the ground or carried by the game.
    void Rest(BodyId id);
    bool Resting(BodyId id) const;
    bool Awake(BodyId id) const;
    void* UserData(BodyId id) const;
    std::uint64_t UserId(BodyId id) const;

    // A plain force, applied during the next step only (mass 1: velocity changes by F * step).
    void AddForce(BodyId id, Vec2 force);
    // A velocity change applied at once.
    void AddImpulse(BodyId id, Vec2 impulse);

    // One step of dt (normally kFixedStep), then the trigger callbacks it produced, in order.
    void Step(float dt = kFixedStep);

    // Every enabled collider overlapping the circle, triggers included; an empty tag matches all.
    std::vector<ColliderInfo> OverlapCircle(Vec2 center, float radius, std::string_view tag = {}) const;

    // Also told of every trigger enter, once for each side (self, other), after the colliders'
    // own callbacks.
    void SetTriggerEnterListener(std::function<void(const ColliderInfo& self, const ColliderInfo& other)> f);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
