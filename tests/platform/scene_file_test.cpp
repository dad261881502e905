// Scene files: components, behaviours and their references, handlers, prefabs, clones, async load.

#include <gtest/gtest.h>

#include "platform/layout.h"
#include "scene_fixture.h"

using namespace platform;
using scenetest::TempAssets;

namespace {

// Uses each kind of binding once or more: required references to a node, component and handle, a
// list, an optional reference and plain fields. The tests compare these members with what the
// scene file names.
struct Panel : Behaviour {
    Node* panel = nullptr;
    Image* icon = nullptr;
    NodeHandle label;
    std::vector<Node*> rows;
    Text* optionalText = nullptr;
    int price = 0;
    float speed = 0;
    std::string title;
    bool boundBeforeAwake = false;
    int opened = 0;
    std::string lastArg;
    void Bind(RefTable& t) override {
        t.Ref("panel", panel);
        t.Ref("icon", icon);
        // The third argument is the path used when the scene file gives none for this name; kMain
        // leaves "label" out to exercise it.
        t.Ref("label", label, "Canvas/label");
        t.Refs("rows", rows);
        // May be absent from the file, in which case the pointer stays null; an absent Ref without
        // a default path fails the load.
        t.Optional("optionalText", optionalText);
        t.Field("price", price);
        t.Field("speed", speed);
        t.Field("title", title);
    }
    // Stores what was visible at this moment, so a test can later prove that references were
    // filled in before Awake ran.
    void Awake() override { boundBeforeAwake = panel != nullptr && icon != nullptr; }
    void Open() { ++opened; }
    void Buy(std::string_view arg) { lastArg = std::string(arg); }
};

// A row controller whose own button should reach it, not the first one in the scene.
struct Row : Behaviour {
    Text* caption = nullptr;
    int pressed = 0;
    void Bind(RefTable& t) override { t.Ref("caption", caption); }
    void Press() { ++pressed; }
};

// The strings are the names scene files use for behaviour types and button handlers. A name in a
// file that is not registered here makes the load fail.
void Register(Registry& r) {
    r.Behaviour<Panel>("Panel");
    r.Behaviour<Row>("Row");
    r.Handler("Panel.Open", &Panel::Open);
    r.Handler("Panel.Buy", &Panel::Buy);
    r.Handler("Row.Press", &Row::Press);
}

// Covers the ways a node can come into a scene: written out, from a prefab, as a template and as a
// clone of that template. "shop" is inactive and "row2" overrides position and image, so the tests
// can tell inherited values from overriding ones.
const char* kMain = R"({"nodes": [
  {"name": "Canvas", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]}, "children": [
    {"name": "label", "rect": {"size": [200, 50]}, "components": {"Text": {"text": "hi", "color": "#FF000080", "align": "left"}}},
    {"name": "shop", "prefab": "shop_panel", "active": false},
    {"name": "rowTemplate", "template": true, "rect": {"anchor": [0.5, 1], "pivot": [0.5, 1], "size": [600, 100]},
     "behaviours": [{"type": "Row", "refs": {"caption": "./caption"}}],
     "children": [
       {"name": "caption", "rect": {"size": [300, 40]}, "components": {"Text": {"text": "row"}}},
       {"name": "buy", "rect": {"anchor": [1, 0.5], "pivot": [1, 0.5], "size": [100, 80]},
        "components": {"Image": {}, "Button": {"onClick": "Row.Press"}}}]},
    {"name": "row1", "clone": "rowTemplate", "rect": {"pos": [0, -100]}},
    {"name": "row2", "clone": "rowTemplate", "rect": {"pos": [0, -300]},
     "components": {"Image": {"color": "#00FF00"}}}
  ]},
  {"name": "Logic", "behaviours": [{"type": "Panel",
     "refs": {"panel": "Canvas/shop", "icon": "Canvas/shop/icon", "rows": ["Canvas/row1", "Canvas/row2"]},
     "fields": {"price": 250, "speed": 1.5, "title": "Shop"}}]}
]})";

// The root is named "panel", but the tests reach it as "Canvas/shop": the name in the including
// entry replaces it. The close button calls a Panel handler although the prefab holds no Panel.
const char* kShopPrefab = R"({"name": "panel", "rect": {"size": [500, 700]}, "children": [
  {"name": "icon", "rect": {"size": [64, 64]}, "components": {"Image": {"sprite": "icons/shop"}}},
  {"name": "close", "rect": {"anchor": [1, 0], "pivot": [1, 0], "size": [80, 80]},
   "components": {"Image": {}, "Button": {"onClick": "Panel.Buy", "arg": "7"}}}
]})";

class SceneFile : public ::testing::Test {
  protected:
    void SetUp() override {
        assets.Prefab("shop_panel", kShopPrefab);
        assets.Scene("main", kMain);
    }
    // Scenes are read when a driver loads them, so a test may still add files to assets after
    // calling this.
    std::unique_ptr<HeadlessDriver> Driver() {
        return std::make_unique<HeadlessDriver>(scenetest::DriverOptions(assets, Register));
    }
    // Loads the scene with a driver of its own and requires a SceneLoadError whose text contains
    // each of the parts. Another exception type is not caught here and fails the test.
    void ExpectLoadError(const std::string& scene, const std::vector<std::string>& parts) {
        auto d = Driver();
        try {
            d->LoadScene(scene);
            FAIL() << "loaded without error";
        } catch (const SceneLoadError& e) {
            for (auto& p : parts) EXPECT_NE(std::string(e.what()).find(p), std::string::npos) << e.what();
        }
        EXPECT_EQ(d->engine().scenes().activeScene(), nullptr) << "a failed load leaves no half scene";
    }
    TempAssets assets;
};

TEST_F(SceneFile, BuildsNodesComponentsAndBindsReferencesBeforeAwake) {
    auto d = Driver();
    d->LoadScene("main");
    EXPECT_EQ(d->LabelText("Canvas/label"), "hi");
    auto* t = d->Get("Canvas/label").Get<Text>();
    EXPECT_EQ(t->align, TextAlign::Left);
    EXPECT_NEAR(t->color.r, 1.0f, 1e-6);
    // The last two hex digits, 80, are 128 of 255, an alpha of about 0.502.
    EXPECT_NEAR(t->color.a, 128 / 255.0f, 1e-6);
    auto* p = d->Get("Logic").GetBehaviour<Panel>();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->boundBeforeAwake);
    // "shop" is inactive, yet both the reference and Find reach it: paths are not limited to
    // visible nodes.
    EXPECT_EQ(p->panel, d->Find("Canvas/shop"));
    EXPECT_EQ(p->icon, d->Get("Canvas/shop/icon").Get<Image>());
    EXPECT_EQ(p->label.Get(), d->Find("Canvas/label")) << "default path used when the file names none";
    ASSERT_EQ(p->rows.size(), 2u);
    EXPECT_EQ(p->rows[1], d->Find("Canvas/row2"));
    EXPECT_EQ(p->optionalText, nullptr);
    EXPECT_EQ(p->price, 250);
    EXPECT_FLOAT_EQ(p->speed, 1.5f);
    EXPECT_EQ(p->title, "Shop");
}

TEST_F(SceneFile, PrefabIsMergedUnderTheIncludingEntry) {
    auto d = Driver();
    d->LoadScene("main");
    Node& shop = d->Get("Canvas/shop");
    EXPECT_FALSE(shop.activeSelf()) << "the including entry's keys win";
    // The including entry gives no rect, so the width of 500 comes from the prefab.
    EXPECT_FLOAT_EQ(shop.rect().sizeDelta.x, 500);
    EXPECT_EQ(d->Get("Canvas/shop/icon").Get<Image>()->sprite, "icons/shop");
}

TEST_F(SceneFile, ClonesInTheFileAreCopiesWithOverridesAndOwnReferences) {
    auto d = Driver();
    d->LoadScene("main");
    Node& tmpl = d->Get("Canvas/rowTemplate");
    // A template node stays hidden itself, while the clones made from it in the file are active.
    EXPECT_FALSE(tmpl.activeSelf());
    Node& row1 = d->Get("Canvas/row1");
    Node& row2 = d->Get("Canvas/row2");
    EXPECT_TRUE(row1.activeInHierarchy());
    EXPECT_FLOAT_EQ(row2.rect().anchoredPosition.y, -300);
    EXPECT_FLOAT_EQ(row2.rect().sizeDelta.x, 600) << "fields not overridden come from the template";
    // A colour written with six hex digits gets full alpha.
    EXPECT_EQ(row2.Get<Image>()->color, (Color{0, 1, 0, 1}));
    // Each clone's "./caption" reference names its own child, not the template's.
    EXPECT_EQ(row1.GetBehaviour<Row>()->caption, d->Get("Canvas/row1/caption").Get<Text>());
    EXPECT_EQ(row2.GetBehaviour<Row>()->caption, d->Get("Canvas/row2/caption").Get<Text>());
    // Pressing a row's own button reaches that row's behaviour.
    EXPECT_TRUE(d->PressButton("Canvas/row2/buy"));
    // Both rows and the template have a button with the same handler name, so the counts show that
    // the press went to the Row on the button's own ancestor and not to the first Row in the
    // scene.
    EXPECT_EQ(row2.GetBehaviour<Row>()->pressed, 1);
    EXPECT_EQ(row1.GetBehaviour<Row>()->pressed, 0);
}

TEST_F(SceneFile, RuntimeCloneOfATemplateRebindsIntoTheCopy) {
    auto d = Driver();
    d->LoadScene("main");
    Node& tmpl = d->Get("Canvas/rowTemplate");
    Node* copy = tmpl.Clone(tmpl.parent());
    copy->SetName("row3");
    // The template is inactive, so the copy is switched on explicitly.
    copy->SetActive(true);
    auto* row = copy->GetBehaviour<Row>();
    ASSERT_NE(row, nullptr);
    // Find is called on the copy and the template separately, so the paths are relative to each;
    // the pair of checks tells a rebound reference from one merely copied.
    EXPECT_EQ(row->caption, copy->Find("caption")->Get<Text>());
    EXPECT_NE(row->caption, tmpl.Find("caption")->Get<Text>());
}

TEST_F(SceneFile, ButtonPassesItsArgumentToTheFirstBehaviourOfTheType) {
    auto d = Driver();
    d->LoadScene("main");
    // The shop starts hidden in the file, so it is shown before its button is pressed.
    d->Get("Canvas/shop").SetActive(true);
    EXPECT_TRUE(d->PressButton("Canvas/shop/close"));
    // No Panel sits on the button or on the nodes above it, so the handler falls to the one on
    // "Logic", in another branch of the scene.
    EXPECT_EQ(d->Get("Logic").GetBehaviour<Panel>()->lastArg, "7");
}

TEST_F(SceneFile, LoadErrorsNameTheFileAndWhatIsWrong) {
    struct Case {
        const char* scene;
        const char* json;
        // Fragments the message must contain; they need not be next to each other or in this
        // order.
        std::vector<std::string> parts;
    };
    // The numeric cases sit just outside what the target type holds: 1e400 is too big for a
    // double, 1e10 for a 32-bit int and 1e300 for a float. The price 4294967546 is 2^32 + 250, so
    // a cast that dropped the high bits would quietly yield 250, a believable price.
    const std::vector<Case> cases = {
        {"badref",
         R"({"nodes": [{"name": "L", "behaviours": [{"type": "Panel", "refs": {"panel": "Canvas/missing", "icon": "L"}}]}]})",
         {"scenes/badref.json", "Panel", "\"panel\"", "no node at \"Canvas/missing\""}},
        {"wrongkind",
         R"({"nodes": [{"name": "L", "behaviours": [{"type": "Panel", "refs": {"panel": "L", "icon": "L"}}]}]})",
         {"scenes/wrongkind.json", "\"icon\"", "has no component"}},
        {"unset",
         R"({"nodes": [{"name": "L", "behaviours": [{"type": "Panel", "refs": {"icon": "L"}}]}]})",
         {"\"panel\"", "not set"}},
        {"badtype",
         R"({"nodes": [{"name": "L", "behaviours": [{"type": "Nobody"}]}]})",
         {"scenes/badtype.json", "\"Nobody\" is not registered"}},
        {"badhandler",
         R"({"nodes": [{"name": "B", "rect": {}, "components": {"Button": {"onClick": "Panel.Opn"}}}]})",
         {"node \"B\"", "handler \"Panel.Opn\" is not registered"}},
        {"badtarget",
         R"({"nodes": [{"name": "B", "rect": {}, "components": {"Button": {"onClick": "Panel.Open", "target": "Logc"}}}]})",
         {"node \"B\"", "no target node at \"Logc\""}},
        {"badcomp",
         R"({"nodes": [{"name": "B", "components": {"Imagee": {}}}]})",
         {"unknown component \"Imagee\""}},
        {"badfield",
         R"({"nodes": [{"name": "B", "components": {"Image": {"fillAmount": "half"}}}]})",
         {"Image", "fillAmount"}},
        {"badprefab", R"({"nodes": [{"name": "B", "prefab": "nothere"}]})", {"prefab \"nothere\""}},
        {"badclone", R"({"nodes": [{"name": "B", "clone": "Nope/x"}]})", {"no node at \"Nope/x\""}},
        {"badjson", R"({"nodes": [ {"name": )", {"scenes/badjson.json"}},
        // a number no double holds stops the parse; the file is named, not only the JSON library
        {"hugenumber", R"({"nodes": [{"name": "B", "components": {"Image": {"fillAmount": 1e400}}}]})",
         {"scenes/hugenumber.json", "not valid JSON"}},
        // values the readers would have cast out of range, or read as another kind
        {"hugeint", R"({"nodes": [{"name": "B", "components": {"Canvas": {"sortingOrder": 1e10}}}]})",
         {"node \"B\"", "sortingOrder"}},
        {"hugefloat", R"({"nodes": [{"name": "B", "rect": {"size": [1e300, 5]}}]})", {"node \"B\"", "size"}},
        {"namenumber", R"({"nodes": [{"name": 5}]})", {"scenes/namenumber.json", "name"}},
        {"colourtext", R"({"nodes": [{"name": "B", "components": {"Image": {"color": ["red", 0, 0]}}}]})",
         {"scenes/colourtext.json", "node \"B\"", "colour"}},
        {"keytext",
         R"({"nodes": [{"name": "B", "components": {"Animator": {"states": [{"name": "s", "alpha": [["0", 1]]}]}}}]})",
         {"scenes/keytext.json", "node \"B\"", "alpha"}},
        {"fieldrange",
         R"({"nodes": [{"name": "L", "behaviours": [{"type": "Panel", "refs": {"panel": "L", "icon": "L/i", "label": "L"},
             "fields": {"price": 4294967546}}], "children": [{"name": "i", "components": {"Image": {}}}]}]})",
         {"scenes/fieldrange.json", "field \"price\""}},
        // a copy of a node it sits inside would copy itself while being made
        {"selfclone", R"({"nodes": [{"name": "A", "children": [{"name": "B", "clone": "A"}]}]})",
         {"scenes/selfclone.json", "sits inside"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.scene);
        // The file is written under the case's own name, which is how "scenes/badref.json" and the
        // like can be expected in the message.
        assets.Scene(c.scene, c.json);
        ExpectLoadError(c.scene, c.parts);
    }
    std::string deep = "{\"name\": \"n\"}";
    // Wraps the text from the inside out: 200 rounds around one leaf give 201 levels of nodes,
    // which must be refused with a message and not exhaust the stack.
    for (int i = 0; i < 200; ++i) deep = "{\"name\": \"n\", \"children\": [" + deep + "]}";
    assets.Scene("deep", "{\"nodes\": [" + deep + "]}");
    ExpectLoadError("deep", {"scenes/deep.json", "nest"});
    // No file of this name was written, so this covers a missing scene as opposed to a faulty one.
    ExpectLoadError("absent", {"scenes/absent.json", "not found"});
}

TEST_F(SceneFile, AsyncLoadHoldsAtNinetyPercentUntilAllowed) {
    auto d = Driver();
    assets.Scene("begin", R"({"nodes": [{"name": "Loading"}]})");
    d->LoadScene("begin");
    auto op = d->engine().scenes().LoadSceneAsync("main");
    // Must be set before the next frame runs, otherwise the load could finish and switch scenes on
    // its own.
    op->allowSceneActivation = false;
    float last = op->progress();
    EXPECT_EQ(last, 0.0f);
    // Thirty frames are more than this small scene needs to reach 0.9; the rest show that it holds
    // there and neither creeps on nor switches.
    for (int i = 0; i < 30; ++i) {
        d->RunFrames(1);
        EXPECT_GE(op->progress(), last) << "progress never goes back";
        last = op->progress();
        EXPECT_LE(op->progress(), 0.9f);
    }
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    EXPECT_FALSE(op->isDone());
    EXPECT_NE(d->Find("Loading"), nullptr) << "the old scene stays while the new one waits";
    EXPECT_EQ(d->Find("Logic"), nullptr) << "the new scene's nodes are not reachable before the switch";
    op->allowSceneActivation = true;
    // One frame is enough once activation is allowed, because the scene was already built while it
    // waited.
    d->RunFrames(1);
    EXPECT_TRUE(op->isDone());
    EXPECT_FLOAT_EQ(op->progress(), 1.0f);
    EXPECT_EQ(d->Find("Loading"), nullptr);
    ASSERT_NE(d->Find("Logic"), nullptr);
    EXPECT_TRUE(d->Get("Logic").GetBehaviour<Panel>()->boundBeforeAwake);
    EXPECT_EQ(d->engine().scenes().activeScene()->name(), "main");
}

TEST_F(SceneFile, AsyncLoadFailureIsRaisedAndKeptInTheOperation) {
    auto d = Driver();
    assets.Scene("begin", R"({"nodes": [{"name": "Loading"}]})");
    assets.Scene(
        "broken",
        R"({"nodes": [{"name": "L", "behaviours": [{"type": "Panel", "refs": {"panel": "X/y", "icon": "L"}}]}]})");
    d->LoadScene("begin");
    auto op = d->engine().scenes().LoadSceneAsync("broken");
    // The load fails in one of these frames and the exception leaves RunFrames there, so the
    // remaining frames of the ten do not run.
    EXPECT_THROW(d->RunFrames(10), SceneLoadError);
    // Done here means finished, not successful: a caller that polls has to look at error() to tell
    // the two apart.
    EXPECT_TRUE(op->isDone());
    EXPECT_NE(op->error().find("X/y"), std::string::npos);
    EXPECT_NE(d->Find("Loading"), nullptr) << "the running scene is untouched";
    // Shows that frames still run after the failure and that the error is not raised a second
    // time.
    d->RunFrames(2);
}

TEST_F(SceneFile, AReferenceBindsOnlyWithinItsOwnScene) {
    // "Loading/slider" exists only in the scene being replaced: bound, it would be freed at the switch.
    auto d = Driver();
    assets.Scene("begin",
                 R"({"nodes": [{"name": "Loading", "children": [{"name": "slider", "components": {"Image": {}}}]}]})");
    assets.Scene(
        "next",
        R"({"nodes": [{"name": "L", "behaviours": [{"type": "Panel", "refs": {"panel": "L", "icon": "Loading/slider"}}]}]})");
    d->LoadScene("begin");
    auto op = d->engine().scenes().LoadSceneAsync("next");
    EXPECT_THROW(d->RunFrames(10), SceneLoadError);
    EXPECT_TRUE(op->isDone());
    EXPECT_NE(op->error().find("scenes/next.json"), std::string::npos) << op->error();
    // The wording matters: the path does name an existing node, so "no node at" would send the
    // reader looking for a typing mistake.
    EXPECT_NE(op->error().find("\"Loading/slider\" is a node of another scene"), std::string::npos) << op->error();
    EXPECT_NE(d->Find("Loading/slider"), nullptr) << "the running scene is untouched";
    d->RunFrames(2);
}

TEST_F(SceneFile, LoadSceneInsideAFrameSwitchesAtFrameEnd) {
    struct Switcher : Behaviour {
        // The request comes from a behaviour of the scene about to be replaced, in the middle of
        // its own update. Switching at once would free the node and this behaviour while they are
        // still in use.
        void Update() override { node().manager().LoadScene("main"); }
    };
    auto d = Driver();
    assets.Scene("begin", R"({"nodes": [{"name": "Loading"}]})");
    d->LoadScene("begin");
    // The type is local to the test and added directly from code, so it needs no name in the
    // registry.
    d->Get("Loading").AddBehaviour<Switcher>();
    d->RunFrames(2);
    EXPECT_EQ(d->Find("Loading"), nullptr);
    EXPECT_NE(d->Find("Logic"), nullptr);
}

TEST_F(SceneFile, ALoadAskedForMidFrameReplacesAWaitingBackgroundLoad) {
    struct Switcher : Behaviour {
        bool go = false;
        void Update() override {
            // The flag lets the background load reach its waiting point first; without it the
            // switch would be asked for in the first frame.
            if (go) node().manager().LoadScene("other");
        }
    };
    auto d = Driver();
    assets.Scene("begin", R"({"nodes": [{"name": "Loading"}]})");
    assets.Scene("other", R"({"nodes": [{"name": "Elsewhere"}]})");
    d->LoadScene("begin");
    auto& sw = d->Get("Loading").AddBehaviour<Switcher>();
    auto op = d->engine().scenes().LoadSceneAsync("main");
    op->allowSceneActivation = false;
    d->RunFrames(10);
    ASSERT_FLOAT_EQ(op->progress(), 0.9f);
    // Includes the nodes already built for the waiting "main" scene besides "Loading", which makes
    // it the figure to compare with after the switch.
    std::size_t withHalfBuilt = d->engine().scenes().liveNodeCount();
    sw.go = true;
    // The switch at the end of this frame frees "Loading" and its behaviour, so sw must not be
    // used from here on.
    d->RunFrames(1);
    EXPECT_EQ(d->engine().scenes().activeScene()->name(), "other");
    EXPECT_NE(d->Find("Elsewhere"), nullptr);
    EXPECT_LT(d->engine().scenes().liveNodeCount(), withHalfBuilt) << "the waiting scene's nodes are freed";
    // "Elsewhere" is the only node in the new scene, so exactly one live node means that both the
    // old scene and the half-built one are gone.
    EXPECT_EQ(d->engine().scenes().liveNodeCount(), 1u);
    // The replaced operation never reports done, so code waiting on it alone would wait for ever.
    EXPECT_FALSE(op->isDone());
}

TEST_F(SceneFile, InstantiateBuildsASubtreeAtRunTime) {
    auto d = Driver();
    d->LoadScene("main");
    nlohmann::json nodeJson = nlohmann::json::parse(R"({"name": "pop", "prefab": "shop_panel"})");
    // Takes the same form of node entry as a scene file, prefab key included, and hangs the result
    // under the given parent.
    Node* n = d->engine().scenes().Instantiate(nodeJson, d->Find("Canvas"));
    ASSERT_NE(n, nullptr);
    // The entry sets no "active" key and neither does the prefab, so the copy is visible at once,
    // unlike the hidden "shop" made from the same prefab.
    EXPECT_TRUE(n->activeInHierarchy());
    EXPECT_EQ(d->Find("Canvas/pop/icon"), n->Find("icon"));
}

}  // namespace
