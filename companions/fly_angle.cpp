#include "companions/fly_angle.h"

// Not built yet: the elf's flight and its box drop.
void FlyAngle::BoxFree() {}
