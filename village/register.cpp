#include "village/register.h"

#include "platform/registry.h"
#include "village/progress_common.h"

void RegisterVillage(platform::Registry& r) {
    RegisterProgress(r);
}
