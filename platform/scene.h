#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/behaviour.h"
#include "platform/bit_list.h"
#include "platform/components.h"
#include "platform/node.h"

namespace platform {

class Engine;
class Registry;
class Resources;

// A scene file that cannot be built: bad JSON, an unknown behaviour or handler, a reference path
// that names no node. The message names the file and the path.
class SceneLoadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Scene {
  public:
    const std::string& name() const { return name_; }
    const std::vector<Node*>& roots() const { return roots_; }
    bool isLoaded() const { return loaded_; }
    // Path from a root: "Canvas/shopbg/icon".
    Node* Find(std::string_view path) const;
    Node* Root(std::string_view name) const;

  private:
    friend class SceneManager;
    friend class SceneBuilder;
    friend class Node;
    std::string name_;
    std::vector<Node*> roots_;
    bool loaded_ = false;
};

// A background scene load. progress climbs to 0.9 while the scene is built and stays there until
// allowSceneActivation is set; the next frame then switches scenes, progress becomes 1 and isDone.
class AsyncOperation {
  public:
    float progress() const { return progress_; }
    bool isDone() const { return done_; }
    bool allowSceneActivation = true;
    // The load failure, if it failed (isDone then, progress stays).
    const std::string& error() const { return error_; }

  private:
    friend class SceneManager;
    float progress_ = 0;
    bool done_ = false;
    std::string error_;
};

// The scenes of one engine, the node table and the per-frame lists of behaviours and components.
class SceneManager {
  public:
    explicit SceneManager(Engine& engine);
    ~SceneManager();
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    Engine& engine() const { return engine_; }

    // The scene new nodes go to. nullptr before the first load.
    Scene* activeScene() const { return active_; }
    // The scene that holds nodes kept across loads.
    Scene& keptScene() { return *kept_; }
    // Loaded scenes: the active one and the kept one.
    std::vector<Scene*> loadedScenes() const;

    // Builds assets/scenes/<name>.json and switches to it now: the old scene's nodes (except the
    // kept ones) are destroyed, the new ones awake. Throws SceneLoadError. Not for use inside a
    // frame (use LoadScene there).
    Scene& LoadSceneNow(std::string_view name);
    // Switches at the end of this frame.
    void LoadScene(std::string_view name);
    // Builds the scene over the next frames (see AsyncOperation). A build failure throws from the
    // frame that meets it, and is kept in the operation's error.
    std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name);
    // Builds a scene from JSON text (tests). sourceName names it in errors.
    Scene& LoadSceneFromJson(const nlohmann::json& doc, std::string_view sceneName,
                             std::string_view sourceName = "<memory>");

    // Finds by path from the roots of the loaded scenes (active first).
    Node* Find(std::string_view path) const;
    // Every component of a type on live nodes of the loaded scenes (active or not), tree order.
    template <typename T>
    std::vector<T*> FindComponents(bool includeInactive = true) const {
        std::vector<T*> out;
        ForEachNode([&](Node& n) {
            if (T* c = n.Get<T>(); c && (includeInactive || n.activeInHierarchy())) out.push_back(c);
        });
        return out;
    }
    template <typename T>
    T* FindBehaviour(bool includeInactive = true) const {
        T* found = nullptr;
        ForEachNode([&](Node& n) {
            if (found || (!includeInactive && !n.activeInHierarchy())) return;
            found = n.GetBehaviour<T>();
        });
        return found;
    }
    template <typename T>
    std::vector<T*> FindBehaviours(bool includeInactive = true) const {
        std::vector<T*> out;
        ForEachNode([&](Node& n) {
            if (!includeInactive && !n.activeInHierarchy()) return;
            for (auto& b : n.behaviours())
                if (auto* t = dynamic_cast<T*>(b.get())) out.push_back(t);
        });
        return out;
    }
    // A behaviour by registered type name on any live node, tree order.
    Behaviour* FindBehaviour(std::string_view typeName) const;
    // Every live node of the loaded scenes, depth first. Allocates nothing; fn must not add or
    // remove children of nodes not yet visited.
    template <typename F>
    void ForEachNode(F&& fn) const {
        for (Scene* s : {active_, kept_.get()}) {
            if (!s) continue;
            for (std::size_t i = 0; i < s->roots().size(); ++i) VisitTree(*s->roots()[i], fn);
        }
    }

    // A new empty node under parent (nullptr: a root of the active scene).
    Node* CreateNode(std::string name, Node* parent = nullptr);
    // Builds a node subtree from scene-file JSON under parent (prefabs made at run time).
    Node* Instantiate(const nlohmann::json& nodeJson, Node* parent, std::string_view sourceName = "<memory>");

    std::size_t liveNodeCount() const { return liveNodes_; }

    // Frame steps, called by Engine.
    void StepAsyncLoad();
    void RunStarts();
    void RunUpdates();
    void RunLateUpdates();
    void AdvanceAnimation(float dt, float unscaledDt);
    void FlushDestroys();  // also performs a pending scene switch
    // Around each fixed physics step: bodies made for new Body2D/Collider2D, moved nodes pushed,
    // then positions read back.
    void PhysicsPreStep();
    void PhysicsPostStep();
    // The first active camera.
    Camera* mainCamera() const;
    // An animated component has something to do again (a parameter set, a clip or the particles
    // started); called by the component.
    void WakeAnimated(Component& c);
    // Behaviours that take part in the frame (tests and the bench).
    std::size_t behaviourCount() const { return behaviours_.size(); }

    // Scene files: assets/scenes/<name>.json, prefabs assets/scenes/prefabs/<name>.json.
    std::filesystem::path ScenePath(std::string_view name) const;
    std::filesystem::path PrefabPath(std::string_view name) const;

  private:
    friend class Node;
    friend class Behaviour;
    friend class SceneBuilder;
    struct Pending;

    template <typename F>
    static void VisitTree(Node& n, F& fn) {
        if (n.destroying()) return;
        fn(n);
        for (std::size_t i = 0; i < n.children().size(); ++i) VisitTree(*n.children()[i], fn);
    }

    Node* NewNode(std::string name, Scene* scene);
    void FreeNode(Node* n);
    void Activate(Scene* scene);
    void UnloadActive();
    void OnActivated(Node& n);
    void OnDeactivated(Node& n);
    void AwakeBehaviour(Behaviour& b);
    void OnBehaviourEnabled(Behaviour& b);
    void FreeQueued();
    void FreeSubtree(Node* n);
    void CompactLists();
    void SwitchTo(Scene* scene);
    void DropScene(Scene* scene);
    void DiscardPending();
    Scene* BuildScene(const nlohmann::json& doc, std::string_view sceneName, std::string_view source);
    void EnsureBody(Node& n);
    void Register(Behaviour& b);
    void RegisterComponent(Component& c);
    void UnregisterComponent(Component& c);
    void QueueDestroy(Node* n);
    Node* CloneNode(const Node& src, Node* parent, Scene* scene);
    Node* CloneStructure(const Node& src, Node* parent, Scene* scene, std::vector<Behaviour*>& binds);

    Engine& engine_;
    std::unique_ptr<Scene> kept_;
    std::vector<std::unique_ptr<Scene>> scenes_;  // built scenes (active, loading)
    std::vector<std::unique_ptr<Scene>> dead_;    // dropped mid-frame, freed at frame end
    Scene* active_ = nullptr;

    std::size_t liveNodes_ = 0;

    std::vector<Behaviour*> behaviours_;  // creation order, holes compacted at frame end
    std::vector<Behaviour*> updaters_;    // those of them with an Update of their own, as far as known
    std::vector<Behaviour*> lateBehaviours_;  // those of them that want LateUpdate
    std::vector<Behaviour*> toStart_;
    std::vector<Behaviour*> startBuf_;
    std::vector<Node*> destroyBuf_;
    std::vector<Camera*> cameras_;
    std::vector<Node*> toDestroy_;
    std::vector<Component*> animated_;  // Animator, Skeleton, Particles, Toggle (its checkmark)
    // Beside it, a bit per entry for whether its node is active, and one for whether it may have
    // something to do (not a settled animator, a skeleton at its end, particles all gone). The
    // frame walks only the entries with both: most of them are pooled texts waiting hidden.
    detail::BitList animatedOn_;
    detail::BitList animatedAwake_;
    void AdvanceOne(std::size_t i, float dt, float unscaledDt);
    void SyncAnimated(Node& n);
    std::vector<Component*> bodies_;  // Body2D, Collider2D
    // Beside it, a bit per entry for whether its node is active, and one for whether a hidden
    // one's physics may need telling something (it is new, moved, or just hidden). The steps skip
    // the hidden ones that have not moved: pooled coins and templates, most of the list.
    detail::BitList bodyOn_;
    detail::BitList bodyDirty_;
    void SyncBodies(Node& n);
    void ReindexBodies();
    // A node moved, or its parent changed: the hidden bodies at and below it are marked.
    void OnMoved(Node& n);
    bool compactBehaviours_ = false;
    bool compactAnimated_ = false;

    std::unique_ptr<Pending> pending_;  // async load in progress or a switch at frame end
};

}  // namespace platform
