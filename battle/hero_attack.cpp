/*
 * Plays one hero attack per AttackControl call: the next sound, the next of six attack numbers and
 * a faster animator, with AttackCancel dropping the "attack" flag 0.2 s later. Update measures the
 * time since the last attack and sets speed back to 1 after 0.3 s, so only quick attacks build up.
 */
#include "battle/hero_attack.h"

#include <algorithm>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/time.h"
#include "game/switches.h"

void HeroAttack::Bind(platform::RefTable& t) {
    t.Ref("heroanimator", heroanimator, "./");
    if (const auto* clips = t.RawField("clickMusic"); clips && clips->is_array()) {
        clickMusic.clear();
        for (const auto& c : *clips)
            if (c.is_string()) clickMusic.push_back(c.get<std::string>());
    }
}

void HeroAttack::Start() {
    if (heroanimator) heroanimator->speed = 10;
}

void HeroAttack::Update() {
    animatorTime += platform::Time::deltaTime();
    if (animatorTime > 0.3f) speed = 1;
}

void HeroAttack::AttackControl() {
    if (!clickMusic.empty()) {
        clickMusicNum += 1;
        if (clickMusicNum == static_cast<int>(clickMusic.size())) clickMusicNum = 0;
        if (game::Switches::soundEffctPlay)
            platform::Engine::Current().audio().PlayClipAtPoint(
                clickMusic[static_cast<std::size_t>(clickMusicNum)], node().position(), 1.0f);
    }
    // An earlier attack's pending cancel would clear the flag in the middle of this one.
    StopRoutine("AttackCancel");
    attackNum = attackNum == 6 ? 1 : attackNum + 1;
    if (heroanimator) {
        heroanimator->SetBool("attack", true);
        heroanimator->SetInteger("attackNum", attackNum);
        heroanimator->SetTrigger("success");
    }
    animatorTime = 0;
    // After a pause, attacks play at 1.2, 1.4, 1.6 and so on, up to 5.
    speed += 0.2f;
    if (heroanimator) heroanimator->speed = std::clamp(speed, 0.0f, 5.0f);
    StartRoutine("AttackCancel", AttackCancel());
}

platform::Routine HeroAttack::AttackCancel() {
    co_await platform::Wait(0.2);
    if (heroanimator) heroanimator->SetBool("attack", false);
}
