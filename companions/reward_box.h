#pragma once

#include <string>
#include <vector>

#include "game/tappable.h"
#include "platform/behaviour.h"
#include "platform/components.h"
#include "platform/routine.h"

class SkillControl;

// The box the elf drops: it opens four seconds after landing, or when tapped, and gives one of
// three rewards: a burst of juice coins, an offer of a large juice sum, or an offer that ends
// every skill's cooldown (the offers are granted after a rewarded video, ids 30 and 31).
class RewardBox : public platform::Behaviour, public game::Tappable {
  public:
    void Bind(platform::RefTable& t) override;
    void Start() override;
    void OnTriggerEnter2D(platform::Collider2D& other) override;

    // Opens the box.
    void GiftGet();
    // A tap on the box opens it.
    void Tapped() override { GiftGet(); }
    // The two offers' grants (after their videos).
    void AwarGoldGet();
    void SkillAllCoolDown();
    // Closes an offer panel without taking it.
    void OfferClose();

    // The box is carried again by the elf (a new flight).
    void Attach(platform::Node& elf);
    // Falls from where it is.
    void Drop();
    // Back to its resting place off the screen, closed, opaque and still.
    void Park();
    // Parked, closed and ready for the next flight.
    bool Ready() const { return !canFire && !isFire && !falling_; }

    // ---- set in the scene file ---------------------------------------------------------------
    std::vector<std::string> boxImages;  // closed, open
    platform::Node* moreGoldPanel = nullptr;
    platform::Text* moreGoldText = nullptr;
    platform::Node* skillCoolDownPanel = nullptr;
    std::vector<SkillControl*> skillControls;
    platform::AudioSource* openSound = nullptr;

    // ---- run time ----------------------------------------------------------------------------
    static constexpr platform::Vec2 fallGoldFireVect[4] = {{-2, 1}, {-1, 1}, {1, 2}, {2, 1}};
    static constexpr int fireForcePower[4] = {20, 30, 40, 60};
    bool canFire = false;
    bool isFire = false;
    platform::SpriteRenderer* boxSprites = nullptr;
    double awardgoldNum = 0;
    bool coolDownOffered = false;  // the cooldown offer is open and not yet granted

  private:
    void SpillCoins();
    platform::Routine OpenLater(float seconds);
    platform::Routine Fade();
    platform::Body2D* body_ = nullptr;
    platform::Node* home_ = nullptr;  // the parent it falls and rests under
    bool falling_ = false;
};
