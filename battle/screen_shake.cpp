#include "battle/screen_shake.h"

#include "platform/camera.h"
#include "platform/clock.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/time.h"

void ScreenShake::Bind(platform::RefTable& t) {
    t.Ref("cam", cam, "./");
}

void ScreenShake::Start() {
    shakeTime = 1;
    fps = 30;
    frameTime = 0.03f;
    shakeDelta = 0.008f;
    if (cam) restPosition_ = cam->node().position();
    platform::Log("camera viewport ", viewport_.x, " ", viewport_.y, " ", viewport_.w, " ", viewport_.h);
}

void ScreenShake::SetViewport(Rect r) {
    viewport_ = r;
    // The engine's camera has no viewport rectangle: moving the view by a fraction of the
    // screen is the same as moving the camera the other way by that fraction of the view.
    if (cam)
        cam->node().SetPosition(restPosition_ -
                                platform::Vec2{r.x * platform::kViewWidth, r.y * platform::kViewHeight});
}

void ScreenShake::Reset() {
    SetViewport({});
    isshakeCamera = false;
    shakeTime = 1;
    fps = 30;
    frameTime = 0.03f;
    shakeDelta = 0.008f;
}

void ScreenShake::Update() {
    float dt = platform::Time::deltaTime();
    if (isshakeCamera && platform::Screen::reducedMotion()) isshakeCamera = false;  // the player's choice
    if (isshakeCamera && shakeTime > 0) {
        shakeTime -= dt;
        if (shakeTime > 0) {
            frameTime += dt;
            if (frameTime > 1 / fps) {
                frameTime = 0;
                auto& random = platform::Engine::Current().random();
                float u = random.Value();
                float v = random.Value();
                SetViewport({shakeDelta * (2 * u - 1), shakeDelta * (2 * v - 1), 1, 1});
            }
            return;
        }
        Reset();
        return;
    }
    if (!(viewport_ == Rect{})) Reset();
}
