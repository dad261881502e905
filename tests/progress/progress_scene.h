#pragma once

// The real main scene with the rebirth, tavern and smithy at hand, on a store that may live in a
// folder (a quit and a restart keep it).

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "battle/battle_scene.h"
#include "core/keys.h"
#include "game/signals.h"
#include "game/wallet.h"
#include "online/server_host.h"
#include "platform/registry.h"
#include "village/bar_control.h"
#include "village/rebirth.h"
#include "village/smithy_control.h"

class ProgressScene : public BattleScene {
  protected:
    void SetUp() override {
        BattleScene::SetUp();
        // The rebirth asks the server connection to start again: at a port nobody listens on.
        savedPorts_ = ServerHost::ports;
        ServerHost::ports = {UnusedPort()};
        dir = std::filesystem::temp_directory_path() /
              ("quillast-progress-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
    }
    void TearDown() override {
        driver.reset();
        std::filesystem::remove_all(dir);
        ServerHost::ports = savedPorts_;
    }

    // A local port that was free a moment ago.
    static int UnusedPort() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        int port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        ::close(fd);
        return port;
    }

    // A driver on the folder's store; the reward dispatch is a stand-in that notes the ids asked.
    void MakeOnDisk(const char* at = "2026-01-05 09:00:00") {
        platform::HeadlessDriver::Options o;
        o.dataDir = dir;
        o.startTime = at;
        o.registerTypes = [this](platform::Registry& r) {
            app::RegisterAll(r);
            r.Handler("ADAndMoney.BuyRequest", [this](const platform::HandlerCall& c) {
                askedRewards.push_back(c.source ? c.source->name() : std::string());
            });
        };
        driver = std::make_unique<platform::HeadlessDriver>(std::move(o));
    }
    void Restart(const char* at = "2026-01-05 09:00:00") {
        driver.reset();
        Attribute::ResetToStartValues();
        MakeOnDisk(at);
        LoadAll();
    }
    void LoadAll() {
        Load();
        rebirth = driver->engine().scenes().FindBehaviour<Rebirth>();
        bar = driver->engine().scenes().FindBehaviour<BarControl>();
        smithy = driver->engine().scenes().FindBehaviour<SmithyControl>();
        ASSERT_NE(rebirth, nullptr);
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(smithy, nullptr);
    }
    void Press(const std::string& path) { ASSERT_TRUE(driver->PressButton(path)) << path; }
    bool Shown(const std::string& path) { return driver->IsActive(path); }

    // An unlocked partner's record, as the partners' controller writes it.
    void UnlockPartner(const std::string& name, bool inMission = false) {
        prefs().SetString(keys::PartnerKey(name),
                          std::string(R"({"isBorn":true,"friendName":")") + name +
                              R"(","friendIconStr":"","lvNum":0,"attackNum":5.0,"attackUpRate":1.1,)"
                              R"("unlockCost":200.0,"upLevelCostRate":1.15,"inMisson":)" +
                              (inMission ? "true" : "false") + "}");
    }
    static void HeroRecord(platform::Prefs& p, int level) {
        p.SetString(keys::kHeroInfor, R"({"lvNum":)" + std::to_string(level) +
                                          R"(,"damageNum":100.0,"nextAddNum":1.0,"needGold":1000.0})");
    }

    std::filesystem::path dir;
    std::vector<int> savedPorts_;
    std::vector<std::string> askedRewards;
    Rebirth* rebirth = nullptr;
    BarControl* bar = nullptr;
    SmithyControl* smithy = nullptr;
};
