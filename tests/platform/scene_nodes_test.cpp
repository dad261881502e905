// The scene tree: handles, destroy at frame end, find by path, activation, clones, kept nodes.

#include <gtest/gtest.h>

#include "scene_fixture.h"

using namespace platform;
using scenetest::TempAssets;

namespace {

// Counts each callback so that tests can check how often and when it ran.
struct Counter : Behaviour {
    int awake = 0, start = 0, update = 0, enable = 0, disable = 0, destroyed = 0;
    // Shared by all instances, because a behaviour's own counters can't be relied on once frame
    // end has destroyed its node.
    static inline int destroyedTotal = 0;
    void Awake() override { ++awake; }
    void Start() override { ++start; }
    void Update() override { ++update; }
    void OnEnable() override { ++enable; }
    void OnDisable() override { ++disable; }
    void OnDestroy() override {
        ++destroyed;
        ++destroyedTotal;
    }
};

// Each test starts with scene "one" loaded: a chain Root/a/b/c, two siblings that share a name,
// and a second root. Scene "two" is only written to disk, ready for a test that switches scenes.
class SceneTree : public ::testing::Test {
  protected:
    void SetUp() override {
        assets.Scene("one", R"({"nodes": [
            {"name": "Root", "children": [
                {"name": "a", "children": [{"name": "b", "children": [{"name": "c"}]}]},
                {"name": "same"}, {"name": "same", "components": {"Text": {"text": "second"}}}
            ]},
            {"name": "Other"}
        ]})");
        assets.Scene("two", R"({"nodes": [{"name": "Fresh"}]})");
        driver = std::make_unique<HeadlessDriver>(scenetest::DriverOptions(assets));
        driver->LoadScene("one");
    }
    SceneManager& scenes() { return driver->engine().scenes(); }
    // Declared before the driver: members are destroyed in reverse order, so the driver goes first
    // and its folder after it.
    TempAssets assets;
    std::unique_ptr<HeadlessDriver> driver;
};

TEST_F(SceneTree, FindsByPathFromRootsAndFromANode) {
    Node* c = scenes().Find("Root/a/b/c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->name(), "c");
    EXPECT_EQ(c->Path(), "Root/a/b/c");
    Node* a = scenes().Find("Root/a");
    EXPECT_EQ(a->Find("b/c"), c);
    // Two steps up from c: the first reaches b, the second a.
    EXPECT_EQ(c->Find("../.."), a);
    // An empty path names the starting node itself.
    EXPECT_EQ(a->Find(""), a);
    EXPECT_EQ(scenes().Find("Root/a/x"), nullptr);
    EXPECT_EQ(scenes().Find("Nope"), nullptr);
    EXPECT_EQ(scenes().Find("Other")->parent(), nullptr);
}

TEST_F(SceneTree, HandleReadsAsGoneOnceDestroyedAndAfterItsSlotIsReused) {
    Node* b = scenes().Find("Root/a/b");
    NodeHandle hb = b->handle();
    // Taken before Destroy, since Find no longer returns these nodes afterwards.
    NodeHandle hc = b->Find("c")->handle();
    ASSERT_TRUE(hb.alive());
    b->Destroy();
    // Gone for handles at once, and its child with it; still in the tree until frame end.
    EXPECT_EQ(hb.Get(), nullptr);
    EXPECT_EQ(hc.Get(), nullptr);
    EXPECT_EQ(scenes().Find("Root/a")->childCount(), 1u);
    EXPECT_EQ(scenes().Find("Root/a/b"), nullptr) << "find skips nodes being destroyed";
    driver->RunFrames(1);
    EXPECT_EQ(scenes().Find("Root/a")->childCount(), 0u);
    // New nodes take the freed slots; the old handles must not name them.
    for (int i = 0; i < 4; ++i) scenes().CreateNode("new" + std::to_string(i));
    EXPECT_EQ(hb.Get(), nullptr);
    EXPECT_EQ(hc.Get(), nullptr);
    // A handle that was never given a node reads as gone too.
    EXPECT_FALSE(NodeHandle{}.alive());
}

TEST_F(SceneTree, DestroyRunsOnDestroyAtFrameEndAndStopsUpdates) {
    Node* a = scenes().Find("Root/a");
    auto& top = a->AddBehaviour<Counter>();
    // Sits two levels below the destroyed node, to show that the callbacks reach the whole
    // subtree.
    auto& below = a->Find("b/c")->AddBehaviour<Counter>();
    driver->RunFrames(2);
    EXPECT_EQ(top.update, 2);
    // Other tests may raise the total as well, so only the difference counts.
    int before = Counter::destroyedTotal;
    a->Destroy();
    EXPECT_EQ(top.destroyed, 0) << "OnDestroy waits for frame end";
    // OnDisable runs inside Destroy itself, for the node and its descendants, while OnDestroy is
    // put off.
    EXPECT_EQ(top.disable, 1);
    EXPECT_EQ(below.disable, 1);
    driver->RunFrames(1);
    // Two counters were in the subtree, hence plus two. Neither top nor below is read here, as
    // both may be gone by now.
    EXPECT_EQ(Counter::destroyedTotal, before + 2);
}

TEST_F(SceneTree, ActivationFollowsParentsAndCallsAwakeOnce) {
    Node* a = scenes().Find("Root/a");
    Node* c = scenes().Find("Root/a/b/c");
    // Switched off before the behaviour is added; on an active node Awake would not have waited.
    c->SetActive(false);
    auto& beh = c->AddBehaviour<Counter>();
    EXPECT_EQ(beh.awake, 0) << "awake waits until the node is active";
    c->SetActive(true);
    EXPECT_EQ(beh.awake, 1);
    EXPECT_EQ(beh.enable, 1);
    // Switching off an ancestor leaves c's own flag set but makes it inactive in effect, so its
    // OnDisable runs.
    a->SetActive(false);
    EXPECT_TRUE(c->activeSelf());
    EXPECT_FALSE(c->activeInHierarchy());
    EXPECT_EQ(beh.disable, 1);
    driver->RunFrames(3);
    EXPECT_EQ(beh.update, 0);
    // No frame ran while c was active, so Start is still due although Awake and OnEnable have
    // already run.
    EXPECT_EQ(beh.start, 0) << "start waits for the first active frame";
    a->SetActive(true);
    driver->RunFrames(2);
    EXPECT_EQ(beh.awake, 1);
    EXPECT_EQ(beh.enable, 2);
    EXPECT_EQ(beh.start, 1);
    // The first of the two frames runs both Start and Update, so two frames give one start and two
    // updates.
    EXPECT_EQ(beh.update, 2);
}

TEST_F(SceneTree, CloneCopiesSubtreeComponentsAndFreshBehaviours) {
    Node* a = scenes().Find("Root/a");
    a->Find("b/c")->Add<Text>().text = "hello";
    // Added while a is still active, so its awake count is already 1 when the node is hidden
    // below.
    a->AddBehaviour<Counter>();
    a->SetActive(false);  // as a template
    Node* root = scenes().Find("Root");
    Node* copy = a->Clone(root);
    ASSERT_NE(copy, a);
    EXPECT_EQ(copy->parent(), root);
    EXPECT_FALSE(copy->activeSelf()) << "a copy of an inactive template starts inactive";
    ASSERT_NE(copy->Find("b/c"), nullptr);
    EXPECT_EQ(copy->Find("b/c")->Get<Text>()->text, "hello");
    // The copy's data is its own.
    copy->Find("b/c")->Get<Text>()->text = "changed";
    EXPECT_EQ(a->Find("b/c")->Get<Text>()->text, "hello");
    auto* beh = copy->GetBehaviour<Counter>();
    ASSERT_NE(beh, nullptr);
    EXPECT_NE(beh, a->GetBehaviour<Counter>());
    // The copied behaviour begins with its own zero counters instead of the template's 1, and
    // waits for its node to become active.
    EXPECT_EQ(beh->awake, 0);
    copy->SetActive(true);
    EXPECT_EQ(beh->awake, 1);
    EXPECT_EQ(a->GetBehaviour<Counter>()->awake, 1)
        << "the template's own behaviour woke before it was hidden";
}

TEST_F(SceneTree, KeptNodesSurviveASceneLoadAndOthersGo) {
    Node* other = scenes().Find("Other");
    auto& kept = other->AddBehaviour<Counter>();
    other->DontDestroyOnLoad();
    NodeHandle rootHandle = scenes().Find("Root")->handle();
    driver->LoadScene("two");
    // The old scene's nodes are gone when LoadScene returns; no further frame is needed.
    EXPECT_FALSE(rootHandle.alive());
    EXPECT_EQ(scenes().Find("Root"), nullptr);
    ASSERT_NE(scenes().Find("Fresh"), nullptr);
    // The same node object is kept, not a rebuilt one, and it can still be found as a root.
    EXPECT_EQ(scenes().Find("Other"), other);
    EXPECT_TRUE(other->activeInHierarchy());
    EXPECT_EQ(kept.destroyed, 0);
    driver->RunFrames(1);
    // Exactly one update, so loading the scene did not itself run one on the kept node.
    EXPECT_EQ(kept.update, 1);
    EXPECT_EQ(scenes().activeScene()->name(), "two");
}

TEST_F(SceneTree, FindComponentsAcrossLoadedScenes) {
    auto texts = scenes().FindComponents<Text>();
    // Only the second "same" node has a Text in scene "one".
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->text, "second");
    scenes().Find("Root")->SetActive(false);
    // The argument says whether inactive nodes count. Root is off, so the Text below it is found
    // only with true.
    EXPECT_TRUE(scenes().FindComponents<Text>(false).empty());
    EXPECT_EQ(scenes().FindComponents<Text>(true).size(), 1u);
}

TEST_F(SceneTree, SiblingOrderAndReparenting) {
    Node* root = scenes().Find("Root");
    Node* a = root->Find("a");
    EXPECT_EQ(a->siblingIndex(), 0);
    a->SetAsLastSibling();
    EXPECT_EQ(root->children().back(), a);
    Node* other = scenes().Find("Other");
    // Switched off first, so that a, whose own flag stays on, must take up the new parent's
    // inactive state.
    other->SetActive(false);
    a->SetParent(other);
    EXPECT_EQ(a->parent(), other);
    EXPECT_FALSE(a->activeInHierarchy());
    EXPECT_EQ(scenes().Find("Other/a/b/c")->Path(), "Other/a/b/c");
    // A node cannot become its own descendant's child.
    other->SetParent(a->Find("b"));
    // The request is ignored and Other stays a root; accepting it would close the loop Other, a,
    // b, Other.
    EXPECT_EQ(other->parent(), nullptr);
}

TEST_F(SceneTree, WorldPositionGoesThroughParents) {
    Node* parent = scenes().CreateNode("p");
    Node* child = scenes().CreateNode("c", parent);
    parent->transform().localPosition = {1, 2};
    parent->transform().localScale = {2, 2};
    child->transform().localPosition = {0.5f, 0};
    // Parent position plus scale times local position: x is 1 + 2 * 0.5 = 2 and y is 2 + 2 * 0 =
    // 2.
    EXPECT_FLOAT_EQ(child->position().x, 2.0f);
    EXPECT_FLOAT_EQ(child->position().y, 2.0f);
    child->SetPosition({3, 3});
    // Setting a world position runs the sum backwards: x is (3 - 1) / 2 = 1 and y is (3 - 2) / 2 =
    // 0.5.
    EXPECT_FLOAT_EQ(child->transform().localPosition.x, 1.0f);
    EXPECT_FLOAT_EQ(child->transform().localPosition.y, 0.5f);
}

}  // namespace
