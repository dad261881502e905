#pragma once

// One scene-loader input: a fixed loading scene is up, the input is built as the next scene over
// it (so a reference into the scene being replaced is tried too), and a few frames run. A load
// error is an answer; anything else that escapes, or a sanitizer report, is a fault.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/behaviour.h"
#include "platform/components.h"
#include "platform/headless.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/scene.h"

namespace fuzzing {

// A controller with every kind of reference and field, used after the switch.
struct Probe : platform::Behaviour {
    platform::Node* node = nullptr;
    platform::Text* label = nullptr;
    platform::Image* image = nullptr;
    std::vector<platform::Node*> list;
    int count = 0;
    float speed = 0;
    std::string title;
    void Bind(platform::RefTable& t) override {
        t.Optional("node", node);
        t.Optional("label", label);
        t.Optional("image", image);
        t.Refs("list", list);
        t.Field("count", count);
        t.Field("speed", speed);
        t.Field("title", title);
    }
    void Update() override {
        if (node) node->name();
        if (label) label->text += "";
        if (image) image->fillAmount = 0.5f;
        for (auto* n : list) n->activeSelf();
    }
};

inline void RegisterProbe(platform::Registry& r) {
    r.Behaviour<Probe>("Probe");
    r.Handler("Probe.Press", [](const platform::HandlerCall&) {});
}

inline int LoadSceneInput(const std::uint8_t* data, std::size_t size) {
    platform::SetLogToStderr(false);
    nlohmann::json doc = nlohmann::json::parse(data, data + size, nullptr, false);
    if (doc.is_discarded()) return 0;
    platform::HeadlessDriver::Options o;
    o.assetsRoot = "/nonexistent-fuzz-assets";
    o.registerTypes = RegisterProbe;
    platform::HeadlessDriver d(std::move(o));
    auto& scenes = d.engine().scenes();
    scenes.LoadSceneFromJson(nlohmann::json::parse(R"({"nodes": [{"name": "Loading", "rect": {},
        "children": [{"name": "slider", "components": {"Image": {}, "Text": {}}}]}]})"),
                             "begin");
    try {
        scenes.LoadSceneFromJson(doc, "next", "fuzz.json");
    } catch (const platform::SceneLoadError&) {
        return 0;
    }
    d.RunFrames(3);
    return 0;
}

}  // namespace fuzzing
