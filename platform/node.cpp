/*
 * Keeps the scene tree consistent as nodes are activated, moved, given parts and destroyed, and
 * resolves handles through one shared slot table. Reparenting updates pointers and lists first,
 * then runs the new active state down the subtree, telling the manager about each node that flips.
 * World position, scale and rotation are not stored but computed by climbing the parents.
 * Destruction has two stages: marking hides a node from handles at once, and removal from the
 * table later frees its slot for reuse.
 */
#include "platform/node.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/behaviour.h"
#include "platform/components.h"
#include "platform/node_table.h"
#include "platform/scene.h"

namespace platform {

namespace detail {

namespace {
// Made before any other static (constant initialisation wherever the standard library's vector
// can be made at compile time, as GCC's can), so no guard is asked on each look-up and it
// outlives every node. Not marked constinit: the web build's libc++ cannot, and makes it first
// thing at start-up instead, before any node exists.
NodeTable table;
}  // namespace

NodeTable& Nodes() {
    return table;
}

// The most recently freed slot is reused first, with the generation Remove left in it. Growing
// slots can move its storage, so references to a slot must not be held across this call.
NodeHandle NodeTable::Add(Node* n) {
    std::uint32_t index;
    if (!freeSlots.empty()) {
        index = freeSlots.back();
        freeSlots.pop_back();
    } else {
        if (slots.empty()) slots.push_back({});  // index 0 stays empty
        index = static_cast<std::uint32_t>(slots.size());
        slots.push_back({});
    }
    slots[index].node = n;
    slots[index].destroying = false;
    return MakeHandle(index, slots[index].generation);
}

// Raising the generation makes old handles to this slot stale. It also makes a second Remove with
// the same handle return early, so an index cannot enter freeSlots twice that way.
void NodeTable::Remove(NodeHandle h) {
    if (h.index() == 0 || h.index() >= slots.size()) return;
    Slot& s = slots[h.index()];
    if (s.generation != h.generation()) return;
    s.node = nullptr;
    s.destroying = false;
    ++s.generation;
    if (s.generation == 0) s.generation = 1;
    freeSlots.push_back(h.index());
}

}  // namespace detail

Node* NodeHandle::Get() const {
    const auto& slots = detail::Nodes().slots;
    if (index_ == 0 || index_ >= slots.size()) return nullptr;
    const auto& s = slots[index_];
    if (s.generation != generation_ || !s.node || s.destroying) return nullptr;
    return s.node;
}

// Defined here because destroying behaviours_ needs the complete Behaviour type, which node.h only
// declares.
Node::~Node() = default;

void Node::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    RefreshActive(parent_ ? parent_->activeInHierarchy_ : (scene_ && scene_->isLoaded()));
}

// An unchanged state ends the walk, since the children already match it. The flag is set before
// the manager is told, and the loop passes the current flag rather than now, so a callback that
// switches this node off again is not overridden for its children.
void Node::RefreshActive(bool parentActive) {
    bool now = parentActive && activeSelf_ && !destroying_;
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    if (manager_) {
        if (now)
            manager_->OnActivated(*this);
        else
            manager_->OnDeactivated(*this);
    }
    // Callbacks may add or remove children; walk by index and re-read the size.
    for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->RefreshActive(activeInHierarchy_);
}

void Node::SetParent(Node* parent) {
    // The same parent means nothing to do, except for a node with neither parent nor scene:
    // nullptr then places it among the active scene's roots.
    if (parent == parent_ && !(parent == nullptr && scene_ == nullptr)) return;
    for (Node* p = parent; p; p = p->parent_)
        if (p == this) return;  // would make a loop
    // Out of the old place.
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    } else if (scene_) {
        auto& roots = scene_->roots_;
        roots.erase(std::remove(roots.begin(), roots.end(), this), roots.end());
    }
    parent_ = parent;
    if (parent) {
        parent->children_.push_back(this);
        if (parent->scene_ != scene_) {
            // The subtree moves scene with it.
            std::vector<Node*> stack{this};
            while (!stack.empty()) {
                Node* n = stack.back();
                stack.pop_back();
                n->scene_ = parent->scene_;
                for (Node* c : n->children_) stack.push_back(c);
            }
        }
        RefreshActive(parent->activeInHierarchy_);
    } else {
        if (!scene_ && manager_) scene_ = manager_->activeScene();
        if (scene_) scene_->roots_.push_back(this);
        RefreshActive(scene_ && scene_->isLoaded());
    }
    Moved();  // its world position follows the new parent
}

int Node::siblingIndex() const {
    const auto& sib = parent_ ? parent_->children_ : (scene_ ? scene_->roots_ : children_);
    auto it = std::find(sib.begin(), sib.end(), this);
    return it == sib.end() ? 0 : static_cast<int>(it - sib.begin());
}

// The index counts places after the node has been taken out: in A, B, C, moving A to 1 gives B, A,
// C. Values out of range are clamped, which SetAsLastSibling relies on.
void Node::SetSiblingIndex(int index) {
    auto* sib = parent_ ? &parent_->children_ : (scene_ ? &scene_->roots_ : nullptr);
    if (!sib) return;
    auto it = std::find(sib->begin(), sib->end(), this);
    if (it == sib->end()) return;
    sib->erase(it);
    index = std::clamp(index, 0, static_cast<int>(sib->size()));
    sib->insert(sib->begin() + index, this);
}

void Node::SetAsLastSibling() {
    SetSiblingIndex(1 << 30);
}
void Node::SetAsFirstSibling() {
    SetSiblingIndex(0);
}

bool Node::IsChildOf(const Node& ancestor) const {
    for (const Node* p = parent_; p; p = p->parent_)
        if (p == &ancestor) return true;
    return false;
}

// Empty parts and "." are skipped, and ".." above a root gives nullptr. The first match is final:
// with two children named "a", of which only the second has a "b", "a/b" finds nothing.
Node* Node::Find(std::string_view path) const {
    const Node* cur = this;
    while (cur && !path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            cur = cur->parent_;
            continue;
        }
        const Node* next = nullptr;
        for (Node* c : cur->children_) {
            if (!c->destroying_ && c->name_ == part) {
                next = c;
                break;
            }
        }
        cur = next;
    }
    return const_cast<Node*>(cur);
}

std::string Node::Path() const {
    std::vector<const Node*> chain;
    for (const Node* n = this; n; n = n->parent_) chain.push_back(n);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!out.empty()) out += '/';
        out += (*it)->name_;
    }
    return out;
}

namespace {
Vec2 Rotate(Vec2 v, float degrees) {
    if (degrees == 0) return v;
    float r = degrees * std::numbers::pi_v<float> / 180.0f;
    float c = std::cos(r), s = std::sin(r);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}
}  // namespace

// Each ancestor applies its scale, then its rotation, then its shift. Local (1, 0) under a parent
// at (3, 0) with scale 2 and rotation 90 becomes (2, 0), (0, 2) and finally (3, 2).
Vec2 Node::position() const {
    Vec2 p = transform_.localPosition;
    for (const Node* n = parent_; n; n = n->parent_) {
        const Transform& t = n->transform_;
        p = Rotate({p.x * t.localScale.x, p.y * t.localScale.y}, t.localRotation) + t.localPosition;
    }
    return p;
}

void Node::SetPosition(Vec2 world) {
    Moved();
    if (!parent_) {
        transform_.localPosition = world;
        return;
    }
    // Undoes the parent's mapping in reverse: world (3, 2) in the example at position() gives (0,
    // 2), then (2, 0), then local (1, 0). An axis with zero scale has no inverse, so its local
    // value becomes 0.
    Vec2 origin = parent_->position();
    Vec2 scale = parent_->lossyScale();
    Vec2 d = Rotate(world - origin, -parent_->rotation());
    transform_.localPosition = {scale.x != 0 ? d.x / scale.x : 0, scale.y != 0 ? d.y / scale.y : 0};
}

// SetPosition and the writable transform() call this before the value is written, so the manager
// cannot read the new position from the node at that moment.
void Node::Moved() {
    if (manager_) manager_->OnMoved(*this);
}

Vec2 Node::lossyScale() const {
    Vec2 s = transform_.localScale;
    for (const Node* n = parent_; n; n = n->parent_) {
        s.x *= n->transform_.localScale.x;
        s.y *= n->transform_.localScale.y;
    }
    return s;
}

float Node::rotation() const {
    float r = 0;
    for (const Node* n = this; n; n = n->parent_) r += n->transform_.localRotation;
    return r;
}

Component& Node::Attach(std::unique_ptr<Component> c) {
    auto k = static_cast<std::size_t>(c->kind());
    if (components_[k]) Detach(c->kind());
    c->owner = this;
    components_[k] = std::move(c);
    if (manager_) manager_->RegisterComponent(*components_[k]);
    return *components_[k];
}

// Unregisters first, while the component is still alive for the manager to look at. Attach comes
// through here when it replaces a component of the same kind.
void Node::Detach(ComponentKind kind) {
    auto k = static_cast<std::size_t>(kind);
    if (!components_[k]) return;
    if (manager_) manager_->UnregisterComponent(*components_[k]);
    components_[k].reset();
}

// The reference stays valid even if Awake adds more behaviours and the vector grows, because the
// vector holds pointers. A maker the behaviour already carries is kept.
Behaviour& Node::AttachBehaviour(std::unique_ptr<Behaviour> b, BehaviourMaker maker) {
    Behaviour& ref = *b;
    b->node_ = this;
    if (maker && !b->maker_) b->maker_ = maker;
    behaviours_.push_back(std::move(b));
    if (manager_) manager_->Register(ref);
    if (activeInHierarchy_ && manager_) manager_->AwakeBehaviour(ref);
    return ref;
}

Behaviour* Node::GetBehaviour(std::string_view typeName) const {
    for (auto& b : behaviours_)
        if (b->typeName() == typeName) return b.get();
    return nullptr;
}

void Node::Destroy() {
    if (destroying_ || !manager_) return;
    manager_->QueueDestroy(this);
}

// Sets the flag in the table too, so NodeHandle::Get gives nullptr while the node's memory still
// exists. The slot is touched only if it really holds this node.
void Node::MarkDestroying() {
    destroying_ = true;
    if (auto& slots = detail::Nodes().slots; handle_.index() < slots.size() && slots[handle_.index()].node == this)
        slots[handle_.index()].destroying = true;
    for (Node* c : children_) c->MarkDestroying();
}

void Node::DontDestroyOnLoad() {
    if (!manager_ || destroying_) return;
    Scene& kept = manager_->keptScene();
    // Detaching first makes the node a root of its present scene, so the code below has just one
    // list to take it from. The whole subtree then changes scene, and RefreshActive(true) treats
    // the kept scene as loaded.
    if (parent_) SetParent(nullptr);
    if (scene_ == &kept) return;
    if (scene_) {
        auto& roots = scene_->roots_;
        roots.erase(std::remove(roots.begin(), roots.end(), this), roots.end());
    }
    std::vector<Node*> stack{this};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        n->scene_ = &kept;
        for (Node* c : n->children_) stack.push_back(c);
    }
    kept.roots_.push_back(this);
    RefreshActive(true);
}

Node* Node::Clone(Node* parent) const {
    if (!manager_) return nullptr;
    return manager_->CloneNode(*this, parent, parent ? parent->scene_ : manager_->activeScene());
}

}  // namespace platform
