#include "companions/skill_control.h"

// Not built yet: buying, firing and cooling down the skills.
