/*
 * Checks when each singleton holder makes its object, what it reports when it cannot, and what
 * remains after the object is destroyed. Small classes with public, private, friended or throwing
 * constructors stand on one side, and a shared counter shows how often construction really ran.
 * The holders keep their instance in static state that outlives a test, so tests clear it with
 * Destroy or Dispose before relying on an empty holder. The scene-based holder is driven through a
 * headless engine, where loads and frames decide which objects live on.
 */
#include "core/singleton.h"

#include <string>

#include <gtest/gtest.h>

#include "core/app_shell.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/scene.h"

namespace {

// Raised by the constructors of several classes here and not reset between tests, so a test
// compares it with a value taken beforehand instead of a fixed number.
int gMade = 0;
// Read by Fragile's constructor on every attempt. It does not clear itself, so the test must set
// it back before expecting success.
bool gFailNext = false;

class Counted : public common::Singleton<Counted> {
  public:
    // Tells two objects apart even when the second is allocated at the address of the first, which
    // a pointer comparison could not do.
    int serial = ++gMade;
};

class Hidden : public common::Singleton<Hidden> {
    // The holder constructs through SingletonAccess, so this friendship is what makes the private
    // constructor reachable.
    friend class common::SingletonAccess;
    Hidden() { ++gMade; }
};

class Fragile : public common::Singleton<Fragile> {
  public:
    Fragile() {
        if (gFailNext) throw std::runtime_error("no network");
    }
};

class Reflexed : public common::SingletonReflex<Reflexed> {
    friend class common::SingletonAccess;
    Reflexed() { ++gMade; }
};

// A public constructor is refused by this holder: Create throws and no instance is kept.
class ReflexPublic : public common::SingletonReflex<ReflexPublic> {
  public:
    ReflexPublic() = default;
};

// The constructor is private but SingletonAccess is no friend, so it cannot be reached and Create
// reports the same error as for a public one.
class ReflexNoFriend : public common::SingletonReflex<ReflexNoFriend> {
    ReflexNoFriend() = default;
};

// Its constructor can be reached but throws, which must give a different message from a
// constructor that was not found.
class ReflexFragile : public common::SingletonReflex<ReflexFragile> {
    friend class common::SingletonAccess;
    ReflexFragile() { throw std::runtime_error("broken"); }
};

// Derives from no holder base. SingletonComponent keeps the instance from outside, and friendship
// alone gives it access.
class Plain {
    friend class common::SingletonAccess;
    Plain() { ++gMade; }

  public:
    int value = 7;
};

class PlainPublic {
  public:
    PlainPublic() = default;
};

// Returns the text of the SingletonError that fn raises, or an empty string if nothing is thrown.
// Any other exception type passes through and fails the test, so a match also proves that the
// constructor's own error was replaced. The plain function pointer accepts only lambdas without
// captures.
std::string MessageOf(void (*fn)()) {
    try {
        fn();
    } catch (const common::SingletonError& e) {
        return e.what();
    }
    return "";
}

TEST(Singleton, CreateTwiceGivesTheSameObjectAndDestroyMakesANewOne) {
    // Destroy must also work with no instance, since this test may be the first to touch the
    // holder.
    Counted::Destroy();
    Counted* a = Counted::Create();
    Counted* b = Counted::Instance();
    EXPECT_EQ(a, b);
    const int first = a->serial;
    Counted::Destroy();
    EXPECT_NE(Counted::Instance()->serial, first);
    Counted::Destroy();
}

TEST(Singleton, ReachesAPrivateConstructorThroughFriendship) {
    const int before = gMade;
    Hidden::Destroy();
    EXPECT_NE(Hidden::Instance(), nullptr);
    EXPECT_EQ(Hidden::Instance(), Hidden::Create());
    // Three calls to Instance and Create have been made by now, yet the constructor ran once.
    EXPECT_EQ(gMade, before + 1);
    Hidden::Destroy();
}

TEST(Singleton, AFailedMakeLeavesTheHolderEmpty) {
    gFailNext = true;
    EXPECT_EQ(MessageOf([] { Fragile::Create(); }), "Singleton Instance Defeated!!");
    gFailNext = false;
    EXPECT_NE(Fragile::Instance(), nullptr);  // the next read tries again
    Fragile::Destroy();
}

// Unlike Singleton, reading this holder while it is empty gives null; only Create constructs, and
// a repeated Create returns the object already made.
TEST(SingletonReflex, InstanceNeverMakesOne) {
    Reflexed::Destroy();
    EXPECT_EQ(Reflexed::Instance(), nullptr);
    Reflexed* made = Reflexed::Create();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Reflexed::Instance(), made);
    EXPECT_EQ(Reflexed::Create(), made);
    Reflexed::Destroy();
    EXPECT_EQ(Reflexed::Instance(), nullptr);
}

TEST(SingletonReflex, NeedsANonPublicParameterlessConstructor) {
    EXPECT_EQ(MessageOf([] { ReflexPublic::Create(); }), "Non-public ctor() not found!");
    EXPECT_EQ(ReflexPublic::Instance(), nullptr);
    EXPECT_EQ(MessageOf([] { ReflexNoFriend::Create(); }), "Non-public ctor() not found!");
    EXPECT_EQ(MessageOf([] { ReflexFragile::Create(); }), "SingletonReflex Instance Defeated!!");
    EXPECT_EQ(ReflexFragile::Instance(), nullptr);
}

TEST(SingletonComponent, MakesOnFirstReadAndForgetsOnDispose) {
    common::SingletonComponent<Plain>::Dispose();
    Plain* p = common::SingletonComponent<Plain>::Instance();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->value, 7);
    EXPECT_EQ(common::SingletonComponent<Plain>::Instance(), p);
    // Taken after the first object exists, so the expected rise of one counts just the object made
    // after Dispose.
    const int before = gMade;
    common::SingletonComponent<Plain>::Dispose();
    common::SingletonComponent<Plain>::Instance();
    EXPECT_EQ(gMade, before + 1);
    common::SingletonComponent<Plain>::Dispose();
    EXPECT_EQ(MessageOf([] { common::SingletonComponent<PlainPublic>::Instance(); }),
              "Non-public ctor() not found!");
}

// A kept service component, as the reward dispatcher is.
class KeptService : public common::SingletonMono<KeptService> {
  public:
    KeptService() = default;
};

class SingletonMonoTest : public ::testing::Test {
  protected:
    // Registering the type under this name lets the scene JSON in the tests place the component by
    // its "type" text.
    SingletonMonoTest()
        : driver({.registerTypes = [](platform::Registry& r) { r.Behaviour<KeptService>("KeptService"); }}) {}
    // Clears the static instance before loading a scene, so that each test starts with no service
    // and one unrelated node.
    void SetUp() override {
        KeptService::Destroy();
        Load("first", R"({"nodes": [{"name": "Canvas"}]})");
    }
    // Runs while the driver member is still alive, so the service is removed before its engine
    // goes away.
    void TearDown() override { KeptService::Destroy(); }
    // Runs one frame after loading, so checks see the scenes as they stand once a frame has
    // passed.
    void Load(const char* name, const char* json) {
        driver.engine().scenes().LoadSceneFromJson(nlohmann::json::parse(json), name);
        driver.RunFrames(1);
    }
    // Counts the components found in the scenes rather than asking the holder, so duplicates and
    // leftovers show up.
    std::size_t Count() { return driver.engine().scenes().FindBehaviours<KeptService>().size(); }
    platform::HeadlessDriver driver;
};

TEST_F(SingletonMonoTest, MakesAnObjectNamedAfterTheTypeThatSurvivesALoad) {
    KeptService* s = KeptService::Instance();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->node().name(), "KeptService");
    EXPECT_EQ(s->node().behaviours().size(), 1u);
    Load("second", R"({"nodes": [{"name": "Other"}]})");
    EXPECT_EQ(driver.engine().scenes().activeScene()->name(), "second");
    EXPECT_EQ(KeptService::Instance(), s);
    EXPECT_EQ(Count(), 1u);
}

TEST_F(SingletonMonoTest, CreateAddsToAnExistingObjectOfThatNameAndSaysSo) {
    // The node bears the type's name but has no KeptService component, so Create has nothing to
    // adopt and attaches a new one to that node.
    Load("withHost", R"({"nodes": [{"name": "KeptService", "children": [{"name": "child"}]}]})");
    platform::LogCapture log;
    KeptService* s = KeptService::Create();
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->node().Find("child"), nullptr);  // the existing object, not a new one
    EXPECT_TRUE(log.Contains("<color=blue><SingletonMono></color>Instance Name: KeptService"));
    EXPECT_TRUE(log.Contains("<color=blue><SingletonMono></color>Add New Singleton KeptService in Game!"));
    Load("after", R"({"nodes": []})");
    EXPECT_EQ(KeptService::Instance(), s);
}

TEST_F(SingletonMonoTest, OneFoundIsKeptTwoFoundAreNot) {
    // Here the component already exists on a node with another name. A single match is adopted as
    // it is, so the instance sits on "svc" and no node named after the type is needed.
    Load("one", R"({"nodes": [{"name": "svc", "behaviours": [{"type": "KeptService"}]}]})");
    {
        platform::LogCapture log;
        KeptService* s = KeptService::Create();
        EXPECT_EQ(s->node().name(), "svc");
        EXPECT_TRUE(log.Contains("<color=blue><SingletonMono></color>Already exist: svc"));
    }
    KeptService::Destroy();
    // Lets the destroyed component leave the scene before it is counted; otherwise it could be
    // mistaken for a match in the next part.
    driver.RunFrames(1);
    EXPECT_EQ(Count(), 0u);
    Load("two", R"({"nodes": [{"name": "a", "behaviours": [{"type": "KeptService"}]},
                              {"name": "b", "behaviours": [{"type": "KeptService"}]}]})");
    platform::LogCapture log;
    KeptService* s = KeptService::Create();
    ASSERT_NE(s, nullptr);
    // Which of the two is picked is left open, so callers must not depend on scene order.
    EXPECT_TRUE(s->node().name() == "a" || s->node().name() == "b");
    EXPECT_TRUE(log.Contains("<color=blue><SingletonMono></color>More than 1!"));
    EXPECT_EQ(Count(), 2u);
    Load("three", R"({"nodes": []})");
    EXPECT_EQ(Count(), 0u);  // neither was marked to survive
    // the destroyed object counts as no instance: a new one is made
    KeptService* fresh = KeptService::Instance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->node().name(), "KeptService");
}

TEST_F(SingletonMonoTest, DestroyRemovesEveryObjectAndForgets) {
    KeptService* s = KeptService::Instance();
    // Taken before Destroy because s must not be dereferenced afterwards. The handle reads null at
    // once, while the scene count is checked only after a frame.
    const auto handle = s->node().handle();
    KeptService::Destroy();
    EXPECT_EQ(handle.Get(), nullptr);
    driver.RunFrames(1);
    EXPECT_EQ(Count(), 0u);
    EXPECT_NE(KeptService::Instance(), nullptr);
    EXPECT_EQ(Count(), 1u);
}

TEST(Test_SinInstance, NumberKeysCreateUseAndDestroy) {
    platform::HeadlessDriver d({.registerTypes = [](platform::Registry& r) {
        r.Behaviour<common::Test::Test_SinInstance>("Test_SinInstance");
    }});
    d.engine().scenes().LoadSceneFromJson(
        nlohmann::json::parse(R"({"nodes": [{"name": "t", "behaviours": [{"type": "Test_SinInstance"}]}]})"),
        "dev");
    platform::LogCapture log;
    // Holds the key for one frame and releases it for another, so each call is seen as a separate
    // press.
    auto press = [&d](int key) {
        d.engine().input().QueueKey(key, true);
        d.RunFrames(1);
        d.engine().input().QueueKey(key, false);
        d.RunFrames(1);
    };
    // Key 1 creates the three sample singletons, 2 uses them and 3 destroys them, so the order of
    // these presses matters.
    press('1');
    EXPECT_TRUE(log.Contains("Create ShowSin1 Access"));
    EXPECT_TRUE(log.Contains("Create ShowSin2 Access"));
    EXPECT_TRUE(log.Contains("Create ShowSin3 Access"));
    press('2');
    EXPECT_TRUE(log.Contains("Singleton ShowSin1 DoSomething"));
    EXPECT_TRUE(log.Contains("SingletonReflex ShowSin2 DoSomething"));
    EXPECT_TRUE(log.Contains("SingletonMono ShowSin3 DoSomething"));
    press('3');
    // Instance can be asked here because the reflex holder does not make an object on reading. The
    // scene holder would make a new one, so ShowSin3 is looked up in the scene instead.
    EXPECT_EQ(common::Test::ShowSin2::Instance(), nullptr);
    d.RunFrames(1);
    EXPECT_TRUE(d.engine().scenes().FindBehaviours<common::Test::ShowSin3>().empty());
}

}  // namespace
