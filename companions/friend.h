#pragma once

#include <memory>
#include <vector>

#include "companions/records.h"
#include "platform/behaviour.h"
#include "platform/components.h"
#include "platform/routine.h"

namespace OrvaneData {
struct PartnerManager;
}

// One partner: bought and levelled with juice in its row of the partner panel, then standing by
// the fruit and hitting it at its own rhythm, near (a swing that hits after a delay) or far (a
// bullet that flies to the target).
class Friend : public platform::Behaviour {
  public:
    Friend();
    ~Friend() override;

    void Bind(platform::RefTable& t) override;
    void Start() override;
    void Update() override;

    // Button handlers of the row.
    void FriendUnlock();
    void FriendUp();
    // The rebirth reset: the partner is locked again.
    void ZhuanShengOPen();
    // (Re)shows the partner from its saved record.
    void FriendInforRead();

    // ---- set in the scene file ---------------------------------------------------------------
    int friendID = 0;
    platform::Node* bornPos = nullptr;
    platform::Animator* bornAnim = nullptr;
    float bornRise = 0;  // how far above bornPos the unlock effect plays
    bool isFarAttacker = false;
    platform::Node* fireObject = nullptr;  // the bullet template
    platform::Node* fireStarPos = nullptr;
    platform::Node* friendPanel = nullptr;  // the row of the partner panel

    // ---- run time ----------------------------------------------------------------------------
    bool isBorn = false;
    std::shared_ptr<const OrvaneData::PartnerManager> partnerManager;
    platform::Node* unlockButton = nullptr;
    float animatorTime = 1;
    float creatDamageTime = 0;
    platform::Skeleton* friendAnim = nullptr;
    platform::Animator* upLevelAnim = nullptr;
    platform::Image* unlockImage = nullptr;
    platform::Image* uplevelImage = nullptr;
    platform::Image* headImage = nullptr;
    platform::Node* upLevelButton = nullptr;
    platform::AudioSource* fireSound = nullptr;
    double unlocknum = 0;
    float fireTime = 0;
    double damageValue = 0;
    int upLevelNumControl = 1;
    float uplevelTestnum = 0;
    double fruitnum = 0;
    std::vector<platform::Text*> upFriendTextList;  // attackAddText, levelAddText, needGoldText
    std::vector<platform::Text*> friendInforText;   // name, level, damage, attackAdd, needGold
    platform::Text* unlockNeedText = nullptr;
    FriendInfor friendInfor;

    // The damage of one hit now: the level's damage times the partner multiplier, sometimes
    // critical. Never infinite.
    double HitDamage() const;
    // Seconds between attacks: the table's time shortened by the attack speed bonus, never zero.
    double AttackInterval() const;
    // Price of the level after lvNum, and the damage per hit at a level, of the saved record.
    double LevelPrice(int lvNum) const;
    double DamageAt(int lvNum) const;
    // The partners' summed damage per hit, made again from every unlocked partner.
    static double SumOfPartners();

  private:
    void Attack();
    void FireBullet();
    platform::Routine NearHit();
    void Preview();
    void FillLabels();
    void ShowPortrait();
    // friendDPS made again as a sum, and the damage label told.
    static void PartnersChanged();
    platform::Vec2 startPos_;
};

// A far partner's shot: flies to the target and hits it on arrival (or on touching a collider
// tagged "fruit" or "boss"), or is gone after a while when it never gets there.
class Bullet : public platform::Behaviour {
  public:
    void Bind(platform::RefTable& t) override;
    void Update() override;
    void OnTriggerEnter2D(platform::Collider2D& other) override;

    double damageValue = 0;  // set when fired, from the partner's level and factors
    float speed = 1;         // world units a second
    float lifeTime = 8;      // seconds before a bullet that never arrives is removed
    float hitRadius = 0.5f;  // how close to the target's centre it lands
    float age = 0;

  private:
    void Land();
    bool landed_ = false;
};
