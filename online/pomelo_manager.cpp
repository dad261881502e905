#include "online/pomelo_manager.h"

PomeloManager& PomeloManager::Instance() {
    static PomeloManager instance;
    return instance;
}

void PomeloManager::Init() {}

void PomeloManager::Entry() {}
