#pragma once

// Small helpers for the panel rows' labels, shared by the partner and skill controllers.

#include <string>
#include <string_view>

#include "core/double2unit.h"
#include "core/number_text.h"
#include "platform/components.h"
#include "platform/node.h"

namespace companions {

// A number as the panels show it: big-number text with its unit.
inline std::string Big(double v) {
    return Tools::Double2Unit::D2U(Tools::NumberText(v));
}

inline void SetText(platform::Text* t, std::string s) {
    if (t) t->text = std::move(s);
}

// The label at a path below root, or nullptr.
inline platform::Text* LabelAt(platform::Node* root, std::string_view path) {
    platform::Node* n = root ? root->Find(path) : nullptr;
    return n ? n->Get<platform::Text>() : nullptr;
}

}  // namespace companions
