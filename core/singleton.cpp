/*
 * Helps SingletonMono find or name its scene object: the type's short name is worked out first,
 * then matched against active nodes that are not being destroyed.
 */
#include "core/singleton.h"

#include <cxxabi.h>

#include <cstdlib>
#include <functional>

namespace common::detail {

std::string ShortTypeName(const std::type_info& type) {
    int status = 0;
    char* raw = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && raw ? raw : type.name();
    // The demangler allocates with malloc, and name already holds its own copy.
    std::free(raw);
    // Drop namespaces and enclosing classes, but not "::" inside template arguments.
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 < name.size(); ++i) {
        if (name[i] == '<') ++depth;
        if (name[i] == '>') --depth;
        // For a::B<c::D>, start becomes 3 and the inner :: is skipped at depth 1, leaving B<c::D>.
        if (depth == 0 && name[i] == ':' && name[i + 1] == ':') start = i + 2;
    }
    return name.substr(start);
}

platform::Node* FindNodeNamed(platform::SceneManager& scenes, std::string_view name) {
    platform::Node* found = nullptr;
    scenes.ForEachNode([&](platform::Node& n) {
        if (!found && !n.destroying() && n.activeInHierarchy() && n.name() == name) found = &n;
    });
    return found;
}

}  // namespace common::detail
