#pragma once

// Rebirth: beyond hero level 500 the stages start again from the restart stage for a gold
// reward. The battle controller's rebirth operations, as a behaviour of their own on its node.

#include <vector>

#include "platform/behaviour.h"
#include "platform/components.h"
#include "platform/routine.h"

class Rebirth : public platform::Behaviour {
  public:
    void Bind(platform::RefTable& t) override;
    void Awake() override;
    void Start() override;

    // The rebirth check, with the hero's level each time it is read or raised.
    void ZhuanShengTest(int heroLevel);
    // The rebirth button: the panel with the reward and the restart stage.
    void ZhuanShengOpen();
    // The panel's confirm: every store change at once, then the battle starts again.
    void ZhuanShengButton();
    // The panel's close button.
    void ZhuanShengClose();
    // The animation of a confirmed rebirth (it changes nothing that is kept).
    platform::Routine ZhuangShengBegin();

    // The gold a rebirth at a stage pays with a gold multiplier: ceil(10 x 1.1^k x multiplier).
    static double GoldReward(int stage, double multiplier);
    // The juice a rebirth starts with at the restart stage, with the juice multiplier.
    static double StartingJuice(int restartStage, double multiplier);

    // Editor-set.
    platform::Node* zhuanShengPanel = nullptr;
    std::vector<platform::Text*> zhuanShengText;  // 0 the gold reward, 1 the restart stage
    platform::Animator* zhuanShengAnim = nullptr;
    std::vector<platform::Node*> skillMasks;  // the last one masks the rebirth button
    // The masks of the other buttons that open the rebirth (the skill list's row): shown and
    // hidden with the last of skillMasks.
    std::vector<platform::Node*> otherRebirthMasks;

    // Computed when the panel opens; the confirm pays exactly these.
    double reward = 0;
    int restartStage = 1;
    bool panelShown = false;

  private:
    int RestartStage() const;
    void MaskRebirthButtons(bool masked);
};
