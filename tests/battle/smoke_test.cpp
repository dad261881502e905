/*
 * Checks the labels at first load, then runs one more second.
 */
#include "battle_scene.h"

TEST_F(BattleScene, LoadsAndShowsTheFirstFruit) {
    Load();
    EXPECT_EQ(Label("Canvas/namePlate/fruitName"), "Mango");
    EXPECT_EQ(Label("Canvas/topBar/juicePill/value"), "0");
    driver->RunSeconds(1);
}
