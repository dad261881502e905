#pragma once

// The seven-day sign-in calendar: once the tutorial has reached its sign-in lesson, the panel
// opens on the first start of each new calendar day until all seven days are claimed. The battle
// controller's sign-in operations, kept in a behaviour of their own on the GameManager node.

#include <array>
#include <string>
#include <vector>

#include "platform/behaviour.h"
#include "platform/components.h"
#include "platform/routine.h"

class DailySignIn : public platform::Behaviour {
  public:
    void Bind(platform::RefTable& t) override;
    void Start() override;

    static constexpr int kDays = 7;
    static constexpr int kBuffMinutes = 1440;
    static constexpr double kDayOneJuice = 180000;
    static constexpr float kDaySevenKillChance = 0.001f;

    // ---- references set in the scene file --------------------------------------------------
    platform::Node* qianDaoSys = nullptr;           // the sign-in panel
    std::vector<platform::Image*> qianDaoButtons;   // the day tiles, index 0 = day 1
    std::vector<platform::Node*> qianDaoMask;       // each tile's "claimed" overlay
    platform::Animator* claimFx = nullptr;          // flashes at a claim (optional)

    // Set once a claim has been made since the scene started: one claim per start of the game.
    bool isQIanDao = false;

    // ---- handlers ----------------------------------------------------------------------------
    // The sign-in check: offers today's tile and restores the running buffs. It may run again in
    // the same start (the tutorial's sign-in lesson): a buff already running is left as it is.
    void QianDaoRead();
    void QianDaoComfirm();
    // Hides the panel without a claim (today's offer is then lost).
    void Close();

    // Whether the buff of tile 1..5 is counting down.
    bool BuffCounting(int tile) const;

  private:
    platform::Routine QianDaoCancel();
    platform::Routine QianDaoTimeDown(int qiandaonum);
    void StartBuff(int tile);
    static void ApplyBuff(int tile, bool on);
    void MarkTile(int i, bool withMask);
    std::array<bool, 6> counting_{};  // by tile index 1..5
};
