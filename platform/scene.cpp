/*
 * Builds, runs and tears down trees of nodes held in scenes: one active scene, plus a kept scene
 * that scene switches leave alone. Nodes come from JSON, from code or from cloning, and their
 * behaviours and components are entered in flat lists that the update, animation and physics
 * passes walk instead of the trees. Bit sets run parallel to the component lists, so an entry's
 * listSlot_, its place in the list and its bits must change together. Destruction is queued and
 * memory is released in FreeQueued; FlushDestroys does that at the end of a frame and also lets a
 * finished load take over. PhysicsPreStep belongs before the world's step and PhysicsPostStep
 * after it.
 */
#include "platform/scene.h"

#include <algorithm>
#include <bit>
#include <fstream>
#include <sstream>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/node_table.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/scene_file.h"

namespace platform {

using nlohmann::json;

// Scene

Node* Scene::Root(std::string_view name) const {
    // A queued root stays in roots_ until FreeQueued takes it out, so the destroying() test lets a
    // new root of the same name be found in the meantime.
    for (Node* r : roots_)
        if (!r->destroying() && r->name() == name) return r;
    return nullptr;
}

// Only the first part of the path is looked up among the roots. "UI/Menu/Title" gives the root
// "UI", whose own Find gets "Menu/Title". Without a slash, substr(0, npos) is the whole path and
// the root itself is the answer.
Node* Scene::Find(std::string_view path) const {
    auto slash = path.find('/');
    Node* root = Root(path.substr(0, slash));
    if (!root || slash == std::string_view::npos) return root;
    return root->Find(path.substr(slash + 1));
}

// A load waiting to finish: read, parse, build, bind, then the switch once allowed.
struct SceneManager::Pending {
    std::string name;
    std::string source;
    std::shared_ptr<AsyncOperation> op;
    // Counts the finished steps of an async load: 0 read, 1 parse, 2 build, 3 bind, 4 wait for
    // permission. At 5 the scene is ready for FlushDestroys to switch to.
    int stage = 0;
    bool atFrameEnd = false;  // LoadScene: all of it at the end of the frame
    std::string text;
    json doc;
    // Not owned here: from the build step on, scenes_ holds the scene. It stays null before that,
    // which tells DiscardPending there is nothing to tear down.
    Scene* scene = nullptr;
    // Lives from the build step to the bind step, because binding has to wait until all nodes of
    // the scene exist.
    std::unique_ptr<SceneBuilder> builder;
};

namespace {
// Physics carries a plain 64-bit user id, so the handle's two halves are packed into it. Index 3
// with generation 2 becomes 0x0000000300000002, and UnpackHandle splits it at the same bit.
std::uint64_t PackHandle(NodeHandle h) {
    return (std::uint64_t(h.index()) << 32) | h.generation();
}
NodeHandle UnpackHandle(std::uint64_t v) {
    return detail::NodeTable::MakeHandle(static_cast<std::uint32_t>(v >> 32), static_cast<std::uint32_t>(v));
}
}  // namespace

// The kept scene counts as loaded from the start, so nodes made in it can be active at once, even
// before a first scene is loaded.
SceneManager::SceneManager(Engine& engine) : engine_(engine), kept_(std::make_unique<Scene>()) {
    kept_->name_ = "DontDestroyOnLoad";
    kept_->loaded_ = true;
}

SceneManager::~SceneManager() {
    // Tear down without callbacks into game code that may already be half gone.
    pending_.reset();
    // All nodes are gathered before any is deleted, as the walk reads the child lists. It covers
    // scenes still being built and discarded ones in dead_ too.
    std::vector<Node*> all;
    auto collect = [&](Scene& s) {
        for (Node* r : s.roots_) {
            std::vector<Node*> stack{r};
            while (!stack.empty()) {
                Node* n = stack.back();
                stack.pop_back();
                all.push_back(n);
                for (Node* c : n->children_) stack.push_back(c);
            }
        }
        s.roots_.clear();
    };
    for (auto& s : scenes_) collect(*s);
    for (auto& s : dead_) collect(*s);
    collect(*kept_);
    // Routines and handles are dropped for all nodes in a pass of their own, so that no handle is
    // still registered for a node when the deletes begin.
    for (Node* n : all) {
        for (auto& b : n->behaviours_) engine_.routines().StopAll(b.get());
        detail::Nodes().Remove(n->handle_);
    }
    for (Node* n : all) {
        n->children_.clear();
        for (auto& c : n->components_) c.reset();
        delete n;
    }
}

// The active scene comes first when there is one, then the kept scene. A scene that is still
// loading sits in scenes_ but is not reported.
std::vector<Scene*> SceneManager::loadedScenes() const {
    std::vector<Scene*> out;
    if (active_) out.push_back(active_);
    out.push_back(kept_.get());
    return out;
}

std::filesystem::path SceneManager::ScenePath(std::string_view name) const {
    return engine_.resources().Root() / "scenes" / (std::string(name) + ".json");
}

std::filesystem::path SceneManager::PrefabPath(std::string_view name) const {
    return engine_.resources().Root() / "scenes" / "prefabs" / (std::string(name) + ".json");
}

// The node is counted and has a handle but hangs in no tree yet: the caller must add it to a
// parent's children_ or a scene's roots_, or nothing here will find it to free it. FreeQueued
// takes the count down again.
Node* SceneManager::NewNode(std::string name, Scene* scene) {
    Node* n = new Node();
    n->name_ = std::move(name);
    n->scene_ = scene;
    n->manager_ = this;
    n->handle_ = detail::Nodes().Add(n);
    ++liveNodes_;
    return n;
}

Node* SceneManager::CreateNode(std::string name, Node* parent) {
    // A parent decides the scene, so a child made under a kept node stays in the kept scene
    // whichever scene is active. With neither parent nor active scene the kept one is used.
    Scene* scene = parent ? parent->scene_ : active_;
    if (!scene) scene = kept_.get();
    Node* n = NewNode(std::move(name), scene);
    if (parent) {
        n->parent_ = parent;
        parent->children_.push_back(n);
        n->RefreshActive(parent->activeInHierarchy_);
    } else {
        scene->roots_.push_back(n);
        // A root made in a scene that is not loaded yet stays inactive until SwitchTo activates
        // the roots.
        n->RefreshActive(scene->loaded_);
    }
    return n;
}

// Activation is the last step on purpose: the whole subtree is built and bound first, so
// behaviours waking up find their configuration and references in place.
Node* SceneManager::Instantiate(const json& nodeJson, Node* parent, std::string_view sourceName) {
    Scene* scene = parent ? parent->scene_ : active_;
    if (!scene) scene = kept_.get();
    SceneBuilder builder(*this, scene, std::string(sourceName));
    Node* n = builder.Build(nodeJson, parent);
    builder.BindAll();
    n->RefreshActive(parent ? parent->activeInHierarchy_ : scene->loaded_);
    return n;
}

// Copies the node and, by recursion, its children, linking each copy into its new tree but
// activating nothing. Behaviours with a config are collected in binds instead of being bound here,
// since nodes they refer to may not have been copied yet. Children already marked for destruction
// are left out.
Node* SceneManager::CloneStructure(const Node& src, Node* parent, Scene* scene,
                                   std::vector<Behaviour*>& binds) {
    Node* n = NewNode(src.name_, scene);
    n->activeSelf_ = src.activeSelf_;
    n->transform_ = src.transform_;
    n->rect_ = src.rect_;
    n->hasRect_ = src.hasRect_;
    // A component slot may be null, hence the test before copying.
    for (auto& c : src.components_)
        if (c) n->Attach(c->Copy());
    for (auto& b : src.behaviours_) {
        std::unique_ptr<Behaviour> nb;
        // The maker is preferred to the registry's type name. If neither yields an object the
        // behaviour is logged and skipped, so a clone can have fewer behaviours than its source.
        if (b->maker_)
            nb = b->maker_();
        else if (!b->typeName_.empty())
            nb = engine_.registry().Create(b->typeName_);
        if (!nb) {
            Log("clone of ", src.Path(), ": a behaviour made in code cannot be copied");
            continue;
        }
        nb->typeName_ = b->typeName_;
        nb->config_ = b->config_;
        nb->maker_ = b->maker_;
        nb->enabled_ = b->enabled_;
        nb->node_ = n;
        Behaviour* raw = nb.get();
        n->behaviours_.push_back(std::move(nb));
        Register(*raw);
        if (raw->config_) binds.push_back(raw);
    }
    if (parent) {
        n->parent_ = parent;
        parent->children_.push_back(n);
    } else if (scene) {
        scene->roots_.push_back(n);
    }
    for (Node* c : src.children_)
        if (!c->destroying_) CloneStructure(*c, n, scene, binds);
    return n;
}

// Works in three steps that must keep their order: copy the whole structure, bind the collected
// behaviours with both the source and the clone root at hand, then activate.
Node* SceneManager::CloneNode(const Node& src, Node* parent, Scene* scene) {
    if (!scene) scene = kept_.get();
    std::vector<Behaviour*> binds;
    Node* n = CloneStructure(src, parent, scene, binds);
    std::string source = "clone of \"" + src.Path() + "\"";
    for (Behaviour* b : binds) SceneBuilder::BindBehaviour(*this, scene, source, *b, &src, n);
    n->RefreshActive(parent ? parent->activeInHierarchy_ : scene->loaded_);
    return n;
}

// Every behaviour starts out in updaters_; RunUpdates drops it later if it turns out to have no
// update of its own. Late updates are decided here, once, through WantsLateUpdate.
void SceneManager::Register(Behaviour& b) {
    behaviours_.push_back(&b);
    updaters_.push_back(&b);
    if (b.WantsLateUpdate()) lateBehaviours_.push_back(&b);
}

// Gives the component the next free slot at the end of its list and writes its bits at the same
// index. A component without an owner starts with its "on" bit clear; SyncAnimated or SyncBodies
// sets it when the node becomes active.
void SceneManager::RegisterComponent(Component& c) {
    switch (c.kind()) {
        case ComponentKind::Animator:
        case ComponentKind::Skeleton:
        case ComponentKind::Particles:
        case ComponentKind::Toggle:
            c.listSlot_ = static_cast<std::uint32_t>(animated_.size());
            animated_.push_back(&c);
            animatedOn_.set(c.listSlot_, c.owner && c.owner->activeInHierarchy_);
            animatedAwake_.set(c.listSlot_, true);  // the first step finds out
            break;
        case ComponentKind::Body2D:
        case ComponentKind::Collider2D:
            c.listSlot_ = static_cast<std::uint32_t>(bodies_.size());
            bodies_.push_back(&c);
            bodyOn_.set(c.listSlot_, c.owner && c.owner->activeInHierarchy_);
            bodyDirty_.set(c.listSlot_, true);  // made by the next step
            break;
        case ComponentKind::Camera:
            cameras_.push_back(static_cast<Camera*>(&c));
            break;
        default:
            break;
    }
}

// Must run while the component and its owner are still whole, as it reads both. Physics objects
// are released here and their ids set to 0, which EnsureBody takes as "not made yet".
void SceneManager::UnregisterComponent(Component& c) {
    auto drop = [&](std::vector<Component*>& v, bool& flag) {
        // Entries are emptied rather than erased, because a callback may remove a component while
        // AdvanceAnimation is walking the list; the other slots and bits stay valid. CompactLists
        // closes the gaps in animated_ later.
        for (auto& p : v)
            if (p == &c) p = nullptr;
        flag = true;
    };
    bool dummy = false;
    switch (c.kind()) {
        case ComponentKind::Animator:
        case ComponentKind::Skeleton:
        case ComponentKind::Particles:
        case ComponentKind::Toggle:
            drop(animated_, compactAnimated_);
            break;
        case ComponentKind::Body2D: {
            auto& b = static_cast<Body2D&>(c);
            if (b.bodyId) engine_.physics().DestroyBody(b.bodyId);
            b.bodyId = 0;
            if (auto* col = c.owner->Get<Collider2D>()) col->shapeId = 0;  // remade on its own body
            drop(bodies_, dummy);
            break;
        }
        case ComponentKind::Collider2D: {
            auto& col = static_cast<Collider2D&>(c);
            // A collider with its own body takes that whole body down. Otherwise only its shape is
            // removed, since the body belongs to the node's Body2D.
            if (col.ownBody)
                engine_.physics().DestroyBody(col.ownBody);
            else if (col.shapeId)
                engine_.physics().RemoveCollider(col.shapeId);
            col.ownBody = col.shapeId = 0;
            drop(bodies_, dummy);
            break;
        }
        case ComponentKind::Camera:
            cameras_.erase(std::remove(cameras_.begin(), cameras_.end(), static_cast<Camera*>(&c)),
                           cameras_.end());
            break;
        default:
            break;
    }
    // Here the flag means that bodies_ was touched. The null entries have to go before
    // ReindexBodies, which reads the owner of every entry.
    if (dummy) {
        bodies_.erase(std::remove(bodies_.begin(), bodies_.end(), nullptr), bodies_.end());
        ReindexBodies();
    }
}

// Brings slots and bits back in line after an erase. If the second of three bodies goes, the
// former third gets slot 1 and its bits are rewritten at index 1.
void SceneManager::ReindexBodies() {
    // Rare (a body taken off a node, nodes freed): every entry is looked at by the next step.
    bodyOn_.resize(0);
    bodyDirty_.resize(0);
    for (std::size_t i = 0; i < bodies_.size(); ++i) {
        bodies_[i]->listSlot_ = static_cast<std::uint32_t>(i);
        bodyOn_.set(i, bodies_[i]->owner->activeInHierarchy_);
        bodyDirty_.set(i, true);
    }
}

void SceneManager::SyncBodies(Node& n) {
    for (Component* c : {n.Get(ComponentKind::Body2D), n.Get(ComponentKind::Collider2D)}) {
        // The slot is trusted only if the list really holds this component there; otherwise its
        // bit would be written over some other component's.
        if (!c || c->listSlot_ >= bodies_.size() || bodies_[c->listSlot_] != c) continue;
        bodyOn_.set(c->listSlot_, n.activeInHierarchy_);
        // It may have moved while it was active, since the last step.
        if (!n.activeInHierarchy_) bodyDirty_.set(c->listSlot_, true);
    }
}

// Goes down through the children because their world positions change with the parent's. Setting
// the dirty bit makes the next PhysicsPreStep visit a hidden body once and pass on its new place.
void SceneManager::OnMoved(Node& n) {
    // An active body is looked at by every step anyway.
    if (!n.activeInHierarchy_)
        for (Component* c : {n.Get(ComponentKind::Body2D), n.Get(ComponentKind::Collider2D)})
            if (c && c->listSlot_ < bodies_.size() && bodies_[c->listSlot_] == c) bodyDirty_.set(c->listSlot_, true);
    for (Node* child : n.children_) OnMoved(*child);
}

// Undoes what AdvanceOne does when it finds a component idle. Whatever gives an idle component new
// work has to come through here, or the walk keeps passing it by.
void SceneManager::WakeAnimated(Component& c) {
    if (c.listSlot_ < animated_.size() && animated_[c.listSlot_] == &c) animatedAwake_.set(c.listSlot_, true);
}

// The first active camera in order of registration wins; the result is null when none is active.
Camera* SceneManager::mainCamera() const {
    for (Camera* c : cameras_)
        if (c->owner && c->owner->activeInHierarchy()) return c;
    return nullptr;
}

// Runs the callbacks in a fixed order: Awake once in a lifetime, OnEnable once per activation,
// then a place in the queue for Start. Each flag is set before its callback, so a callback that
// leads back here does not run twice.
void SceneManager::AwakeBehaviour(Behaviour& b) {
    if (!b.awoken_) {
        b.awoken_ = true;
        b.Awake();
    }
    // Awake may have hidden or destroyed its own node, so the state is read again before OnEnable.
    if (!b.node_->activeInHierarchy_ || b.node_->destroying_) return;
    if (b.enabled_ && !b.enabledCalled_) {
        b.enabledCalled_ = true;
        b.OnEnable();
    }
    // A behaviour switched off and on again before its first Start is queued twice; RunStarts
    // passes over the second entry because started_ is set by then.
    if (!b.started_ && b.enabled_) toStart_.push_back(&b);
}

void SceneManager::OnBehaviourEnabled(Behaviour& b) {
    AwakeBehaviour(b);
}

void SceneManager::SyncAnimated(Node& n) {
    auto sync = [&](Component* c) {
        if (c && c->listSlot_ < animated_.size() && animated_[c->listSlot_] == c)
            animatedOn_.set(c->listSlot_, n.activeInHierarchy_);
    };
    sync(n.Get<Animator>());
    sync(n.Get<Skeleton>());
    sync(n.Get<Particles>());
    sync(n.Get<Toggle>());
}

// Bits are brought up to date first, then behaviours wake, then physics, particles and audio
// follow. The loop goes by index and rechecks the node each time, as a callback may add behaviours
// or hide the node.
void SceneManager::OnActivated(Node& n) {
    SyncAnimated(n);
    SyncBodies(n);
    for (std::size_t i = 0; i < n.behaviours_.size() && n.activeInHierarchy_; ++i)
        AwakeBehaviour(*n.behaviours_[i]);
    // If a behaviour hid the node while waking, the remaining steps are skipped, so its bodies are
    // not enabled and nothing starts playing.
    if (!n.activeInHierarchy_) return;
    // A body that does not exist yet needs nothing here: EnsureBody creates it with the node's
    // current active state.
    if (auto* b = n.Get<Body2D>(); b && b->bodyId) engine_.physics().SetEnabled(b->bodyId, true);
    if (auto* c = n.Get<Collider2D>(); c && c->ownBody) engine_.physics().SetEnabled(c->ownBody, true);
    if (auto* p = n.Get<Particles>(); p && p->playOnAwake) p->Play();
    if (auto* a = n.Get<AudioSource>(); a && a->playOnAwake) a->Play();
}

// Bodies are disabled, not destroyed, and keep their ids for the next OnActivated.
void SceneManager::OnDeactivated(Node& n) {
    SyncAnimated(n);
    SyncBodies(n);
    for (std::size_t i = 0; i < n.behaviours_.size(); ++i) {
        Behaviour& b = *n.behaviours_[i];
        engine_.routines().StopAll(&b);
        // Pairs each OnDisable with an earlier OnEnable: a behaviour that was itself disabled all
        // along gets neither.
        if (b.enabledCalled_) {
            b.enabledCalled_ = false;
            b.OnDisable();
        }
    }
    if (auto* b = n.Get<Body2D>(); b && b->bodyId) engine_.physics().SetEnabled(b->bodyId, false);
    if (auto* c = n.Get<Collider2D>(); c && c->ownBody) engine_.physics().SetEnabled(c->ownBody, false);
}

// A node must be queued only once, since FreeQueued would delete it once per entry. DropScene and
// DiscardPending therefore test destroying_ before calling this.
void SceneManager::QueueDestroy(Node* n) {
    n->MarkDestroying();
    // Ends routines and calls OnDisable below it now; memory goes at frame end.
    n->RefreshActive(false);
    toDestroy_.push_back(n);
}

// Releases no memory: it calls OnDestroy, parents before children, while the whole subtree still
// exists. Behaviours that never had Awake get no OnDestroy.
void SceneManager::FreeSubtree(Node* n) {
    for (std::size_t i = 0; i < n->behaviours_.size(); ++i)
        if (n->behaviours_[i]->awoken_) n->behaviours_[i]->OnDestroy();
    for (Node* c : n->children_) FreeSubtree(c);
}

// Has to run before dying nodes are deleted, because the tests read destroying_ through each
// entry's node.
void SceneManager::CompactLists() {
    auto deadB = [](Behaviour* b) { return b == nullptr || b->node_->destroying_; };
    behaviours_.erase(std::remove_if(behaviours_.begin(), behaviours_.end(), deadB), behaviours_.end());
    updaters_.erase(std::remove_if(updaters_.begin(), updaters_.end(), deadB), updaters_.end());
    lateBehaviours_.erase(std::remove_if(lateBehaviours_.begin(), lateBehaviours_.end(), deadB),
                          lateBehaviours_.end());
    toStart_.erase(std::remove_if(toStart_.begin(), toStart_.end(), deadB), toStart_.end());
    // A Start that threw leaves its batch in startBuf_, so this buffer must be cleared of dying
    // behaviours as well.
    startBuf_.erase(std::remove_if(startBuf_.begin(), startBuf_.end(), deadB), startBuf_.end());
    auto deadC = [](Component* c) { return c == nullptr || c->owner->destroying_; };
    // Survivors move down together with their two bits. With entries A, null, C, the last is
    // copied from index 2 to 1, its bits follow, and its listSlot_ becomes 1.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < animated_.size(); ++i) {
        if (deadC(animated_[i])) continue;
        // kept <= i: bit i is still its own
        const bool on = animatedOn_.test(i), awake = animatedAwake_.test(i);
        animated_[kept] = animated_[i];
        animatedOn_.set(kept, on);
        animatedAwake_.set(kept, awake);
        animated_[kept]->listSlot_ = static_cast<std::uint32_t>(kept);
        ++kept;
    }
    animated_.resize(kept);
    animatedOn_.resize(kept);
    animatedAwake_.resize(kept);
    const std::size_t bodiesBefore = bodies_.size();
    bodies_.erase(std::remove_if(bodies_.begin(), bodies_.end(), deadC), bodies_.end());
    // Reindexing marks all bodies dirty, so it is done only when an entry was actually removed.
    if (bodies_.size() != bodiesBefore) ReindexBodies();
    cameras_.erase(
        std::remove_if(cameras_.begin(), cameras_.end(), [](Camera* c) { return c->owner->destroying_; }),
        cameras_.end());
    compactAnimated_ = false;
}

void SceneManager::FreeQueued() {
    // OnDestroy may queue further nodes, so batches are taken until the queue stays empty. The
    // swap leaves toDestroy_ free to collect the next batch while this one is handled.
    while (!toDestroy_.empty()) {
        destroyBuf_.swap(toDestroy_);
        // Out of the tree first, then OnDestroy, then memory.
        std::vector<Node*> roots;
        for (Node* n : destroyBuf_) {
            if (n->parent_ && n->parent_->destroying_) continue;  // goes with its parent
            if (n->parent_) {
                auto& sib = n->parent_->children_;
                sib.erase(std::remove(sib.begin(), sib.end(), n), sib.end());
                n->parent_ = nullptr;
            } else if (n->scene_) {
                auto& r = n->scene_->roots_;
                r.erase(std::remove(r.begin(), r.end(), n), r.end());
            }
            roots.push_back(n);
        }
        destroyBuf_.clear();
        for (Node* r : roots) FreeSubtree(r);
        CompactLists();
        for (Node* r : roots) {
            std::vector<Node*> stack{r};
            while (!stack.empty()) {
                Node* n = stack.back();
                stack.pop_back();
                for (Node* c : n->children_) stack.push_back(c);
                // Routines were stopped when the node was deactivated; this second stop catches
                // those started since, for instance from OnDestroy.
                for (auto& b : n->behaviours_) engine_.routines().StopAll(b.get());
                if (auto* b = n->Get<Body2D>(); b && b->bodyId) engine_.physics().DestroyBody(b->bodyId);
                if (auto* c = n->Get<Collider2D>(); c && c->ownBody)
                    engine_.physics().DestroyBody(c->ownBody);
                detail::Nodes().Remove(n->handle_);
                --liveNodes_;
                n->children_.clear();
                delete n;
            }
        }
    }
}

void SceneManager::FlushDestroys() {
    // Comes before dead_.clear(), because freeing a root edits the roots_ of its scene, which must
    // still exist.
    FreeQueued();
    dead_.clear();
    if (compactAnimated_) CompactLists();
    if (!pending_) return;
    if (pending_->atFrameEnd) {
        // The load is taken out of pending_ first. A LoadScene called by a waking behaviour then
        // sets up a fresh load for the next flush, and a load that throws is not tried again.
        auto p = std::move(pending_);
        // LoadScene leaves doc null, which makes BuildScene read the file now. If that throws,
        // SwitchTo is not reached and the old scene stays active.
        Scene* s = BuildScene(p->doc.is_null() ? json() : p->doc, p->name, p->source);
        SwitchTo(s);
    } else if (pending_->stage == 5) {
        auto p = std::move(pending_);
        SwitchTo(p->scene);
        p->op->progress_ = 1;
        p->op->done_ = true;
    }
    // Frees what the callbacks run during the switch have queued.
    FreeQueued();
}

// Frees at once, and FreeQueued empties the entire queue, so nodes queued from other scenes go
// too. No raw pointer to a queued node may be used after this call.
void SceneManager::DropScene(Scene* scene) {
    if (!scene) return;
    // Loops over a copy, since OnDisable callbacks may add or remove roots meanwhile.
    for (Node* r : std::vector<Node*>(scene->roots_))
        if (!r->destroying_) QueueDestroy(r);
    FreeQueued();
    if (active_ == scene) active_ = nullptr;
    scenes_.erase(std::remove_if(scenes_.begin(), scenes_.end(), [&](auto& s) { return s.get() == scene; }),
                  scenes_.end());
}

// The old scene is fully gone, OnDestroy included, before anything in the new one wakes. loaded_
// is set ahead of the activation so that roots created by waking behaviours become active
// directly.
void SceneManager::SwitchTo(Scene* scene) {
    DropScene(active_);
    active_ = scene;
    scene->loaded_ = true;
    // Goes by index and rereads the size because callbacks can add roots to this very list.
    for (std::size_t i = 0; i < scene->roots_.size(); ++i) scene->roots_[i]->RefreshActive(true);
}

namespace {
// An empty file comes back as an empty string, which ParseScene then rejects as invalid JSON.
std::string ReadFile(const std::filesystem::path& path, const std::string& source) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SceneLoadError(source + ": scene file not found");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Syntax errors and a wrong top-level shape both reach the caller as SceneLoadError with the
// source name in front. Single nodes are not checked here.
json ParseScene(const std::string& text, const std::string& source) {
    try {
        json doc = json::parse(text);
        if (!doc.is_object() || !doc.contains("nodes") || !doc["nodes"].is_array())
            throw SceneLoadError(source + ": a scene is an object with a \"nodes\" list");
        return doc;
    } catch (const json::exception& e) {  // syntax, and numbers beyond a double
        throw SceneLoadError(source + ": not valid JSON (" + e.what() + ")");
    }
}
}  // namespace

// Leaves the new scene built and bound but inactive; SwitchTo is the caller's job. A null doc
// means that the scene is read from its file.
Scene* SceneManager::BuildScene(const json& doc, std::string_view sceneName, std::string_view source) {
    auto owned = std::make_unique<Scene>();
    Scene* scene = owned.get();
    scene->name_ = std::string(sceneName);
    // The scene is owned by scenes_ before any node is built, so that on failure DropScene can
    // free the half-built nodes and the scene together. The active scene is not touched by that.
    scenes_.push_back(std::move(owned));
    try {
        json d = doc;
        if (d.is_null())
            d = ParseScene(ReadFile(ScenePath(sceneName), std::string(source)), std::string(source));
        SceneBuilder builder(*this, scene, std::string(source));
        for (auto& nodeJson : d["nodes"]) builder.Build(nodeJson, nullptr);
        builder.BindAll();
    } catch (...) {
        DropScene(scene);
        throw;
    }
    return scene;
}

// Switches before it returns, so the former active scene's nodes are already deleted then: callers
// must hold no raw pointers into it. Use LoadScene from code running inside a node of that scene.
Scene& SceneManager::LoadSceneNow(std::string_view name) {
    std::string source = "scenes/" + std::string(name) + ".json";
    Scene* s = BuildScene(json(), name, source);
    SwitchTo(s);
    FreeQueued();
    return *s;
}

Scene& SceneManager::LoadSceneFromJson(const json& doc, std::string_view sceneName,
                                       std::string_view sourceName) {
    std::string source(sourceName);
    // BuildScene checks only text it parsed itself and takes null as a request to read a file, so
    // a document handed in is checked here first.
    if (!doc.is_object() || !doc.contains("nodes") || !doc["nodes"].is_array())
        throw SceneLoadError(source + ": a scene is an object with a \"nodes\" list");
    Scene* s = BuildScene(doc, sceneName, source);
    SwitchTo(s);
    FreeQueued();
    return *s;
}

void SceneManager::DiscardPending() {
    // Called from game code in the middle of a frame: the half-built scene goes at frame end.
    if (!pending_) return;
    if (Scene* s = pending_->scene) {
        for (Node* r : s->roots_)
            if (!r->destroying_) QueueDestroy(r);
        // The Scene object moves to dead_ because its nodes are still queued and their scene_
        // pointers lead to it; FlushDestroys releases it once they are freed.
        for (auto& owned : scenes_)
            if (owned.get() == s) dead_.push_back(std::move(owned));
        scenes_.erase(std::remove(scenes_.begin(), scenes_.end(), nullptr), scenes_.end());
    }
    pending_.reset();
}

// Only notes the request, replacing one still waiting. The work is done in FlushDestroys, so a
// missing file shows up there as an exception and not at this call.
void SceneManager::LoadScene(std::string_view name) {
    DiscardPending();
    pending_ = std::make_unique<Pending>();
    pending_->name = std::string(name);
    pending_->source = "scenes/" + std::string(name) + ".json";
    pending_->atFrameEnd = true;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(std::string_view name) {
    DiscardPending();
    pending_ = std::make_unique<Pending>();
    pending_->name = std::string(name);
    pending_->source = "scenes/" + std::string(name) + ".json";
    pending_->op = std::make_shared<AsyncOperation>();
    return pending_->op;
}

// Does one stage per call, spreading the load over several calls. Building and binding are each a
// single stage, however large the scene is.
void SceneManager::StepAsyncLoad() {
    if (!pending_ || pending_->atFrameEnd) return;
    Pending& p = *pending_;
    try {
        switch (p.stage) {
            case 0:
                p.text = ReadFile(ScenePath(p.name), p.source);
                break;
            case 1:
                p.doc = ParseScene(p.text, p.source);
                p.text.clear();
                break;
            case 2: {
                auto owned = std::make_unique<Scene>();
                p.scene = owned.get();
                p.scene->name_ = p.name;
                scenes_.push_back(std::move(owned));
                p.builder = std::make_unique<SceneBuilder>(*this, p.scene, p.source);
                for (auto& nodeJson : p.doc["nodes"]) p.builder->Build(nodeJson, nullptr);
                break;
            }
            case 3:
                p.builder->BindAll();
                p.builder.reset();
                p.doc = json();
                break;
            case 4:
                // Built: waits here until the caller lets it take over.
                if (!p.op->allowSceneActivation) return;
                break;
            default:
                return;
        }
    } catch (const std::exception& e) {
        // p refers into pending_, so what is still needed is copied out before the reset. The
        // reset also destroys the builder before the nodes it worked on are freed.
        auto op = p.op;
        Scene* built = p.scene;
        pending_.reset();
        if (built) DropScene(built);
        op->error_ = e.what();
        op->done_ = true;
        throw;
    }
    ++p.stage;
    // Progress climbs 0.225, 0.45, 0.675, 0.9 over the first four stages; the fifth would give
    // 1.125 and is held at 0.9. The value 1 is set by FlushDestroys after the switch.
    p.op->progress_ = std::min(0.9f, 0.225f * static_cast<float>(p.stage));
}

Node* SceneManager::Find(std::string_view path) const {
    if (active_)
        if (Node* n = active_->Find(path)) return n;
    return kept_->Find(path);
}

Behaviour* SceneManager::FindBehaviour(std::string_view typeName) const {
    Behaviour* found = nullptr;
    ForEachNode([&](Node& n) {
        // The walk is not cut short by a hit; the test keeps the first match from being
        // overwritten.
        if (!found) found = n.GetBehaviour(typeName);
    });
    return found;
}

void SceneManager::RunStarts() {
    // Left over when a Start threw last time: those go first.
    if (!startBuf_.empty()) {
        // If the third of five Starts threw, all five are still in the buffer. They are put ahead
        // of newer entries, and started_ makes the loop pass over the first three.
        toStart_.insert(toStart_.begin(), startBuf_.begin(), startBuf_.end());
        startBuf_.clear();
    }
    if (toStart_.empty()) return;
    // Behaviours that wake during a Start land in the emptied toStart_ and wait for the next call.
    startBuf_.swap(toStart_);
    for (std::size_t i = 0; i < startBuf_.size(); ++i) {
        Behaviour* b = startBuf_[i];
        if (b->started_ || b->node_->destroying_) continue;
        if (!b->isActiveAndEnabled()) continue;  // queued again when it becomes active
        // Set before the call, so a Start that throws is not run a second time.
        b->started_ = true;
        b->Start();
    }
    startBuf_.clear();
}

void SceneManager::RunUpdates() {
    // The count is fixed up front, so behaviours added by an Update wait for the next pass. The
    // second bound in the loop covers the list getting shorter through a callback.
    const std::size_t n = updaters_.size();
    bool dropped = false;
    for (std::size_t i = 0; i < n && i < updaters_.size(); ++i) {
        Behaviour* b = updaters_[i];
        if (!b || !b->started_ || !b->enabled_ || !b->node_->activeInHierarchy_) continue;
        b->Update();
        // Read only after the call, when the behaviour has had one chance to update. The entry is
        // compared again since the callback may have changed the list, and it is emptied here and
        // erased after the loop to keep the indices steady.
        if (!b->ownUpdate_ && i < updaters_.size() && updaters_[i] == b) {
            updaters_[i] = nullptr;
            dropped = true;
        }
    }
    if (dropped) updaters_.erase(std::remove(updaters_.begin(), updaters_.end(), nullptr), updaters_.end());
}

void SceneManager::RunLateUpdates() {
    const std::size_t n = lateBehaviours_.size();
    for (std::size_t i = 0; i < n && i < lateBehaviours_.size(); ++i) {
        Behaviour* b = lateBehaviours_[i];
        if (b && b->started_ && b->enabled_ && b->node_->activeInHierarchy_) b->LateUpdate();
    }
}

void SceneManager::AdvanceAnimation(float dt, float unscaledDt) {
    // In list order, each entry's bits read as it is reached: a handler called from one may show
    // or hide the ones after it. Entries added meanwhile wait for the next frame.
    const std::size_t n = animated_.size();
    // An entry is visited only if it is both on a visible node and awake: with on bits 0110 and
    // awake bits 0011, just entry 1 is advanced.
    detail::ForEachSetBit(
        n, [&](std::size_t w) { return animatedOn_.word(w) & animatedAwake_.word(w); },
        [&](std::size_t i) {
            if (i < animated_.size()) AdvanceOne(i, dt, unscaledDt);
        });
}

namespace {
bool Idle(const Component& c) {
    switch (c.kind()) {
        case ComponentKind::Animator:
            return static_cast<const Animator&>(c).idle();
        case ComponentKind::Skeleton:
            return static_cast<const Skeleton&>(c).idle();
        case ComponentKind::Particles:
            return !static_cast<const Particles&>(c).alive();
        default:
            return false;  // a toggle keeps its checkmark in step every frame
    }
}
}  // namespace

// Advances the component unless it is idle, then asks again, so one that finishes in this very
// step loses its awake bit at once. Of the four kinds, only an Animator can choose unscaled time.
void SceneManager::AdvanceOne(std::size_t i, float dt, float unscaledDt) {
    Component* c = animated_[i];
    if (!c) return;
    // The idle ones are told apart here, without a call each.
    if (!Idle(*c)) {
        switch (c->kind()) {
            case ComponentKind::Animator: {
                auto* a = static_cast<Animator*>(c);
                a->Advance(a->useUnscaledTime ? unscaledDt : dt);
                break;
            }
            case ComponentKind::Skeleton:
                static_cast<Skeleton*>(c)->Advance(dt);
                break;
            case ComponentKind::Particles:
                static_cast<Particles*>(c)->Advance(dt);
                break;
            case ComponentKind::Toggle:
                static_cast<Toggle*>(c)->SyncCheckmark();
                break;
            default:
                break;
        }
        // A callback above may have taken the component off its node (its entry is then empty).
        if (i >= animated_.size() || animated_[i] != c) return;
    }
    // Left out of the walk until it is woken.
    if (Idle(*c)) animatedAwake_.set(i, false);
}

// Creates whatever physics objects the node still lacks; an id of 0 means missing. With a Body2D
// the collider's shape sits on that body, without one the collider gets a kinematic body of its
// own.
void SceneManager::EnsureBody(Node& n) {
    PhysicsWorld& w = engine_.physics();
    auto* body = n.Get<Body2D>();
    auto* col = n.Get<Collider2D>();
    std::uint64_t uid = PackHandle(n.handle_);
    if (body && !body->bodyId) {
        BodyDef d;
        d.type = body->type == Body2D::Type::Dynamic     ? BodyType::Dynamic
                 : body->type == Body2D::Type::Kinematic ? BodyType::Kinematic
                                                         : BodyType::Static;
        d.position = n.position();
        d.velocity = body->velocity_;
        d.gravityScale = body->gravityScale;
        d.fixedRotation = true;
        d.enabled = n.activeInHierarchy_;
        d.userId = uid;
        body->bodyId = w.CreateBody(d);
        // Records the position just handed over, so that PhysicsPreStep does not take the new body
        // for one that was moved. Velocity and gravity went in with the definition, hence their
        // cleared flags.
        body->lastSynced_ = d.position;
        body->velocityDirty_ = body->gravityDirty_ = false;
        if (col && col->ownBody) {  // it had a stand-in body until now
            w.DestroyBody(col->ownBody);
            // Clearing shapeId makes the next block build the shape again, this time on the new
            // body.
            col->ownBody = col->shapeId = 0;
        }
    }
    if (col && !col->shapeId) {
        BodyId target = body ? body->bodyId : kNoBody;
        if (!body) {
            BodyDef d;
            d.type = BodyType::Kinematic;
            d.position = n.position();
            d.enabled = n.activeInHierarchy_;
            d.userId = uid;
            col->ownBody = target = w.CreateBody(d);
            col->lastSynced_ = d.position;
        }
        ColliderDef cd;
        cd.shape = col->shape == Collider2D::Shape::Circle ? ColliderShape::Circle : ColliderShape::Box;
        Vec2 s = n.lossyScale();
        // The larger axis scales a circle, and absolute values keep mirrored nodes positive. With
        // scale (-2, 3), a radius of 0.5 becomes 1.5 and a 1 by 1 box becomes 2 by 3.
        cd.radius = col->radius * std::max(std::abs(s.x), std::abs(s.y));
        cd.size = {col->size.x * std::abs(s.x), col->size.y * std::abs(s.y)};
        cd.offset = col->offset;
        cd.isTrigger = col->isTrigger;
        cd.tag = col->tag;
        cd.userId = uid;
        // The callback keeps a handle and not a Node pointer, since it may be called when either
        // node is already gone; both handles are resolved anew on each call.
        NodeHandle self = n.handle_;
        cd.onTriggerEnter = [self](const ColliderInfo& other) {
            Node* me = self.Get();
            Node* them = UnpackHandle(other.userId).Get();
            if (!me || !them) return;
            auto* oc = them->Get<Collider2D>();
            if (!oc) return;
            for (std::size_t i = 0; i < me->behaviours().size(); ++i) {
                Behaviour& b = *me->behaviours()[i];
                if (b.isActiveAndEnabled()) b.OnTriggerEnter2D(*oc);
            }
        };
        col->shapeId = w.AddCollider(target, cd);
    }
}

void SceneManager::PhysicsPreStep() {
    PhysicsWorld& w = engine_.physics();
    // Nothing below calls game code or moves a node: the bits hold still while it runs, and each
    // word of them is read once.
    const std::size_t count = bodies_.size();
    for (std::size_t word = 0; word * 64 < count; ++word) {
        // Takes in hidden bodies that changed as well as active ones. The last clause clears the
        // lowest set bit: 10110 yields bits 1, 2 and 4 in turn. Bit 5 of word 1 is slot 69.
        for (std::uint64_t bits = bodyOn_.word(word) | bodyDirty_.take(word); bits; bits &= bits - 1) {
            const std::size_t i = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
            if (i >= count) break;
            Component* c = bodies_[i];
            if (!c || c->owner->destroying_) continue;
            Node& n = *c->owner;
            if (c->kind() == ComponentKind::Body2D) {
                auto& b = static_cast<Body2D&>(*c);
                if (!b.bodyId) EnsureBody(n);
                Vec2 p = n.position();
                if (p != b.lastSynced_) {  // moved by game code since the last step
                    w.SetPosition(b.bodyId, p);
                    b.lastSynced_ = p;
                }
                if (b.velocityDirty_) w.SetVelocity(b.bodyId, b.velocity_);
                if (b.gravityDirty_) w.SetGravityScale(b.bodyId, b.gravityScale);
                b.velocityDirty_ = b.gravityDirty_ = false;
                // Forces gathered since the last step are handed over once and then zeroed, or
                // they would be applied again at each step.
                if (b.pendingForce_ != Vec2{}) {
                    w.AddForce(b.bodyId, b.pendingForce_);
                    b.pendingForce_ = {};
                }
                if (b.restDirty_) w.Rest(b.bodyId);
                b.restDirty_ = false;
            } else {
                auto& col = static_cast<Collider2D&>(*c);
                if (!col.shapeId) EnsureBody(n);
                // A collider on a Body2D needs no position of its own, as it moves with that body.
                if (col.ownBody) {
                    Vec2 p = n.position();
                    if (p != col.lastSynced_) {
                        w.SetPosition(col.ownBody, p);
                        col.lastSynced_ = p;
                    }
                }
            }
        }
    }
}

void SceneManager::PhysicsPostStep() {
    PhysicsWorld& w = engine_.physics();
    // Hidden bodies are not stepped.
    detail::ForEachSetBit(
        bodies_.size(), [&](std::size_t word) { return bodyOn_.word(word); },
        [&](std::size_t i) {
            Component* c = bodies_[i];
            // Only a non-static Body2D writes back to its node. A collider's own body merely
            // follows the node, so there is nothing to fetch from it.
            if (!c || c->kind() != ComponentKind::Body2D || c->owner->destroying_) return;
            auto& b = static_cast<Body2D&>(*c);
            if (!b.bodyId || b.type == Body2D::Type::Static || !c->owner->activeInHierarchy_) return;
            Vec2 p = w.Position(b.bodyId);
            // Most bodies did not move (asleep, resting, or carried by the game before the step).
            if (p == b.lastSynced_ && c->owner->position() == p) return;
            c->owner->SetPosition(p);
            // Reads the position back instead of storing p, because setting a world position under
            // a parent may round it. Otherwise the next PhysicsPreStep could take the tiny
            // difference for a move by game code.
            b.lastSynced_ = c->owner->position();
        });
}

}  // namespace platform
