#pragma once

// The real main scene with the partners, skills, the elf and its box at hand.

#include <filesystem>
#include <string>

#include "battle/battle_scene.h"
#include "companions/fly_angle.h"
#include "companions/friend.h"
#include "companions/records.h"
#include "companions/reward_box.h"
#include "companions/skill_control.h"
#include "core/attribute.h"
#include "core/keys.h"
#include "game/reward_hooks.h"
#include "game/signals.h"
#include "game/switches.h"
#include "game/wallet.h"

class CompanionsScene : public BattleScene {
  protected:
    void TearDown() override {
        game::Switches::Reset();
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    // A driver whose store lives on disk, so a second driver on the same folder is a restart.
    void MakeDriverOnDisk() {
        if (dir.empty()) {
            dir = std::filesystem::temp_directory_path() /
                  ("quillast-companions-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
            std::filesystem::remove_all(dir);
        }
        platform::HeadlessDriver::Options o;
        o.dataDir = dir;
        o.registerTypes = [](platform::Registry& r) { app::RegisterAll(r); };
        driver = std::make_unique<platform::HeadlessDriver>(std::move(o));
    }

    // Quits and starts again on the same store, with a fresh process's switches and stat sheet.
    void Restart() {
        driver.reset();
        game::Switches::Reset();
        Attribute::ResetToStartValues();
        MakeDriverOnDisk();
        Load();
        gm->fruitHp = 1e300;
    }

    static std::string RowPath(int i) { return "Canvas/partnerPanel/list/content/row" + std::to_string(i); }
    static std::string SkillRowPath(int i) { return "Canvas/skillPanel/list/content/row" + std::to_string(i); }
    static std::string SkillButtonPath(int i) { return "Canvas/skillBar/skill" + std::to_string(i); }

    Friend& Partner(int i) { return *driver->Get("Companions/friend" + std::to_string(i)).GetBehaviour<Friend>(); }
    SkillControl& Skill(int i) {
        return *driver->Get("Companions/skills/skill" + std::to_string(i)).GetBehaviour<SkillControl>();
    }
    FlyAngle& Elf() { return *driver->Get("Companions/flyAngle").GetBehaviour<FlyAngle>(); }
    // Found by kind: its path changes while the elf carries it.
    RewardBox& Box() { return *driver->engine().scenes().FindBehaviour<RewardBox>(); }

    double Juice() { return game::Wallet::Balance(game::Currency::Juice); }
    void SetJuice(double v) { game::Wallet::Set(game::Currency::Juice, v); }

    void OpenPanel(const char* tab) {
        ASSERT_TRUE(driver->PressButton(std::string("Canvas/tabBar/") + tab));
        driver->RunSeconds(0.5);  // the panel slides up
    }

    // Active floating damage numbers (the battle's texts, made as clones of their templates).
    int DamageTextsShown() {
        int n = 0;
        driver->engine().scenes().ForEachNode([&](platform::Node& node) {
            if (node.name().rfind("damageTextFather", 0) == 0 && node.name().find("(Clone)") != std::string::npos &&
                node.activeInHierarchy())
                ++n;
        });
        return n;
    }
    int BulletsInFlight() {
        int n = 0;
        driver->engine().scenes().ForEachNode([&](platform::Node& node) {
            if (node.name() == "bullet(Clone)" && node.activeInHierarchy()) ++n;
        });
        return n;
    }

    // A saved skill record of the table's row with a level and, if given, another duration.
    static std::string SkillRecord(int id, const char* name, int basicValue, float ration, float duration,
                                   float coolDown, float unlockCost = 1000) {
        SkillInfor r;
        r.isUnlock = true;
        r.lvNum = 1;
        r.id = id;
        r.name = name;
        r.description = "{0}";
        r.basicValue = basicValue;
        r.effectRation = ration;
        r.unlockCost = unlockCost;
        r.upLevelRotation = 1.5f;
        r.duration = duration;
        r.coolDownTime = coolDown;
        return r.ToJson();
    }

    std::filesystem::path dir;
};
