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

// Relies on AddCollider storing the id in the fixture definition before the fixture is made; the
// listener, the filter and the queries all depend on it.
ColliderId IdOf(b2Fixture* f) {
    return static_cast<ColliderId>(f->GetUserData().pointer);
}

// Dynamic bodies weigh 1 whatever their shapes; the inertia keeps the shapes' distribution.
void FixMass(b2Body* body) {
    // Only dynamic bodies have mass in Box2D. ResetMassData first restores the figures derived
    // from the shapes, so calling this again never scales an already scaled inertia.
    if (body->GetType() != b2_dynamicBody) return;
    body->ResetMassData();
    b2MassData md;
    body->GetMassData(&md);
    // No shapes means no inertia either: the body falls and can be pushed, but contacts and
    // torques do not turn it.
    if (md.mass <= 0) {
        md.mass = 1.0f;
        md.I = 0;
        md.center.SetZero();
        body->SetMassData(&md);
    } else if (md.mass != 1.0f) {
        // Inertia is proportional to mass, so both are divided by the same number. A 2 by 1 box at
        // density 1 has mass 2 and inertia 2 * (4 + 1) / 12 = 0.83; it ends with mass 1 and
        // inertia 0.42.
        md.I /= md.mass;
        md.mass = 1.0f;
        body->SetMassData(&md);
    }
}

class EnterListener final : public b2ContactListener {
  public:
    // Points at Impl::pending; it must be set before the first step, since BeginContact does not
    // check it.
    std::vector<std::pair<ColliderId, ColliderId>>* pending = nullptr;

    // Runs inside b2World::Step, while the world is locked and bodies cannot be created or
    // destroyed, so it only notes the ids. Contacts between two solid colliders are not queued.
    void BeginContact(b2Contact* contact) override {
        b2Fixture* a = contact->GetFixtureA();
        b2Fixture* b = contact->GetFixtureB();
        if (a->IsSensor() || b->IsSensor()) pending->emplace_back(IdOf(a), IdOf(b));
    }
};

}  // namespace

struct PhysicsWorld::Impl {
    struct BodyRec {
        b2Body* body = nullptr;
        void* userData = nullptr;
        std::uint64_t userId = 0;
        std::vector<ColliderId> colliders;
        bool enabled = true;
        // Put to rest by the game: out of Box2D's world (no island, no contacts, no broad-phase
        // moves) until it is set going again; only overlap queries still find it.
        bool resting = false;
        // A moving body of triggers only (a coin in flight, the elf) feels no contact, so it is
        // stepped here instead of as an island of Box2D's (each of which reads the clock several
        // times a step): the same integration to the bit, and its triggers found by overlap tests.
        bool ballistic = false;
        b2Vec2 force{0, 0};  // of the next step, while ballistic
        float sleepTime = 0;
        std::vector<std::pair<ColliderId, ColliderId>> touching;  // (own, other) at the last step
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
    b2ContactFilter filter;  // Box2D's own rule, asked here for the ballistic bodies' pairs
    // Triggers of one tag never report each other (a burst of coins would otherwise make a
    // contact for every pair of them, frame after frame): each tag of a trigger is a Box2D
    // collision group of its own, whose members never pair.
    std::unordered_map<std::string, int16> tagGroups;
    std::vector<std::pair<ColliderId, ColliderId>> pending;
    std::unordered_map<BodyId, BodyRec> bodies;
    // The same records by id (ids count up and are never reused): a look-up without hashing,
    // asked for every body every step.
    std::vector<BodyRec*> byId;
    std::unordered_map<ColliderId, ColliderRec> colliders;
    BodyId nextBody = 1;
    ColliderId nextCollider = 1;
    std::function<void(const ColliderInfo&, const ColliderInfo&)> enterListener;
    std::vector<BodyId> restingIds;
    std::vector<BodyId> ballisticIds;  // in the order they came in, so steps are repeatable
    // Whether Box2D's world holds a body that is not static: when it does not, its step would
    // change nothing and is skipped (with its clock reads).
    bool moversKnown = false;
    bool movers = false;

    explicit Impl(Vec2 gravity) : world(ToB2(gravity)) {
        listener.pending = &pending;
        world.SetContactListener(&listener);
    }

    int16 GroupOf(const std::string& tag, bool trigger) {
        if (!trigger || tag.empty()) return 0;
        auto it = tagGroups.find(tag);
        if (it == tagGroups.end()) {
            if (tagGroups.size() >= 32767) return 0;  // out of groups (a game has a handful of tags)
            it = tagGroups.emplace(tag, static_cast<int16>(-1 - static_cast<int>(tagGroups.size()))).first;
        }
        return it->second;
    }

    // Box2D pairs two bodies only when one of them is dynamic.
    static bool CanPair(const b2Body* a, const b2Body* b) {
        return a != b && (a->GetType() == b2_dynamicBody || b->GetType() == b2_dynamicBody);
    }

    // Sleeping bodies are not stepped, and a contact is looked at only when one side is awake and
    // not static. A body moved or changed by the game is woken so its contacts are looked at. A
    // static one cannot be, so what it now overlaps and could meet is woken instead (else a
    // trigger moved onto a sleeping body would never report it).
    void WakeAround(BodyRec& r) {
        b2Body* body = r.body;
        if (!r.enabled || r.resting) return;
        if (body->GetType() != b2_staticBody) {
            body->SetAwake(true);
            return;
        }
        struct Waker final : b2QueryCallback {
            b2Fixture* mover = nullptr;
            b2ContactFilter* filter = nullptr;
            bool ReportFixture(b2Fixture* f) override {
                b2Body* b = f->GetBody();
                if (CanPair(b, mover->GetBody()) && !b->IsAwake() && filter->ShouldCollide(mover, f)) b->SetAwake(true);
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
                for (BodyId id : ballisticIds) {  // not in Box2D's tree
                    b2Body* b = Rec(id)->body;
                    for (b2Fixture* g = b->GetFixtureList(); g; g = g->GetNext()) {
                        b2AABB gb;
                        g->GetShape()->ComputeAABB(&gb, b->GetTransform(), 0);
                        if (b2TestOverlap(box, gb)) waker.ReportFixture(g);
                    }
                }
            }
        }
    }

    BodyRec* Rec(BodyId id) const { return id < byId.size() ? byId[id] : nullptr; }

    // Moving (dynamic or kinematic), of triggers only, turning not, with its centre at its origin.
    static bool CanBeBallistic(b2Body* b) {
        if (b->GetType() == b2_staticBody || b->GetAngularVelocity() != 0 || b->GetJointList()) return false;
        if (b->GetLocalCenter().x != 0 || b->GetLocalCenter().y != 0) return false;
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
            if (!f->IsSensor()) return false;
        return true;
    }

    void LeaveBallistic(BodyId id, BodyRec& r) {
        if (!r.ballistic) return;
        r.ballistic = false;
        r.force.SetZero();
        r.touching.clear();
        std::erase(ballisticIds, id);
    }

    // Where the body is stepped: nowhere while hidden or resting; here when it comes into the world
    // ballistic (its first step then reports every trigger it overlaps, as Box2D's fresh contacts
    // would); else in Box2D's world.
    void Place(BodyId id, BodyRec& r) {
        bool in = r.enabled && !r.resting;
        if (!in) LeaveBallistic(id, r);
        if (in && !r.ballistic && !r.body->IsEnabled() && CanBeBallistic(r.body)) {
            r.ballistic = true;
            r.sleepTime = 0;
            ballisticIds.push_back(id);
        }
        bool inBox2D = in && !r.ballistic;
        if (r.body->IsEnabled() != inBox2D) {
            r.body->SetEnabled(inBox2D);
            moversKnown = false;
        }
    }

    // Changed so that it may no longer be ballistic: back to Box2D's world if so. (Box2D then
    // makes fresh contacts, which report again the triggers it already overlaps.)
    void Recheck(BodyId id, BodyRec& r) {
        if (r.ballistic && !CanBeBallistic(r.body)) {
            LeaveBallistic(id, r);
            Place(id, r);
        }
    }

    // Given a velocity, a force or a gravity: back in the world if it was resting.
    b2Body* Stirred(BodyId id) {
        BodyRec* r = Rec(id);
        if (!r) return nullptr;
        if (r->resting) {
            r->resting = false;
            std::erase(restingIds, id);
            Place(id, *r);
        }
        return r->body;
    }

    // Whether two fixtures' shapes overlap, asked the way Box2D's contact asks it (a polygon
    // before a circle), so a ballistic body's triggers fire on the very step Box2D's would.
    static bool Touch(b2Fixture* a, b2Fixture* b) {
        if (a->GetType() == b2Shape::e_circle && b->GetType() != b2Shape::e_circle) std::swap(a, b);
        return b2TestOverlap(a->GetShape(), 0, b->GetShape(), 0, a->GetBody()->GetTransform(),
                             b->GetBody()->GetTransform());
    }

    // The pair as Box2D's contact would name it: a polygon before a circle.
    static std::pair<ColliderId, ColliderId> Named(b2Fixture* own, b2Fixture* other) {
        if (own->GetType() == b2Shape::e_circle && other->GetType() != b2Shape::e_circle) return {IdOf(other), IdOf(own)};
        return {IdOf(own), IdOf(other)};
    }

    // The ballistic bodies' trigger enters of this step, from where the last step left them (as
    // Box2D's contacts are updated before it integrates).
    struct Flyer {
        BodyRec* rec;
        b2Fixture* fixture;
        b2AABB box;
    };
    std::vector<Flyer> flyers;
    std::vector<std::pair<ColliderId, ColliderId>> now;

    void BallisticContacts() {
        struct Finder final : b2QueryCallback {
            b2Fixture* own = nullptr;
            b2ContactFilter* filter = nullptr;
            std::vector<std::pair<ColliderId, ColliderId>>* now = nullptr;
            bool ReportFixture(b2Fixture* f) override {
                if (CanPair(f->GetBody(), own->GetBody()) && filter->ShouldCollide(own, f) && Touch(own, f))
                    now->emplace_back(IdOf(own), IdOf(f));
                return true;
            }
        } finder;
        finder.filter = &filter;
        finder.now = &now;
        flyers.clear();
        for (BodyId id : ballisticIds) {
            BodyRec& r = *Rec(id);
            for (b2Fixture* f = r.body->GetFixtureList(); f; f = f->GetNext()) {
                Flyer& fl = flyers.emplace_back(Flyer{&r, f, {}});
                f->GetShape()->ComputeAABB(&fl.box, r.body->GetTransform(), 0);
            }
        }
        for (std::size_t i = 0; i < flyers.size();) {
            BodyRec& r = *flyers[i].rec;
            now.clear();
            std::size_t next = i;
            for (; next < flyers.size() && flyers[next].rec == &r; ++next) {
                const Flyer& fl = flyers[next];
                finder.own = fl.fixture;
                world.QueryAABB(&finder, fl.box);
                // Ballistic bodies are not in Box2D's tree: each pair is looked at by the earlier one.
                for (std::size_t j = next + 1; j < flyers.size(); ++j) {
                    const Flyer& o = flyers[j];
                    if (o.rec != &r && CanPair(r.body, o.rec->body) && b2TestOverlap(fl.box, o.box) &&
                        filter.ShouldCollide(fl.fixture, o.fixture) && Touch(fl.fixture, o.fixture))
                        now.emplace_back(IdOf(fl.fixture), IdOf(o.fixture));
                }
            }
            i = next;
            for (auto& p : now) {
                if (std::find(r.touching.begin(), r.touching.end(), p) != r.touching.end()) continue;
                auto own = colliders.find(p.first);
                auto other = colliders.find(p.second);
                if (own == colliders.end() || other == colliders.end()) continue;
                pending.push_back(Named(own->second.fixture, other->second.fixture));
            }
            r.touching.swap(now);
        }
    }

    // One step of the ballistic bodies, with the very arithmetic of Box2D's island solver for a
    // lone body without contacts, so a coin flies exactly as it did when Box2D stepped it; and
    // put to sleep when Box2D would have, which stops a slow drift.
    void BallisticIntegrate(float h) {
        const b2Vec2 gravity = world.GetGravity();
        const float linTolSqr = b2_linearSleepTolerance * b2_linearSleepTolerance;
        for (BodyId id : ballisticIds) {
            BodyRec& r = *Rec(id);
            b2Body* b = r.body;
            if (!b->IsAwake()) continue;
            b2Vec2 v = b->GetLinearVelocity();
            if (b->GetType() == b2_dynamicBody) {
                const float mass = b->GetMass();
                const float invMass = mass > 0 ? 1.0f / mass : 0.0f;
                v += h * invMass * (b->GetGravityScale() * mass * gravity + r.force);
                v *= 1.0f / (1.0f + h * b->GetLinearDamping());
            }
            b2Vec2 translation = h * v;
            if (b2Dot(translation, translation) > b2_maxTranslationSquared) {
                float ratio = b2_maxTranslation / translation.Length();
                v *= ratio;
            }
            b2Vec2 c = b->GetWorldCenter();
            c += h * v;
            b->SetLinearVelocity(v);
            b->SetTransform(c, b->GetAngle());  // the centre is the origin
            r.force.SetZero();
            if (!b->IsSleepingAllowed() || b2Dot(v, v) > linTolSqr) {
                r.sleepTime = 0;
            } else {
                r.sleepTime += h;
                if (world.GetAllowSleeping() && r.sleepTime >= b2_timeToSleep) {
                    b->SetAwake(false);  // no velocity, no force
                    r.sleepTime = 0;
                }
            }
        }
    }

    bool Movers() {
        if (!moversKnown) {
            movers = false;
            for (b2Body* b = world.GetBodyList(); b && !movers; b = b->GetNext())
                movers = b->IsEnabled() && b->GetType() != b2_staticBody;
            moversKnown = true;
        }
        return movers;
    }

    b2Body* Body(BodyId id) const {
        BodyRec* r = Rec(id);
        return r ? r->body : nullptr;
    }

    ColliderInfo Info(ColliderId id, const ColliderRec& c) const {
        return {id, c.body, c.tag, c.userData, c.userId};
    }
};

PhysicsWorld::PhysicsWorld(Vec2 gravity) : impl_(std::make_unique<Impl>(gravity)) {}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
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
    bd.enabled = false;  // placed below: in Box2D's world or stepped here
    BodyId id = impl_->nextBody++;
    bd.userData.pointer = id;
    b2Body* body = impl_->world.CreateBody(&bd);
    FixMass(body);  // Box2D leaves a body without shapes weightless, so gravity would not move it
    auto& rec = impl_->bodies.emplace(id, Impl::BodyRec{body, def.userData, def.userId, {}, def.enabled}).first->second;
    if (impl_->byId.size() <= id) impl_->byId.resize(id + 1, nullptr);
    impl_->byId[id] = &rec;
    impl_->Place(id, rec);
    return id;
}

void PhysicsWorld::DestroyBody(BodyId id) {
    auto it = impl_->bodies.find(id);
    if (it == impl_->bodies.end()) return;
    for (ColliderId c : it->second.colliders) impl_->colliders.erase(c);
    if (it->second.resting) std::erase(impl_->restingIds, id);
    impl_->LeaveBallistic(id, it->second);
    impl_->world.DestroyBody(it->second.body);
    impl_->moversKnown = false;
    impl_->byId[id] = nullptr;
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
    fd.filter.groupIndex = impl_->GroupOf(def.tag, def.isTrigger);
    ColliderId id = impl_->nextCollider++;
    fd.userData.pointer = id;
    b2Fixture* fixture = it->second.body->CreateFixture(&fd);
    FixMass(it->second.body);
    it->second.colliders.push_back(id);
    impl_->colliders.emplace(
        id, Impl::ColliderRec{fixture, bodyId, def.tag, def.userData, def.userId, def.onTriggerEnter});
    impl_->Recheck(bodyId, it->second);
    impl_->WakeAround(it->second);
    return id;
}

void PhysicsWorld::RemoveCollider(ColliderId id) {
    auto it = impl_->colliders.find(id);
    if (it == impl_->colliders.end()) return;
    auto& body = impl_->bodies.at(it->second.body);
    std::erase(body.colliders, id);
    std::erase_if(body.touching, [id](const auto& t) { return t.first == id; });
    body.body->DestroyFixture(it->second.fixture);
    FixMass(body.body);
    BodyId owner = it->second.body;
    impl_->colliders.erase(it);
    impl_->Recheck(owner, body);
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
    if (auto it = impl_->colliders.find(id); it != impl_->colliders.end()) {
        it->second.tag = std::string(tag);
        b2Filter filter = it->second.fixture->GetFilterData();
        filter.groupIndex = impl_->GroupOf(it->second.tag, it->second.fixture->IsSensor());
        it->second.fixture->SetFilterData(filter);
    }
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
        impl_->WakeAround(*r);
    }
}

float PhysicsWorld::Angle(BodyId id) const {
    b2Body* b = impl_->Body(id);
    return b ? b->GetAngle() : 0.0f;
}

void PhysicsWorld::SetAngle(BodyId id, float radians) {
    if (auto* r = impl_->Rec(id)) {
        r->body->SetTransform(r->body->GetPosition(), radians);
        impl_->WakeAround(*r);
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
        impl_->Recheck(id, *impl_->Rec(id));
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
        auto& r = *impl_->Rec(id);
        bool was = r.ballistic;
        impl_->LeaveBallistic(id, r);
        if (was) b->SetEnabled(false);  // comes back in below, as a fresh body would
        b->SetType(ToB2(type));
        FixMass(b);
        impl_->Place(id, r);
        impl_->moversKnown = false;
        impl_->WakeAround(r);
    }
}

void PhysicsWorld::SetEnabled(BodyId id, bool enabled) {
    if (auto* r = impl_->Rec(id)) {
        r->enabled = enabled;
        impl_->Place(id, *r);
        if (enabled) impl_->WakeAround(*r);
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
    impl_->Place(id, *r);
}

bool PhysicsWorld::Resting(BodyId id) const {
    auto it = impl_->bodies.find(id);
    return it != impl_->bodies.end() && it->second.resting;
}

bool PhysicsWorld::Awake(BodyId id) const {
    auto it = impl_->bodies.find(id);
    if (it == impl_->bodies.end()) return false;
    return it->second.enabled && !it->second.resting && it->second.body->IsAwake();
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
    if (b2Body* b = impl_->Stirred(id)) {
        auto& r = *impl_->Rec(id);
        if (!r.enabled) return;  // a hidden body takes no part, nor its force
        if (!r.ballistic) {
            b->ApplyForceToCenter(ToB2(force), true);
        } else if (b->GetType() == b2_dynamicBody) {  // as Box2D, which pushes only dynamic bodies
            r.force += ToB2(force);
            b->SetAwake(true);
        }
    }
}

void PhysicsWorld::AddImpulse(BodyId id, Vec2 impulse) {
    if (b2Body* b = impl_->Stirred(id)) b->ApplyLinearImpulseToCenter(ToB2(impulse), true);
}

void PhysicsWorld::Step(float dt) {
    impl_->BallisticContacts();
    impl_->BallisticIntegrate(dt);
    if (impl_->Movers()) impl_->world.Step(dt, 8, 3);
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
    // Resting and ballistic bodies are not in Box2D's tree.
    for (const auto* ids : {&impl_->restingIds, &impl_->ballisticIds}) {
        for (BodyId id : *ids) {
            const auto& r = *impl_->Rec(id);
            if (!r.enabled) continue;
            for (b2Fixture* f = r.body->GetFixtureList(); f; f = f->GetNext()) query.found.push_back(f);
        }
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
    // An empty function turns the listener off, as Step tests it before each call.
    impl_->enterListener = std::move(f);
}

}  // namespace platform
