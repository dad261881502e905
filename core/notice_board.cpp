/*
 * Takes the texts that the platform has queued as notices and shows them one at a time on a panel.
 * Update moves new texts into a waiting list and hands the front one to Show once nothing is on
 * screen. Close empties the current text, which lets the next Update bring up the following one.
 * The panel is built from JSON at the first notice and reused afterwards.
 */
#include "core/notice_board.h"

#include <nlohmann/json.hpp>

#include "platform/components.h"
#include "platform/engine.h"
#include "platform/notice.h"
#include "platform/scene.h"

namespace common {

namespace {

// A dimmed screen that takes every press, a card with the text and an OK button.
const char* kPanel = R"({"name": "panel", "components": {"Canvas": {"sortingOrder": 1000}},
  "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
  "children": [
    {"name": "dim", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
     "components": {"Image": {"color": "#00000099"}}},
    {"name": "card", "rect": {"anchor": [0.5, 0.5], "size": [620, 560]},
     "components": {"Image": {"color": "#FFF6E0"}},
     "children": [
       {"name": "text", "rect": {"anchor": [0.5, 1], "pivot": [0.5, 1], "pos": [0, -40], "size": [560, 360]},
        "components": {"Text": {"text": "", "fontSize": 30, "align": "top", "color": "#3A2A18"}}},
       {"name": "ok", "rect": {"anchor": [0.5, 0], "pivot": [0.5, 0], "pos": [0, 40], "size": [240, 96]},
        "components": {"Image": {"color": "#E8862A"}, "Button": {}},
        "children": [
          {"name": "label", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
           "components": {"Text": {"text": "OK", "fontSize": 40, "bold": true, "color": "#FFFFFF"}}}]}]}]})";

}  // namespace

// A board that already exists is returned as it is, so a second call adds no second node that
// would compete for the same notices.
NoticeBoard& NoticeBoard::Install(platform::Engine& engine) {
    if (auto* b = engine.scenes().FindBehaviour<NoticeBoard>()) return *b;
    platform::Node* n = engine.scenes().CreateNode("NoticeBoard");
    n->DontDestroyOnLoad();
    return n->AddBehaviour<NoticeBoard>();
}

void NoticeBoard::Update() {
    for (auto& text : platform::TakeNotices()) waiting_.push_back(std::move(text));
    if (showing_.empty() && !waiting_.empty()) {
        // Show gets a reference to the front element, so the erase must come after it.
        Show(waiting_.front());
        waiting_.erase(waiting_.begin());
    }
}

void NoticeBoard::Show(const std::string& text) {
    showing_ = text;
    platform::Node* panel = panel_.Get();
    // Sets up the button only along with a new panel; later notices just change the text and
    // reactivate it.
    if (!panel) {
        panel = node().manager().Instantiate(nlohmann::json::parse(kPanel), &node(), "notice board");
        panel_ = panel->handle();
        auto* ok = panel->Find("card/ok")->Get<platform::Button>();
        ok->onClickCode = [this] { Close(); };
        ok->sound = "button_click";
    }
    panel->Find("card/text")->Get<platform::Text>()->text = text;
    panel->SetActive(true);
}

void NoticeBoard::Close() {
    showing_.clear();
    if (platform::Node* panel = panel_.Get()) panel->SetActive(false);
}

}  // namespace common
