#include "companions/reward_box.h"

// Not built yet: opening the box and its rewards.
void RewardBox::GiftGet() {}
