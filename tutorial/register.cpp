#include "tutorial/register.h"


#include "platform/registry.h"

void RegisterTutorial(platform::Registry& r) {
    (void)r;  // the tutorial registers here
}
