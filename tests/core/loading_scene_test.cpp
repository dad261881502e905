// The loading scene "begin" as shipped, run headless. The game scene it loads is replaced by a
// small stand-in in a scratch assets folder, since the real one needs the whole game registered.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/app_shell.h"
#include "core/register.h"
#include "platform/headless.h"
#include "platform/scene.h"

namespace fs = std::filesystem;

namespace {

class LoadingScene : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // one folder per process: ctest runs each test in its own process, several at once
        root = fs::temp_directory_path() / ("quillast-core-loading-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "scenes");
        fs::copy_file(fs::path(QUILLAST_ASSETS_DIR) / "scenes" / "begin.json",
                      root / "scenes" / "begin.json");
        // the same controller in a scene with another name
        fs::copy_file(fs::path(QUILLAST_ASSETS_DIR) / "scenes" / "begin.json",
                      root / "scenes" / "splash.json");
        std::ofstream(root / "scenes" / "main.json") << R"({"nodes": [{"name": "GameRoot"}]})";
    }
    static void TearDownTestSuite() { fs::remove_all(root); }

    static platform::HeadlessDriver::Options Options() {
        platform::HeadlessDriver::Options o;
        o.assetsRoot = root;
        o.registerTypes = [](platform::Registry& r) { RegisterCore(r); };
        return o;
    }
    std::string ActiveScene() { return driver.engine().scenes().activeScene()->name(); }
    common::AsyncLoadScene* Controller() {
        return driver.engine().scenes().FindBehaviour<common::AsyncLoadScene>();
    }
    static int Percent(const std::string& label) { return std::stoi(label.substr(0, label.size() - 1)); }

    static inline fs::path root;
    platform::HeadlessDriver driver{Options()};
};

// Added after the scene's behaviours, so it updates after the controller in the same frame and
// sees the label of the frame on which the game scene takes over.
class Probe : public platform::Behaviour {
  public:
    struct Sample {
        int percent;
        bool allowed;
        float progress;
        float target;
    };
    std::vector<Sample>* samples = nullptr;
    void Update() override {
        auto* c = node().manager().FindBehaviour<common::AsyncLoadScene>();
        if (!c || !c->operation) return;
        const std::string& label = node().manager().Find("Canvas/loadingText")->Get<platform::Text>()->text;
        samples->push_back({std::stoi(label.substr(0, label.size() - 1)), c->operation->allowSceneActivation,
                            c->operation->progress(), c->targetValue});
    }
};

TEST_F(LoadingScene, BarEasesToTheEndAndTheGameTakesOverExactlyAt100) {
    driver.LoadScene("begin");
    EXPECT_FALSE(driver.IsActive("Canvas/gameImage"));
    std::vector<Probe::Sample> samples;
    driver.engine().scenes().CreateNode("probe")->AddBehaviour<Probe>().samples = &samples;
    driver.RunFrames(1);
    EXPECT_EQ(common::Globe::nextSceneName, "main");
    EXPECT_TRUE(Controller()->gameLogoAnim->GetBool("move"));
    const bool switched = driver.RunUntil([this] { return ActiveScene() == "main"; }, 20);
    ASSERT_TRUE(switched);
    EXPECT_NE(driver.Find("GameRoot"), nullptr);
    EXPECT_EQ(driver.Find("Canvas/loadingText"), nullptr);  // the loading scene is gone

    ASSERT_GT(samples.size(), 60u);  // the bar takes seconds to ease in
    bool sawTargetOne = false;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto& s = samples[i];
        EXPECT_LE(s.percent, 100);
        if (i > 0) {
            EXPECT_GE(s.percent, samples[i - 1].percent) << "the bar went back";
            // the controller read the progress the previous frame's load step left
            if (samples[i - 1].progress >= 0.9f) {
                EXPECT_EQ(s.target, 1.0f);
                sawTargetOne = true;
            }
        }
        // take-over is allowed on the frame that shows 100 and on no earlier one
        EXPECT_EQ(s.allowed, s.percent == 100) << "frame " << i;
    }
    EXPECT_TRUE(sawTargetOne);
    EXPECT_EQ(samples.back().percent, 100);
    EXPECT_LT(samples[samples.size() - 2].percent, 100);  // the switch came on the first 100 frame
}

TEST_F(LoadingScene, GameImageAppearsAfterThreeSeconds) {
    driver.LoadScene("begin");
    driver.RunSeconds(2.9);
    EXPECT_FALSE(driver.IsActive("Canvas/gameImage"));
    driver.RunSeconds(0.2);
    EXPECT_TRUE(driver.IsActive("Canvas/gameImage"));
}

TEST_F(LoadingScene, AsksForARenderHeightOf540) {
    struct Case {
        int w, h, expectW;
    } cases[] = {{1080, 1920, 303}, {720, 1280, 303}, {1080, 2340, 249}, {1536, 2048, 405}};
    for (const auto& c : cases) {
        platform::HeadlessDriver d(Options());
        d.engine().screen().width = c.w;
        d.engine().screen().height = c.h;
        d.LoadScene("begin");
        d.RunFrames(1);
        EXPECT_EQ(d.engine().screen().renderWidth, c.expectW) << c.w << "x" << c.h;
        EXPECT_EQ(d.engine().screen().renderHeight, 540);
    }
}

TEST_F(LoadingScene, AnotherSceneNameStartsNoLoad) {
    driver.LoadScene("splash");
    driver.RunSeconds(5);
    EXPECT_EQ(ActiveScene(), "splash");
    EXPECT_EQ(Controller()->operation, nullptr);
    EXPECT_EQ(Controller()->loadingSlider->value, 0.0f);
    EXPECT_EQ(driver.LabelText("Canvas/loadingText"), "0%");
    EXPECT_EQ(common::Globe::nextSceneName, "main");
}

}  // namespace
