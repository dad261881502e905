#pragma once

// The app shell: the empty kept component, the name of the next scene, the loading scene's
// controller and the holders' developer check.

#include <memory>
#include <string>

#include "core/singleton.h"
#include "platform/behaviour.h"
#include "platform/components.h"
#include "platform/routine.h"
#include "platform/scene.h"

namespace common {

// A scene component with no fields and no behaviour.
class SingletonAtom : public platform::Behaviour {};

class Globe {
  public:
    // The scene the loading scene loads.
    static std::string nextSceneName;
};

// The loading scene "begin": eases a bar towards the background load of the game scene and lets
// the game scene take over when the bar reads 100 %.
class AsyncLoadScene : public platform::Behaviour {
  public:
    platform::Slider* loadingSlider = nullptr;
    platform::Text* loadingText = nullptr;
    platform::Animator* gameLogoAnim = nullptr;
    platform::Node* gameImage = nullptr;
    // The bar's drawn fill, which follows the slider's value (optional).
    platform::Image* loadingFill = nullptr;
    float loadingSpeed = 1;
    float targetValue = 0;
    std::shared_ptr<platform::AsyncOperation> operation;

    void Bind(platform::RefTable& t) override;
    void Start() override;
    void Update() override;

  private:
    platform::Routine GameChange();
    platform::Routine AsyncLoading();
    void SetResolution();
};

namespace Test {

class ShowSin1 : public Singleton<ShowSin1> {
  public:
    void DoSomething();
};

class ShowSin2 : public SingletonReflex<ShowSin2> {
  public:
    void DoSomething();

  private:
    friend class common::SingletonAccess;
    ShowSin2() = default;
};

class ShowSin3 : public SingletonMono<ShowSin3> {
  public:
    ShowSin3() = default;
    void DoSomething();
};

// Developer aid: number keys 1, 2 and 3 create, use and destroy the three sample holders.
class Test_SinInstance : public platform::Behaviour {
  public:
    void Update() override;
};

}  // namespace Test
}  // namespace common
