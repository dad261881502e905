// The tutorial's lines name the first partner, the first mission's time and what the first
// smithy steps cost; the data tables must keep fitting them, or the lessons dead-end or lie.

#include <gtest/gtest.h>

#include "core/data_tables.h"
#include "village/smithy_control.h"

namespace {

TEST(TutorialDataFit, TheTablesFitWhatTheLessonsSayAndGrant) {
    using namespace OrvaneData;
    auto partners = LoadTable<PartnerManager>("Partner");
    auto tasks = LoadTable<TaskManager>("Task");
    auto smithy = LoadTable<SmithyManager>("Smithy");
    // "Steelman brought some ores back": the partner the lessons send is partner 0.
    EXPECT_EQ(partners->partnerArray.at(0).partnerName, "Steelman");
    // The lesson says the mission takes five minutes.
    EXPECT_EQ(tasks->taskArray.at(0).taskTime, 300);
    // The village lessons grant 15 gold for the smithy's first level (at most 10) ...
    EXPECT_LE(smithy->smithyArray.at(0).upgradeCost, 10);
    // ... and 6 ore which, with the first mission's ore, pays the first equipment step.
    EXPECT_LE(SmithyControl::NeedGold(smithy->smithyArray.at(0), 1), 6 + tasks->taskArray.at(0).taskRewardNum);
}

}  // namespace
