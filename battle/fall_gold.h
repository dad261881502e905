#pragma once

#include "platform/behaviour.h"
#include "platform/components.h"
#include "platform/routine.h"
#include "platform/vec2.h"

class GameManager;

// One juice coin: launched by a kill, bounces once on "ground", lands, and flies to the juice
// counter when tapped, after a touch of "ground2", or on its own two seconds after landing.
class FallGold : public platform::Behaviour {
  public:
    double value = 0;  // before the collection multiplier
    GameManager* gameManager = nullptr;
    platform::Node* goldImage = nullptr;  // the juice counter's icon
    platform::Body2D* gold_rigidbody = nullptr;
    // Between the first and second touch of "ground", or flying after "ground2": taps do nothing.
    bool isColl = false;
    bool isClickFly = false;  // a tap has sent it flying
    platform::AudioSource* clickMusic = nullptr;
    platform::Animator* clickEffect = nullptr;
    platform::Vec2 goldImageWorldPos;

    void Bind(platform::RefTable& t) override;
    void Awake() override;
    void OnTriggerEnter2D(platform::Collider2D& other) override;

    // A tap on the coin.
    void FlyToImage();
    // Starts the automatic collection of a landed coin.
    void FlyToImageWaitTwoSecond();
    // The floating text of the coin's value.
    void GoldImageUp();
    // A coin spilled by the fruit rises behind it, so the burst leaves the fruit's face in sight,
    // and comes to the front once it reaches the ground or flies to the counter.
    void RiseBehindFruit();
    void ComeToFront();
    static constexpr int kBehindFruit = -1;  // the fruits draw at 0, the backdrop below -1

  private:
    int ownOrder_ = 0;
    void StartFlyToImageIE();
    platform::Routine FlyToImageIE();
    platform::Routine FlyToImageWaitTwoSecondIE();
    platform::Routine FlyAndCredit();
    void PlayPickSound();
};
