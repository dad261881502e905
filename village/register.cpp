#include "village/register.h"


#include "platform/registry.h"

void RegisterVillage(platform::Registry& r) {
    (void)r;  // the village, rebirth, sign-in, tavern and smithy register here
}
