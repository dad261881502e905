#pragma once

#include <vector>

#include "game/tappable.h"
#include "platform/behaviour.h"
#include "platform/components.h"
#include "platform/routine.h"

// The flying elf that crosses the battle once a minute carrying the reward box: from its begin
// point it circles the waypoints twice, then leaves towards its end point. With a gate it comes in
// and goes out through it, and leaves round the loop to the first waypoint, so the way in and out
// is the same short clear lane.
class FlyAngle : public platform::Behaviour, public game::Tappable {
  public:
    void Bind(platform::RefTable& t) override;
    void Start() override;
    void Update() override;
    // Hidden while a flight ran (the tutorial hides the elf), its flight routine ended with it:
    // shown again, the elf waits for its next flight with the box back in its place.
    void OnEnable() override;

    // Sets the flight timer (the tutorial's 301 starts a flight at the next frame).
    void SetWaitTime(int seconds) { waitTime = static_cast<float>(seconds); }

    // Drops the box (once a flight, only while the elf is flying on the screen).
    void BoxFree();
    // A tap on the elf drops its box.
    void Tapped() override { BoxFree(); }

    // ---- set in the scene file ---------------------------------------------------------------
    platform::Node* rewardBox = nullptr;
    platform::Node* beginPos = nullptr;
    std::vector<platform::Node*> runPos;
    platform::Node* endPos = nullptr;
    platform::Node* gatePos = nullptr;  // optional
    platform::AudioSource* music = nullptr;

    // ---- run time ----------------------------------------------------------------------------
    float waitTime = 0;  // the tutorial sets 301 to start a flight at once
    bool canCountTime = true;
    bool isFreeBox = false;
    bool keepFly = true;
    bool isFlying = false;  // between the start of a flight and its arrival at endPos

  private:
    void StartFlight();
    platform::Routine Flight();
    platform::Routine PlayLater(float seconds);
    platform::Routine StopCirclingLater(float seconds);
    bool OnScreen() const;
    platform::Routine FlyTo(platform::Vec2 to, float near);
};
