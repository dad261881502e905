#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/vec2.h"

namespace platform {

class Node;
class Behaviour;
class Scene;
class SceneManager;
namespace detail {
struct NodeTable;
}

// Every component type a node can carry. Node keeps one slot per kind, so Get<T>() is an index.
enum class ComponentKind : std::uint8_t {
    Text,
    Image,
    SpriteRenderer,
    Button,
    Toggle,
    Slider,
    ScrollView,
    TextInput,
    Animator,
    Skeleton,
    Particles,
    AudioSource,
    Body2D,
    Collider2D,
    Camera,
    Canvas,
    CanvasGroup,
    PointerArea,
    Count
};
inline constexpr std::size_t kComponentKinds = static_cast<std::size_t>(ComponentKind::Count);

// Base of the plain-data components in components.h.
struct Component {
    explicit Component(ComponentKind k) : kind_(k) {}
    virtual ~Component() = default;
    ComponentKind kind() const { return kind_; }
    // A copy for a template clone; the copy is attached to another node afterwards.
    virtual std::unique_ptr<Component> Copy() const = 0;
    Node& node() const { return *owner; }

    Node* owner = nullptr;
    std::uint32_t listSlot_ = 0;  // engine side: its place in the scene manager's list of its kind

  private:
    ComponentKind kind_;  // kept here, not asked of a virtual: the frame loops ask it of every body
};

// Position of a world object. Local values are relative to the parent node; world values go
// through the parent chain (rotation in degrees, counter-clockwise).
struct Transform {
    Vec2 localPosition;
    Vec2 localScale{1, 1};
    float localRotation = 0;
};

// Layout of an interface object, in 720x1280 reference pixels with y up (as world space).
// anchorMin/anchorMax are fractions of the parent rect; sizeDelta is the size when the anchors
// coincide, and what is added to the stretched size when they do not. anchoredPosition moves the
// pivot from the anchors' reference point. localScale scales the rect and its children about the
// pivot.
struct RectTransform {
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition;
    Vec2 sizeDelta{100, 100};
    Vec2 localScale{1, 1};
    float localRotation = 0;
};

// A node by index and generation. It outlives the node safely: once the node is destroyed,
// Get() gives nullptr, also after its slot has been reused.
class NodeHandle {
  public:
    NodeHandle() = default;
    Node* Get() const;
    bool alive() const { return Get() != nullptr; }
    explicit operator bool() const { return alive(); }
    Node* operator->() const { return Get(); }
    bool operator==(const NodeHandle&) const = default;

    std::uint32_t index() const { return index_; }
    std::uint32_t generation() const { return generation_; }

  private:
    friend struct detail::NodeTable;
    NodeHandle(std::uint32_t index, std::uint32_t generation) : index_(index), generation_(generation) {}
    std::uint32_t index_ = 0;  // 0 is no node
    std::uint32_t generation_ = 0;
};

// A scene object. Nodes are made by SceneManager (CreateNode, scene files, Clone) and freed by it
// at frame end after Destroy().
class Node {
  public:
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // Own flag, and whether this node and all its parents are active (and it is in a loaded scene
    // and not destroyed): only then do its behaviours update and its routines run.
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    // Hiding ends the routines of the behaviours below; the change reaches children at once.
    void SetActive(bool active);

    Node* parent() const { return parent_; }
    const std::vector<Node*>& children() const { return children_; }
    std::size_t childCount() const { return children_.size(); }
    Node* child(std::size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
    // nullptr makes it a root of its scene. Keeps local values (world objects move with the parent).
    void SetParent(Node* parent);
    int siblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling();
    bool IsChildOf(const Node& ancestor) const;

    // Path relative to this node: "shopbg/icon". "" is this node, ".." the parent. The first child
    // of that name at each step; nodes being destroyed are skipped.
    Node* Find(std::string_view path) const;
    // Path from the scene root, e.g. "Canvas/shopbg/icon".
    std::string Path() const;

    // World objects.
    // The writable one counts as a move (a hidden body's physics follows at the next step).
    Transform& transform() {
        Moved();
        return transform_;
    }
    const Transform& transform() const { return transform_; }
    Vec2 position() const;  // world position
    void SetPosition(Vec2 world);
    Vec2 lossyScale() const;
    float rotation() const;  // world rotation, degrees

    // Interface objects: a node with a rect transform is laid out on the canvas (see layout.h).
    bool hasRect() const { return hasRect_; }
    RectTransform& rect() {
        hasRect_ = true;
        return rect_;
    }
    const RectTransform& rect() const { return rect_; }

    template <typename T>
    T* Get() const {
        static_assert(std::is_base_of_v<Component, T>);
        return static_cast<T*>(components_[static_cast<std::size_t>(T::kKind)].get());
    }
    template <typename T>
    bool Has() const {
        return Get<T>() != nullptr;
    }
    // Adds the component, or gives the one already there.
    template <typename T>
    T& Add() {
        if (T* c = Get<T>()) return *c;
        auto c = std::make_unique<T>();
        T& ref = *c;
        Attach(std::move(c));
        return ref;
    }
    template <typename T>
    void Remove() {
        Detach(T::kKind);
    }
    Component* Get(ComponentKind kind) const { return components_[static_cast<std::size_t>(kind)].get(); }
    // Takes a component (replacing one of the same kind).
    Component& Attach(std::unique_ptr<Component> c);
    void Detach(ComponentKind kind);

    // Behaviours on this node, in the order they were added.
    const std::vector<std::unique_ptr<Behaviour>>& behaviours() const { return behaviours_; }
    template <typename T>
    T* GetBehaviour() const {
        for (auto& b : behaviours_)
            if (auto* t = dynamic_cast<T*>(b.get())) return t;
        return nullptr;
    }
    // This node's behaviour of type T, else the nearest parent's.
    template <typename T>
    T* GetBehaviourInParent() const {
        for (const Node* n = this; n; n = n->parent_)
            if (T* t = n->GetBehaviour<T>()) return t;
        return nullptr;
    }
    // Adds a behaviour made in code. Its Awake runs at once when the node is active in a loaded
    // scene, else when it first becomes so; Start runs before its first Update.
    template <typename T, typename... Args>
    T& AddBehaviour(Args&&... args) {
        auto b = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *b;
        BehaviourMaker maker = nullptr;
        if constexpr (std::is_default_constructible_v<T>)
            maker = [] { return std::unique_ptr<Behaviour>(new T()); };
        AttachBehaviour(std::move(b), maker);
        return ref;
    }
    using BehaviourMaker = std::unique_ptr<Behaviour> (*)();
    Behaviour& AttachBehaviour(std::unique_ptr<Behaviour> b, BehaviourMaker maker = nullptr);
    Behaviour* GetBehaviour(std::string_view typeName) const;

    NodeHandle handle() const { return handle_; }
    Scene* scene() const { return scene_; }
    SceneManager& manager() const { return *manager_; }

    // Marks this node and its subtree for removal at the end of the frame: handles read as gone at
    // once, behaviours stop updating, routines end; the memory stays valid until frame end.
    void Destroy();
    bool destroying() const { return destroying_; }
    // Keeps this node (made a root if it is not one) across scene loads.
    void DontDestroyOnLoad();

    // A deep copy of this node (components, behaviours made fresh from their scene-file settings,
    // children) under parent (nullptr: a root of the active scene). The copy is active when this
    // node's own flag is; templates are usually inactive, so callers SetActive(true) after setup.
    Node* Clone(Node* parent) const;

    // For the engine: sort key of the subtree order and per-frame flags.
    std::uint32_t id() const { return handle_.index(); }

  private:
    friend class SceneManager;
    friend class Behaviour;
    friend class SceneBuilder;
    Node() = default;

    void RefreshActive(bool parentActive);
    void MarkDestroying();
    void Moved();

    std::string name_;
    Node* parent_ = nullptr;
    std::vector<Node*> children_;
    Scene* scene_ = nullptr;
    SceneManager* manager_ = nullptr;
    NodeHandle handle_;
    Transform transform_;
    RectTransform rect_;
    std::array<std::unique_ptr<Component>, kComponentKinds> components_;
    std::vector<std::unique_ptr<Behaviour>> behaviours_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool hasRect_ = false;
    bool destroying_ = false;
};

}  // namespace platform
