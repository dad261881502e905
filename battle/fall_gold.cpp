/*
 * Carries a dropped coin to the juice counter and credits it there. Touches of "ground" give a
 * bounce and then a rest, after which a two-second wait leads to the flight; a tap or a touch of
 * "ground2" starts it at once. Both paths end in FlyAndCredit, and each stops the other's routine
 * by name first, so those strings must match the ones given to StartRoutine. The flags isColl and
 * isClickFly gate taps and are cleared before the credit, since Awake does not reset them for a
 * pooled coin.
 */
#include "battle/fall_gold.h"

#include "battle/game_manager.h"
#include "core/attribute.h"
#include "platform/layout.h"
#include "platform/time.h"
#include "game/switches.h"

void FallGold::Bind(platform::RefTable& t) {
    t.Ref("gameManager", gameManager);
    t.Ref("goldImage", goldImage);
    t.Optional("clickMusic", clickMusic);
    t.Optional("clickEffect", clickEffect);
}

void FallGold::Awake() {
    // First shown; a pooled coin keeps these from its first life.
    gold_rigidbody = node().Get<platform::Body2D>();
    isColl = false;
    if (goldImage) goldImageWorldPos = platform::RectCenterWorld(*goldImage);
    if (auto* sr = node().Get<platform::SpriteRenderer>()) ownOrder_ = sr->order;
}

void FallGold::RiseBehindFruit() {
    if (auto* sr = node().Get<platform::SpriteRenderer>()) sr->order = kBehindFruit;
}

void FallGold::ComeToFront() {
    if (auto* sr = node().Get<platform::SpriteRenderer>()) sr->order = ownOrder_;
}

void FallGold::OnTriggerEnter2D(platform::Collider2D& other) {
    if (!gold_rigidbody) return;
    if (other.tag == "ground" || other.tag == "ground2") ComeToFront();
    if (other.tag == "ground") {
        if (isColl) {
            // Second touch: it has landed, and rests without costing the physics step anything.
            gold_rigidbody->SetVelocity({0, 0});
            gold_rigidbody->SetGravityScale(0);
            gold_rigidbody->Rest();
            FlyToImageWaitTwoSecond();
            isColl = false;
        } else if (gold_rigidbody->gravityScale > 0) {
            // The kick makes the bounce, and isColl marks the next touch of "ground" as the
            // landing. A resting coin has gravity 0, so a later touch cannot bounce it again.
            gold_rigidbody->AddForce({0, 300});
            isColl = true;
        }
    } else if (other.tag == "ground2") {
        gold_rigidbody->SetVelocity({0, 0});
        gold_rigidbody->SetGravityScale(0);
        gold_rigidbody->Rest();  // carried to the counter by the flight, not by the physics
        StartFlyToImageIE();
        isColl = true;
    }
}

void FallGold::FlyToImage() {
    if (!isColl && !isClickFly) StartFlyToImageIE();
}

void FallGold::FlyToImageWaitTwoSecond() {
    StartRoutine("FlyToImageWaitTwoSecondIE", FlyToImageWaitTwoSecondIE());
}

void FallGold::StartFlyToImageIE() {
    // One flight at a time, so a coin is never credited twice.
    StopRoutine("FlyToImageIE");
    StartRoutine("FlyToImageIE", FlyToImageIE());
}

void FallGold::PlayPickSound() {
    if (game::Switches::soundEffctPlay && clickMusic) clickMusic->Play();
}

void FallGold::GoldImageUp() {
    // Passes the value without the attribute12 factor that FlyAndCredit applies to the credit.
    if (gameManager) gameManager->GoldTextUp(node().position(), value);
}

platform::Routine FallGold::FlyToImageIE() {
    ComeToFront();
    PlayPickSound();
    if (clickEffect) clickEffect->SetTrigger("pick");
    isClickFly = true;
    StopRoutine("FlyToImageWaitTwoSecondIE");
    GoldImageUp();
    co_await FlyAndCredit();
}

platform::Routine FallGold::FlyToImageWaitTwoSecondIE() {
    // The waits of 1.8 s and 0.2 s make up the two seconds; "pick" is triggered ahead of the sound
    // and the flight.
    co_await platform::Wait(1.8);
    if (clickEffect) clickEffect->SetTrigger("pick");
    co_await platform::Wait(0.2);
    PlayPickSound();
    StopRoutine("FlyToImageIE");
    if (isClickFly) co_return;
    GoldImageUp();
    co_await FlyAndCredit();
}

platform::Routine FallGold::FlyAndCredit() {
    while (true) {
        platform::Vec2 d = goldImageWorldPos - node().position();
        float len = d.Length();
        if (len <= 0.2f) break;
        float step = 20 * platform::Time::deltaTime();
        // Speed is 20 units a second whatever the frame rate. With a 0.05 s frame the step is 1:
        // from 3 away the coin covers a third of d, from 0.8 away it lands exactly on the target
        // instead of overshooting, and the next pass ends the loop.
        node().SetPosition(len <= step ? goldImageWorldPos : node().position() + d * (step / len));
        co_await platform::NextFrame();
    }
    isColl = false;
    isClickFly = false;
    // Crediting hides the coin, which ends this routine; nothing may follow it.
    if (gameManager) gameManager->GoldComeGet(node(), value * Attribute::attribute12);
}
