#include "platform/physics.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace platform {

namespace {

b2Vec2 ToB2(Vec2 v) {
    return {v.x, v.y};
}
Vec2 FromB2(const b2Vec2& v) {
    return {v.x, v.y};
}

b2BodyType ToB2(BodyType t) {
    switch (t) {
        case BodyType::Static:
            return b2_staticBody;
        case BodyType::Kinematic:
            return b2_kinematicBody;
        case BodyType::Dynamic:
            break;
    }
    return b2_dynamicBody;
}

ColliderId IdOf(b2Fixture* f) {
    return static_cast<ColliderId>(f->GetUserData().pointer);
}

// Dynamic bodies weigh 1 whatever their shapes; the inertia keeps the shapes' distribution.
void FixMass(b2Body* body) {
    if (body->GetType() != b2_dynamicBody) return;
    body->ResetMassData();
    b2MassData md;
    body->GetMassData(&md);
    if (md.mass <= 0) {
        md.mass = 1.0f;
        md.I = 0;
        md.center.SetZero();
        body->SetMassData(&md);
    } else if (md.mass != 1.0f) {
        md.I /= md.mass;
        md.mass = 1.0f;
        body->SetMassData(&md);
    }
}

class EnterListener final : public b2ContactListener {
  public:
    std::vector<std::pair<ColliderId, ColliderId>>* pending = nullptr;

    void BeginContact(b2Contact* contact) override {
        b2Fixture* a = contact->GetFixtureA();
        b2Fixture* b = contact->GetFixtureB();
        if (a->IsSensor() || b->IsSensor()) pending->emplace_back(IdOf(a), IdOf(b));
    }
};

}  // namespace

struct PhysicsWorld::Impl {
    // Triggers of one tag never report each other (a burst of coins would otherwise make a
    // contact for every pair of them, frame after frame); everything else pairs as Box2D says.
    class SameTagTriggers final : public b2ContactFilter {
      public:
        explicit SameTagTriggers(const Impl& impl) : impl_(impl) {}
        bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
            if (a->IsSensor() && b->IsSensor()) {
                auto ta = impl_.colliders.find(IdOf(a));
                auto tb = impl_.colliders.find(IdOf(b));
                if (ta != impl_.colliders.end() && tb != impl_.colliders.end() && !ta->second.tag.empty() &&
                    ta->second.tag == tb->second.tag)
                    return false;
            }
            return b2ContactFilter::ShouldCollide(a, b);
        }

      private:
        const Impl& impl_;
    };

    struct BodyRec {
        b2Body* body = nullptr;
        void* userData = nullptr;
        std::uint64_t userId = 0;
        std::vector<ColliderId> colliders;
        bool enabled = true;
        // Put to rest by the game: out of Box2D's world (no island, no contacts, no broad-phase
        // moves) until it is set going again; only overlap queries still find it.
        bool resting = false;
    };
    struct ColliderRec {
        b2Fixture* fixture = nullptr;
        BodyId body = kNoBody;
        std::string tag;
        void* userData = nullptr;
        std::uint64_t userId = 0;
        std::function<void(const ColliderInfo&)> onEnter;
    };

    b2World world;
    EnterListener listener;
    SameTagTriggers filter{*this};
    std::vector<std::pair<ColliderId, ColliderId>> pending;
    std::unordered_map<BodyId, BodyRec> bodies;
    std::unordered_map<ColliderId, ColliderRec> colliders;
    BodyId nextBody = 1;
    ColliderId nextCollider = 1;
    std::function<void(const ColliderInfo&, const ColliderInfo&)> enterListener;
    std::vector<BodyId> restingIds;

    explicit Impl(Vec2 gravity) : world(ToB2(gravity)) {
        listener.pending = &pending;
        world.SetContactListener(&listener);
        world.SetContactFilter(&filter);
    }

    // Sleeping bodies are not stepped, and Box2D looks at a contact only when one side is awake
    // and not static. A body moved or changed by the game is woken so its contacts are looked
    // at. A static one cannot be, so what it now overlaps and could meet is woken instead (else a
    // trigger moved onto a sleeping body would never report it).
    void WakeAround(b2Body* body) {
        if (!body->IsEnabled()) return;
        if (body->GetType() != b2_staticBody) {
            body->SetAwake(true);
            return;
        }
        struct Waker final : b2QueryCallback {
            b2Fixture* mover = nullptr;
            b2ContactFilter* filter = nullptr;
            bool ReportFixture(b2Fixture* f) override {
                b2Body* b = f->GetBody();
                // Box2D pairs two bodies only when one of them is dynamic.
                if (b->GetType() == b2_dynamicBody && !b->IsAwake() && filter->ShouldCollide(mover, f))
                    b->SetAwake(true);
                return true;
            }
        } waker;
        waker.filter = &filter;
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            waker.mover = f;
            for (int32 child = 0; child < f->GetShape()->GetChildCount(); ++child) {
                b2AABB box;
                f->GetShape()->ComputeAABB(&box, body->GetTransform(), child);
                world.QueryAABB(&waker, box);
            }
        }
    }

    BodyRec* Rec(BodyId id) {
        auto it = bodies.find(id);
        return it == bodies.end() ? nullptr : &it->second;
    }

    // Box2D holds the body when the game shows it and it is not resting.
    void Place(BodyRec& r) {
        bool in = r.enabled && !r.resting;
        if (r.body->IsEnabled() != in) r.body->SetEnabled(in);
    }

    // Given a velocity, a force or a gravity: back in the world if it was resting.
    b2Body* Stirred(BodyId id) {
        BodyRec* r = Rec(id);
        if (!r) return nullptr;
        if (r->resting) {
            r->resting = false;
            std::erase(restingIds, id);
            Place(*r);
        }
        return r->body;
    }

    b2Body* Body(BodyId id) const {
        auto it = bodies.find(id);
        return it == bodies.end() ? nullptr : it->second.body;
    }

    ColliderInfo Info(ColliderId id, const ColliderRec& c) const {
        return {id, c.body, c.tag, c.userData, c.userId};
    }
};

PhysicsWorld::PhysicsWorld(Vec2 gravity) : impl_(std::make_unique<Impl>(gravity)) {}

PhysicsWorld::~PhysicsWorld() = default;

Vec2 PhysicsWorld::Gravity() const {
    return FromB2(impl_->world.GetGravity());
}

void PhysicsWorld::SetGravity(Vec2 g) {
    impl_->world.SetGravity(ToB2(g));
}

BodyId PhysicsWorld::CreateBody(const BodyDef& def) {
    b2BodyDef bd;
    bd.type = ToB2(def.type);
    bd.position = ToB2(def.position);
    bd.angle = def.angle;
    bd.linearVelocity = ToB2(def.velocity);
    bd.gravityScale = def.gravityScale;
    bd.fixedRotation = def.fixedRotation;
    bd.enabled = def.enabled;
    BodyId id = impl_->nextBody++;
    bd.userData.pointer = id;
    b2Body* body = impl_->world.CreateBody(&bd);
    FixMass(body);  // Box2D leaves a body without shapes weightless, so gravity would not move it
    impl_->bodies.emplace(id, Impl::BodyRec{body, def.userData, def.userId, {}, def.enabled});
    return id;
}

void PhysicsWorld::DestroyBody(BodyId id) {
    auto it = impl_->bodies.find(id);
    if (it == impl_->bodies.end()) return;
    for (ColliderId c : it->second.colliders) impl_->colliders.erase(c);
    if (it->second.resting) std::erase(impl_->restingIds, id);
    impl_->world.DestroyBody(it->second.body);
    impl_->bodies.erase(it);
}

bool PhysicsWorld::Exists(BodyId id) const {
    return impl_->bodies.count(id) != 0;
}

std::size_t PhysicsWorld::BodyCount() const {
    return impl_->bodies.size();
}

ColliderId PhysicsWorld::AddCollider(BodyId bodyId, const ColliderDef& def) {
    auto it = impl_->bodies.find(bodyId);
    if (it == impl_->bodies.end()) return kNoCollider;
    b2CircleShape circle;
    b2PolygonShape box;
    b2FixtureDef fd;
    if (def.shape == ColliderShape::Circle) {
        circle.m_p = ToB2(def.offset);
        circle.m_radius = std::max(def.radius, b2_linearSlop);
        fd.shape = &circle;
    } else {
        float hx = std::max(def.size.x * 0.5f, b2_linearSlop);
        float hy = std::max(def.size.y * 0.5f, b2_linearSlop);
        box.SetAsBox(hx, hy, ToB2(def.offset), 0);
        fd.shape = &box;
    }
    fd.isSensor = def.isTrigger;
    fd.density = 1;
    fd.friction = def.friction;
    fd.restitution = def.bounciness;
    fd.filter.categoryBits = def.categoryBits;
    fd.filter.maskBits = def.maskBits;
    ColliderId id = impl_->nextCollider++;
    fd.userData.pointer = id;
    b2Fixture* fixture = it->second.body->CreateFixture(&fd);
    FixMass(it->second.body);
    impl_->WakeAround(it->second.body);
    it->second.colliders.push_back(id);
    impl_->colliders.emplace(
        id, Impl::ColliderRec{fixture, bodyId, def.tag, def.userData, def.userId, def.onTriggerEnter});
    return id;
}

void PhysicsWorld::RemoveCollider(ColliderId id) {
    auto it = impl_->colliders.find(id);
    if (it == impl_->colliders.end()) return;
    auto& body = impl_->bodies.at(it->second.body);
    std::erase(body.colliders, id);
    body.body->DestroyFixture(it->second.fixture);
    FixMass(body.body);
    impl_->colliders.erase(it);
}

bool PhysicsWorld::ColliderExists(ColliderId id) const {
    return impl_->colliders.count(id) != 0;
}

std::optional<ColliderInfo> PhysicsWorld::Collider(ColliderId id) const {
    auto it = impl_->colliders.find(id);
    if (it == impl_->colliders.end()) return std::nullopt;
    return impl_->Info(id, it->second);
}

void PhysicsWorld::SetColliderTag(ColliderId id, std::string_view tag) {
    if (auto it = impl_->colliders.find(id); it != impl_->colliders.end()) it->second.tag = std::string(tag);
}

void PhysicsWorld::SetTriggerEnter(ColliderId id, std::function<void(const ColliderInfo& other)> callback) {
    if (auto it = impl_->colliders.find(id); it != impl_->colliders.end())
        it->second.onEnter = std::move(callback);
}

Vec2 PhysicsWorld::Position(BodyId id) const {
    b2Body* b = impl_->Body(id);
    return b ? FromB2(b->GetPosition()) : Vec2{};
}

void PhysicsWorld::SetPosition(BodyId id, Vec2 p) {
    if (auto* r = impl_->Rec(id)) {
        r->body->SetTransform(ToB2(p), r->body->GetAngle());
        impl_->WakeAround(r->body);
    }
}

float PhysicsWorld::Angle(BodyId id) const {
    b2Body* b = impl_->Body(id);
    return b ? b->GetAngle() : 0.0f;
}

void PhysicsWorld::SetAngle(BodyId id, float radians) {
    if (auto* r = impl_->Rec(id)) {
        r->body->SetTransform(r->body->GetPosition(), radians);
        impl_->WakeAround(r->body);
    }
}

Vec2 PhysicsWorld::Velocity(BodyId id) const {
    b2Body* b = impl_->Body(id);
    return b ? FromB2(b->GetLinearVelocity()) : Vec2{};
}

void PhysicsWorld::SetVelocity(BodyId id, Vec2 v) {
    if (v == Vec2{}) {
        if (b2Body* b = impl_->Body(id)) b->SetLinearVelocity({0, 0});
    } else if (b2Body* b = impl_->Stirred(id)) {
        b->SetLinearVelocity(ToB2(v));
    }
}

float PhysicsWorld::AngularVelocity(BodyId id) const {
    b2Body* b = impl_->Body(id);
    return b ? b->GetAngularVelocity() : 0.0f;
}

void PhysicsWorld::SetAngularVelocity(BodyId id, float radiansPerSecond) {
    if (radiansPerSecond == 0) {
        if (b2Body* b = impl_->Body(id)) b->SetAngularVelocity(0);
    } else if (b2Body* b = impl_->Stirred(id)) {
        b->SetAngularVelocity(radiansPerSecond);
    }
}

float PhysicsWorld::GravityScale(BodyId id) const {
    b2Body* b = impl_->Body(id);
    return b ? b->GetGravityScale() : 0.0f;
}

void PhysicsWorld::SetGravityScale(BodyId id, float scale) {
    if (b2Body* b = impl_->Stirred(id)) {
        b->SetGravityScale(scale);
        b->SetAwake(true);
    }
}

float PhysicsWorld::Mass(BodyId id) const {
    b2Body* b = impl_->Body(id);
    return b ? b->GetMass() : 0.0f;
}

BodyType PhysicsWorld::Type(BodyId id) const {
    b2Body* b = impl_->Body(id);
    if (!b) return BodyType::Static;
    switch (b->GetType()) {
        case b2_staticBody:
            return BodyType::Static;
        case b2_kinematicBody:
            return BodyType::Kinematic;
        case b2_dynamicBody:
            break;
    }
    return BodyType::Dynamic;
}

void PhysicsWorld::SetType(BodyId id, BodyType type) {
    if (b2Body* b = impl_->Stirred(id)) {
        b->SetType(ToB2(type));
        FixMass(b);
        impl_->WakeAround(b);
    }
}

void PhysicsWorld::SetEnabled(BodyId id, bool enabled) {
    if (auto* r = impl_->Rec(id)) {
        r->enabled = enabled;
        impl_->Place(*r);
        if (enabled) impl_->WakeAround(r->body);
    }
}

bool PhysicsWorld::Enabled(BodyId id) const {
    auto it = impl_->bodies.find(id);
    return it != impl_->bodies.end() && it->second.enabled;
}

void PhysicsWorld::Rest(BodyId id) {
    auto* r = impl_->Rec(id);
    if (!r || r->resting || r->body->GetType() == b2_staticBody) return;
    r->body->SetAwake(false);  // no velocity, no force
    r->resting = true;
    impl_->restingIds.push_back(id);
    impl_->Place(*r);
}

bool PhysicsWorld::Resting(BodyId id) const {
    auto it = impl_->bodies.find(id);
    return it != impl_->bodies.end() && it->second.resting;
}

bool PhysicsWorld::Awake(BodyId id) const {
    b2Body* b = impl_->Body(id);
    return b && b->IsAwake();
}

void* PhysicsWorld::UserData(BodyId id) const {
    auto it = impl_->bodies.find(id);
    return it == impl_->bodies.end() ? nullptr : it->second.userData;
}

std::uint64_t PhysicsWorld::UserId(BodyId id) const {
    auto it = impl_->bodies.find(id);
    return it == impl_->bodies.end() ? 0 : it->second.userId;
}

void PhysicsWorld::AddForce(BodyId id, Vec2 force) {
    // Box2D clears forces after every step, so this acts for exactly the next one.
    if (b2Body* b = impl_->Stirred(id)) b->ApplyForceToCenter(ToB2(force), true);
}

void PhysicsWorld::AddImpulse(BodyId id, Vec2 impulse) {
    if (b2Body* b = impl_->Stirred(id)) b->ApplyLinearImpulseToCenter(ToB2(impulse), true);
}

void PhysicsWorld::Step(float dt) {
    impl_->world.Step(dt, 8, 3);
    if (impl_->pending.empty()) return;
    std::vector<std::pair<ColliderId, ColliderId>> enters;
    enters.swap(impl_->pending);
    // Callbacks may destroy colliders, so each one is looked up again before it is told.
    auto tell = [this](ColliderId self, ColliderId other) {
        auto s = impl_->colliders.find(self);
        auto o = impl_->colliders.find(other);
        if (s == impl_->colliders.end() || o == impl_->colliders.end()) return;
        ColliderInfo selfInfo = impl_->Info(self, s->second);
        ColliderInfo otherInfo = impl_->Info(other, o->second);
        if (auto f = s->second.onEnter) f(otherInfo);
        if (auto f = impl_->enterListener; f && ColliderExists(self) && ColliderExists(other))
            f(selfInfo, otherInfo);
    };
    for (auto [a, b] : enters) {
        tell(a, b);
        tell(b, a);
    }
}

std::vector<ColliderInfo> PhysicsWorld::OverlapCircle(Vec2 center, float radius, std::string_view tag) const {
    struct Query final : b2QueryCallback {
        std::vector<b2Fixture*> found;
        bool ReportFixture(b2Fixture* f) override {
            found.push_back(f);
            return true;
        }
    } query;
    b2AABB box;
    box.lowerBound = {center.x - radius, center.y - radius};
    box.upperBound = {center.x + radius, center.y + radius};
    impl_->world.QueryAABB(&query, box);

    b2CircleShape circle;
    circle.m_p = ToB2(center);
    circle.m_radius = radius;
    b2Transform identity;
    identity.SetIdentity();
    for (BodyId id : impl_->restingIds) {
        const auto& r = impl_->bodies.at(id);
        if (!r.enabled) continue;
        for (b2Fixture* f = r.body->GetFixtureList(); f; f = f->GetNext()) query.found.push_back(f);
    }
    std::vector<ColliderInfo> hits;
    for (b2Fixture* f : query.found) {
        if (!b2TestOverlap(&circle, 0, f->GetShape(), 0, identity, f->GetBody()->GetTransform())) continue;
        auto it = impl_->colliders.find(IdOf(f));
        if (it == impl_->colliders.end()) continue;
        if (!tag.empty() && it->second.tag != tag) continue;
        hits.push_back(impl_->Info(it->first, it->second));
    }
    std::sort(hits.begin(), hits.end(), [](const auto& x, const auto& y) { return x.collider < y.collider; });
    return hits;
}

void PhysicsWorld::SetTriggerEnterListener(std::function<void(const ColliderInfo&, const ColliderInfo&)> f) {
    impl_->enterListener = std::move(f);
}

}  // namespace platform
