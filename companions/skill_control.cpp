#include "companions/skill_control.h"

bool SkillControl::fruitIsFly = false;
