#pragma once

// Reading scene-file JSON into nodes (engine internals).

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/behaviour.h"
#include "platform/node.h"

namespace platform {

class Registry;
class Scene;
class SceneManager;

// Builds nodes from scene-file JSON into a scene and binds the behaviours' references at the end.
// Every failure is a SceneLoadError that names the source file and the node.
class SceneBuilder {
  public:
    SceneBuilder(SceneManager& manager, Scene* scene, std::string source);

    // Builds one node (and its subtree) under parent, or as a root of the scene. The nodes stay
    // inactive in hierarchy; the caller activates them.
    Node* Build(const nlohmann::json& nodeJson, Node* parent);
    // Runs Bind on every behaviour made so far.
    void BindAll();

    // Binds one behaviour from its config; paths that land inside remapFrom map to the same place
    // under remapTo (a clone's references to its own template parts).
    static void BindBehaviour(SceneManager& manager, Scene* scene, const std::string& source, Behaviour& b,
                              const Node* remapFrom = nullptr, Node* remapTo = nullptr);

  private:
    struct PendingBind {
        Behaviour* behaviour;
        const Node* remapFrom;
        Node* remapTo;
    };
    nlohmann::json ExpandPrefab(const nlohmann::json& nodeJson, int depth);
    Node* BuildExpanded(const nlohmann::json& nodeJson, Node* parent);
    void ApplyNodeFields(Node& n, const nlohmann::json& nodeJson, bool isClone);
    void ApplyCheckedFields(Node& n, const nlohmann::json& nodeJson, bool isClone);
    void ApplyComponents(Node& n, const nlohmann::json& comps);
    void AddBehaviours(Node& n, const nlohmann::json& list);
    void CheckTargets();
    [[noreturn]] void Fail(const Node* n, const std::string& what) const;
    [[noreturn]] void FailAt(std::string_view nodeName, const std::string& what) const;

    SceneManager& manager_;
    Registry& registry_;
    Scene* scene_;
    std::string source_;
    std::vector<PendingBind> binds_;
    std::vector<Node*> built_;  // for checking binding targets once everything exists
};

// Deep merge: objects key by key, anything else replaced by over.
void MergeJson(nlohmann::json& base, const nlohmann::json& over);

}  // namespace platform
