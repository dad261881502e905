#include "companions/fly_angle.h"

#include <cmath>

#include "companions/reward_box.h"
#include "game/switches.h"
#include "platform/time.h"

namespace {

// Half the camera's view, in world units: the elf drops its box only inside it.
constexpr float kHalfWidth = 3.6f;
constexpr float kHalfHeight = 6.4f;
constexpr float kFlightEvery = 60;
constexpr float kCircleSpeed = 0.5f;  // units a second between the waypoints
constexpr float kWaypointNear = 0.5f;
constexpr float kGateSpeed = 2.0f;  // units a second through the gate
constexpr float kOnTheSpot = 0.05f;
constexpr float kEndNear = 2;

// Lands exactly on the target once it is within reach, so it can't overshoot. From (0, 0) to (3,
// 4) with most = 1 it returns (0.6, 0.8).
platform::Vec2 MoveTowards(platform::Vec2 from, platform::Vec2 to, float most) {
    platform::Vec2 d = to - from;
    float len = d.Length();
    return len <= most || len == 0 ? to : from + d * (most / len);
}

}  // namespace

void FlyAngle::Bind(platform::RefTable& t) {
    t.Ref("rewardBox", rewardBox);
    t.Ref("beginPos", beginPos);
    t.Refs("runPos", runPos);
    t.Ref("endPos", endPos);
    t.Optional("gatePos", gatePos);
    t.Optional("music", music);
}

void FlyAngle::Start() {
    node().SetPosition(beginPos->position());
}

void FlyAngle::OnEnable() {
    // isFlying still set here means a flight was cut short: the elf goes back to the start and the
    // wait begins anew. Only a box still attached to the elf is parked.
    if (!isFlying) return;
    isFlying = false;
    keepFly = true;
    canCountTime = true;
    waitTime = 0;
    node().SetPosition(beginPos->position());
    if (auto* box = rewardBox->GetBehaviour<RewardBox>(); box && rewardBox->parent() == &node()) box->Park();
}

void FlyAngle::Update() {
    if (!canCountTime) return;
    waitTime += platform::Time::deltaTime();
    if (waitTime > kFlightEvery) {
        waitTime = 0;
        // Counting stops until Flight ends, so the 60 seconds run between flights.
        canCountTime = false;
        StartFlight();
    }
}

void FlyAngle::StartFlight() {
    isFreeBox = false;
    keepFly = true;
    isFlying = true;
    node().SetPosition(beginPos->position());
    StopRoutine("Flight");
    StartRoutine("Flight", Flight());
}

platform::Routine FlyAngle::Flight() {
    int laps = 0;
    std::size_t k = 0;
    keepFly = true;
    // A box still lying open from the last flight stays where it is; this flight carries none.
    auto* box = rewardBox->GetBehaviour<RewardBox>();
    if (box && box->Ready()) {
        box->Attach(node());
    } else {
        isFreeBox = true;
    }
    StartRoutine("PlayLater", PlayLater(8));
    if (gatePos) co_await FlyTo(gatePos->position(), kOnTheSpot);
    while (keepFly && !runPos.empty()) {
        platform::Vec2 target = runPos[k]->position();
        float dist = (target - node().position()).Length();
        node().SetPosition(MoveTowards(node().position(), target, kCircleSpeed * platform::Time::deltaTime()));
        if (dist < kWaypointNear) {
            ++laps;
            k = (k + 1) % runPos.size();
            if (laps + 1 == 2 * static_cast<int>(runPos.size())) keepFly = false;
        }
        co_await platform::NextFrame();
    }
    if (gatePos) {
        // Round the loop to its first waypoint, then out through the gate.
        while (!runPos.empty() && k != 0) {
            co_await FlyTo(runPos[k]->position(), kWaypointNear);
            k = (k + 1) % runPos.size();
        }
        // Onto the first waypoint itself, so the lane down to the gate is the one it came up.
        if (!runPos.empty()) co_await FlyTo(runPos[0]->position(), kOnTheSpot);
        co_await FlyTo(gatePos->position(), kOnTheSpot);
    }
    const platform::Vec2 end = endPos->position();
    while ((end - node().position()).Length() > kEndNear) {
        float t = std::min(platform::Time::deltaTime(), 1.0f);
        node().SetPosition(node().position() + (end - node().position()) * t);
        co_await platform::NextFrame();
    }
    isFlying = false;
    // A box never dropped leaves with the elf and waits, parked, for the next flight.
    if (!isFreeBox && box) box->Park();
    canCountTime = true;
}

platform::Routine FlyAngle::FlyTo(platform::Vec2 to, float near) {
    while ((to - node().position()).Length() > near) {
        node().SetPosition(MoveTowards(node().position(), to, kGateSpeed * platform::Time::deltaTime()));
        co_await platform::NextFrame();
    }
}

platform::Routine FlyAngle::PlayLater(float seconds) {
    co_await platform::Wait(seconds);
    // The switch is read after the wait, so a change made meanwhile counts.
    if (music && game::Switches::soundEffctPlay) music->Play();
}

platform::Routine FlyAngle::StopCirclingLater(float seconds) {
    co_await platform::Wait(seconds);
    keepFly = false;
}

bool FlyAngle::OnScreen() const {
    platform::Vec2 p = node().position();
    return std::abs(p.x) < kHalfWidth && std::abs(p.y) < kHalfHeight;
}

void FlyAngle::BoxFree() {
    if (isFreeBox || !isFlying || !OnScreen()) return;
    auto* box = rewardBox->GetBehaviour<RewardBox>();
    if (!box) return;
    box->Drop();
    // Makes further calls do nothing and keeps Flight from parking the dropped box.
    isFreeBox = true;
    StartRoutine("StopCirclingLater", StopCirclingLater(2));
}
