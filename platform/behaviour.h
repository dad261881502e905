#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/node.h"
#include "platform/routine.h"
#include "platform/vec2.h"

namespace platform {

struct Collider2D;
class Behaviour;
class RefTable;

// A press, drag or release as handlers see it.
struct PointerEvent {
    int pointerId = 0;        // -1 the mouse, else the touch id
    Vec2 screen;              // window pixels, y down
    Vec2 canvas;              // 720x1280 reference pixels, y down
    Vec2 world;               // world units through the camera
    Vec2 delta;               // canvas pixels moved since the last event of this pointer
    Node* pressed = nullptr;  // the node the press went to
};

// Game logic on a node. Each controller derives from it and, when it is placed by scene files,
// is registered by type name in the Registry.
class Behaviour {
  public:
    virtual ~Behaviour();

    // Called once, when the node is first active in a loaded scene (after references are bound).
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    // Called once before the first Update.
    virtual void Start() {}
    // Each frame while active and enabled. This one marks the behaviour as having no Update of its
    // own, and the frame stops asking it; an override does not call it.
    virtual void Update() { ownUpdate_ = false; }
    // After routines and animation, so it sees where everything stands when the frame is drawn
    // and the next press is routed. Only behaviours that answer WantsLateUpdate() get it.
    virtual void LateUpdate() {}
    virtual bool WantsLateUpdate() const { return false; }
    virtual void OnTriggerEnter2D(Collider2D& /*other*/) {}
    virtual void OnDestroy() {}
    // Presses on the node (an interface rect that is a raycast target, or a PointerArea).
    virtual void OnPointerDown(const PointerEvent&) {}
    virtual void OnPointerUp(const PointerEvent&) {}
    virtual void OnPointerDrag(const PointerEvent&) {}
    virtual void OnPointerEnter(const PointerEvent&) {}
    virtual void OnPointerExit(const PointerEvent&) {}

    // The controller's table of references and settings, bound from the scene file (see RefTable).
    virtual void Bind(RefTable& /*table*/) {}

    Node& node() const { return *node_; }
    NodeHandle nodeHandle() const { return node_->handle(); }
    // The registered type name ("ShopControl"), or "" for behaviours added in code.
    const std::string& typeName() const { return typeName_; }

    // Update runs only while enabled and the node is active; routines keep running while disabled.
    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool isActiveAndEnabled() const { return enabled_ && node_ && node_->activeInHierarchy(); }

    // The first step runs before this returns.
    RoutineId StartRoutine(Routine routine);
    RoutineId StartRoutine(std::string_view name, Routine routine);
    // Stops every running routine of that name started by this behaviour.
    void StopRoutine(std::string_view name);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();
    bool IsRoutineRunning(RoutineId id) const;
    std::size_t RunningRoutines() const;

    // The scene-file entry that made this behaviour, used again for clones.
    const nlohmann::json* config() const { return config_.get(); }

  private:
    friend class Node;
    friend class SceneManager;
    friend class SceneBuilder;
    Node* node_ = nullptr;
    std::string typeName_;
    std::shared_ptr<const nlohmann::json> config_;
    Node::BehaviourMaker maker_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnable was called and OnDisable not since
    bool ownUpdate_ = true;       // false once the plain Update above has run
};

// Binds a behaviour's references and settings from its scene-file entry:
//
//   void ShopControl::Bind(platform::RefTable& t) {
//       t.Ref("shopPanel", shopPanel);               // Node* or NodeHandle; path from "refs"
//       t.Ref("gameManager", gameManager);           // a behaviour pointer: the node's behaviour
//       t.Ref("iconImage", iconImage, "Canvas/shopbg/icon");  // default path when the file names none
//       t.Refs("items", items);                      // a list of paths
//       t.Field("price", price);                     // int/float/double/bool/string from "fields"
//   }
//
// Paths are from the scene roots ("Canvas/shopbg/icon"), or relative to the behaviour's node
// when they start with "./" or "../". A path that names no node, or a node without the wanted
// component or behaviour, is a load error naming the path. A reference that is neither in the file
// nor given a default is an error too, unless declared with Optional.
class RefTable {
  public:
    virtual ~RefTable() = default;

    void Ref(std::string_view name, Node*& out, std::string_view defaultPath = {}) {
        out = ResolveNode(name, defaultPath, false);
    }
    void Ref(std::string_view name, NodeHandle& out, std::string_view defaultPath = {}) {
        Node* n = ResolveNode(name, defaultPath, false);
        out = n ? n->handle() : NodeHandle{};
    }
    template <typename T>
    void Ref(std::string_view name, T*& out, std::string_view defaultPath = {}) {
        out = Typed<T>(name, ResolveNode(name, defaultPath, false), false);
    }
    template <typename T>
    void Optional(std::string_view name, T*& out, std::string_view defaultPath = {}) {
        Node* n = ResolveNode(name, defaultPath, true);
        if constexpr (std::is_same_v<T, Node>) {
            out = n;
        } else {
            out = n ? Typed<T>(name, n, true) : nullptr;
        }
    }
    template <typename T>
    void Refs(std::string_view name, std::vector<T*>& out) {
        out.clear();
        for (Node* n : ResolveList(name)) {
            if constexpr (std::is_same_v<T, Node>) {
                out.push_back(n);
            } else {
                out.push_back(Typed<T>(name, n, false));
            }
        }
    }
    void Refs(std::string_view name, std::vector<NodeHandle>& out) {
        out.clear();
        for (Node* n : ResolveList(name)) out.push_back(n->handle());
    }

    void Field(std::string_view name, int& v) { ReadField(name, &v, nullptr, nullptr, nullptr, nullptr); }
    void Field(std::string_view name, float& v) { ReadField(name, nullptr, &v, nullptr, nullptr, nullptr); }
    void Field(std::string_view name, double& v) { ReadField(name, nullptr, nullptr, &v, nullptr, nullptr); }
    void Field(std::string_view name, bool& v) { ReadField(name, nullptr, nullptr, nullptr, &v, nullptr); }
    void Field(std::string_view name, std::string& v) {
        ReadField(name, nullptr, nullptr, nullptr, nullptr, &v);
    }
    // A list of texts from "fields" (sprite or clip paths); absent or not a list leaves out as it is.
    void Strings(std::string_view name, std::vector<std::string>& out) {
        const nlohmann::json* list = RawField(name);
        if (!list || !list->is_array()) return;
        out.clear();
        for (const auto& s : *list)
            if (s.is_string()) out.push_back(s.get<std::string>());
    }
    // The raw "fields" value (nullptr when absent), for lists and records.
    virtual const nlohmann::json* RawField(std::string_view name) = 0;

  protected:
    virtual Node* ResolveNode(std::string_view name, std::string_view defaultPath, bool optional) = 0;
    virtual std::vector<Node*> ResolveList(std::string_view name) = 0;
    virtual void ReadField(std::string_view name, int* i, float* f, double* d, bool* b, std::string* s) = 0;
    // Reports a node that lacks the wanted kind; returns nullptr.
    virtual void WrongKind(std::string_view name, const Node& node, std::string_view wanted,
                           bool optional) = 0;

  private:
    template <typename T>
    T* Typed(std::string_view name, Node* n, bool optional) {
        if (!n) return nullptr;
        T* t = nullptr;
        if constexpr (std::is_base_of_v<Component, T>) {
            t = n->Get<T>();
        } else if constexpr (std::is_base_of_v<Behaviour, T>) {
            t = n->GetBehaviour<T>();
        } else {
            static_assert(std::is_same_v<T, Node>, "a reference is a Node, a component or a behaviour");
            t = n;
        }
        if (!t) WrongKind(name, *n, KindName<T>(), optional);
        return t;
    }
    template <typename T>
    static std::string_view KindName() {
        if constexpr (std::is_base_of_v<Component, T>) {
            return "component";
        } else {
            return "behaviour";
        }
    }
};

}  // namespace platform
