#pragma once

#include <memory>
#include <vector>

#include "companions/records.h"
#include "game/switches.h"
#include "platform/behaviour.h"
#include "platform/components.h"
#include "platform/routine.h"

namespace OrvaneData {
struct SkillManager;
}

// One active skill: bought and levelled with juice, fired from its button, then cooling down.
// What it does is chosen by its id (0 big hit, 1 hero frenzy, 2 rapid hits, 3 fruit-fly coins,
// 4 partner frenzy).
class SkillControl : public platform::Behaviour {
  public:
    // The fruit-fly skill is active: every hero hit spills an extra juice coin (kept in the game
    // tier, which the battle reads).
    static inline bool& fruitIsFly = game::Switches::fruitIsFly;

    ~SkillControl() override;
    void Bind(platform::RefTable& t) override;
    void Start() override;
    void Update() override;

    // Button handlers.
    void SkillUnlock();
    void SkillUpLevelButton();
    void SkillClick();
    // Ends the running cooldown, and the one an active skill is heading for.
    void SkillAllCoolDown();

    // ---- set in the scene file ---------------------------------------------------------------
    platform::Node* skillButton = nullptr;
    platform::Node* unlockButton = nullptr;
    platform::Node* skillPanel = nullptr;
    int id = 0;
    bool isHaveAnim = false;
    platform::Animator* attackAnim = nullptr;
    platform::AudioSource* skillSound = nullptr;

    // ---- run time ----------------------------------------------------------------------------
    SkillInfor skillInfor;
    std::shared_ptr<const OrvaneData::SkillManager> skillManager;
    std::string skillName;
    platform::Text* timeText = nullptr;
    platform::Image* mask = nullptr;
    platform::Button* button = nullptr;
    platform::Image* unlockImage = nullptr;
    platform::Image* upLevelImage = nullptr;
    platform::Node* upLevelButton = nullptr;
    platform::Animator* upLevelAnim = nullptr;
    float coolTime = 0;
    int upLevelNumControl = 1;
    float uplevelTestnum = 0;
    double fruitnum = 0;
    std::vector<platform::Text*> upSkillTexts;    // "Level+", "Effect+", level price
    std::vector<platform::Text*> SkillInforTexts;  // name, level, description, the three, unlock price
    bool isActive = false;  // between the press and the start of the cooldown

    // The effect value at level n: basicValue x effectRation^n, finite and capped.
    double EffectAt(int n) const;
    double UnlockPrice() const;
    double LevelPrice(int n) const;
    // Seconds of the running cooldown as the countdown shows them ("{0:d2}：{1:d2}").
    static std::string CountdownText(float seconds);

  private:
    platform::Routine Active(int skillId, double factor);
    platform::Routine CoolDown(float seconds, bool applyFactor);
    void StartCoolDown(float seconds, bool applyFactor);
    void EndEffect();
    void Preview();
    void FillLabels();
    void SaveRecord();
    void SaveRemainder(float seconds);
    std::string CoolDownKey() const;
    bool skipCoolDown_ = false;  // the cooldown offer was taken while the skill was active
    double factor_ = 1;
};
