/*
 * Drives the loading scene and a small key-driven check of three singleton holders. Start launches
 * the background load, and Update eases the bar towards its progress, letting the new scene in
 * once the bar reads 100. The two meet in operation: AsyncLoading sets it, and Update does nothing
 * while it is null.
 */
#include "core/app_shell.h"

#include <algorithm>
#include <cmath>

#include "platform/camera.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/time.h"

namespace common {

std::string Globe::nextSceneName;

void AsyncLoadScene::Bind(platform::RefTable& t) {
    t.Ref("loadingSlider", loadingSlider);
    t.Ref("loadingText", loadingText);
    t.Ref("gameLogoAnim", gameLogoAnim);
    t.Ref("gameImage", gameImage);
    t.Optional("loadingFill", loadingFill);
}

void AsyncLoadScene::Start() {
    loadingSlider->value = 0;
    if (loadingFill) loadingFill->fillAmount = 0;
    gameLogoAnim->SetBool("move", true);
    StartRoutine("GameChange", GameChange());
    // Must be set before AsyncLoading starts, which reads it to choose the scene.
    Globe::nextSceneName = "main";
    platform::Scene* active = platform::Engine::Current().scenes().activeScene();
    if (active && active->name() == "begin") StartRoutine("AsyncLoading", AsyncLoading());
    SetResolution();
}

platform::Routine AsyncLoadScene::GameChange() {
    co_await platform::Wait(3.0);
    gameImage->SetActive(true);
}

platform::Routine AsyncLoadScene::AsyncLoading() {
    operation = platform::Engine::Current().scenes().LoadSceneAsync(Globe::nextSceneName);
    // Holds the loaded scene back; otherwise it could take over while the bar is still catching
    // up.
    operation->allowSceneActivation = false;
    // The local shared pointer keeps the operation alive across the waits, whatever happens to the
    // member.
    auto op = operation;
    while (!op->isDone()) co_await platform::NextFrame();
}

void AsyncLoadScene::Update() {
    if (!operation) return;
    targetValue = operation->progress();
    // Counts 0.9 as complete, so the bar can reach 100 without progress itself getting to 1.
    if (operation->progress() >= 0.9f) targetValue = 1;
    float bar = loadingSlider->value;
    if (targetValue != bar) {
        // At speed 1, a frame of 0.02 seconds moves the bar from 0.5 to 0.51 for a target of 1.
        // The clamp prevents overshoot on a long frame.
        const float t = std::clamp(platform::Time::deltaTime() * loadingSpeed, 0.0f, 1.0f);
        bar = bar + (targetValue - bar) * t;
        // Easing alone only creeps closer, and the truncated percentage could linger at 99; the
        // snap makes it reach 100.
        if (std::fabs(bar - targetValue) < 0.01f) bar = targetValue;
        loadingSlider->value = bar;
    }
    if (loadingFill) loadingFill->fillAmount = loadingSlider->value;
    const int percent = static_cast<int>(loadingSlider->value * 100);  // truncated toward zero
    loadingText->text = std::to_string(percent) + "%";
    if (percent == 100) operation->allowSceneActivation = true;
}

void AsyncLoadScene::SetResolution() {
    const long long w = platform::Screen::width();
    const long long h = platform::Screen::height();
    if (h <= 0) return;
    // Fixes the height at 540 and keeps the aspect ratio: 1920 by 1080 becomes 960 by 540.
    // Multiplying first, in long long, avoids early rounding and int overflow.
    platform::Screen::SetResolution(static_cast<int>(w * 540 / h), 540);
}

namespace Test {

void ShowSin1::DoSomething() {
    platform::Log("Singleton ShowSin1 DoSomething");
}
void ShowSin2::DoSomething() {
    platform::Log("SingletonReflex ShowSin2 DoSomething");
}
void ShowSin3::DoSomething() {
    platform::Log("SingletonMono ShowSin3 DoSomething");
}

void Test_SinInstance::Update() {
    // The three key tests are independent, so keys pressed in the same frame run in the order
    // create, use, destroy.
    if (platform::Input::GetKeyDown('1')) {
        if (ShowSin1::Create()) platform::Log("Create ShowSin1 Access");
        if (ShowSin2::Create()) platform::Log("Create ShowSin2 Access");
        if (ShowSin3::Create()) platform::Log("Create ShowSin3 Access");
    }
    if (platform::Input::GetKeyDown('2')) {
        ShowSin1::Instance()->DoSomething();
        if (ShowSin2* s = ShowSin2::Instance()) s->DoSomething();
        ShowSin3::Instance()->DoSomething();
    }
    if (platform::Input::GetKeyDown('3')) {
        ShowSin1::Destroy();
        ShowSin2::Destroy();
        ShowSin3::Destroy();
    }
}

}  // namespace Test
}  // namespace common
