#pragma once

// Small helpers the shop's screens share.

#include <string>
#include <string_view>

#include "core/double2unit.h"
#include "core/number_text.h"
#include "platform/components.h"
#include "platform/engine.h"
#include "platform/node.h"
#include "platform/prefs.h"

namespace shop_ui {

inline platform::Prefs& Store() {
    return platform::Engine::Current().prefs();
}

// The short display form of an amount ("1.00M").
inline std::string Unit(double value) {
    return Tools::Double2Unit::D2U(Tools::NumberText(value));
}

inline void SetLabel(platform::Node* parent, std::string_view path, const std::string& text) {
    if (!parent) return;
    if (platform::Node* n = parent->Find(path))
        if (auto* t = n->Get<platform::Text>()) t->text = text;
}

inline void SetActive(platform::Node* n, bool on) {
    if (n) n->SetActive(on);
}

}  // namespace shop_ui
