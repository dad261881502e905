#pragma once

#include "platform/behaviour.h"
#include "platform/components.h"
#include "platform/vec2.h"

// Shakes the camera's view for one second while isshakeCamera is set.
class ScreenShake : public platform::Behaviour {
  public:
    // The camera's viewport as fractions of the screen: x, y, width, height.
    struct Rect {
        float x = 0, y = 0, w = 1, h = 1;
        bool operator==(const Rect&) const = default;
    };

    platform::Camera* cam = nullptr;
    bool isshakeCamera = false;
    float shakeTime = 0;
    float fps = 0;
    float frameTime = 0;
    float shakeDelta = 0;

    void Bind(platform::RefTable& t) override;
    void Start() override;
    void Update() override;

    const Rect& viewport() const { return viewport_; }

  private:
    void SetViewport(Rect r);
    void Reset();

    Rect viewport_;
    platform::Vec2 restPosition_;
};
