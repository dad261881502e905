#pragma once

// The level purchase shared by partners and skills: a walk over the next level prices that a
// balance covers, for the price preview and for the purchase itself.

#include <functional>

namespace platform {
struct Image;
}

// What a number of levels from some level costs.
struct LevelWalk {
    int levels = 0;    // levels covered
    double total = 0;  // their summed price
};

// A price the game can pay: a positive, finite number (an overflowed or broken price never is).
bool PayablePrice(double price);

// Walks the prices price(level), price(level + 1), ... while the balance covers them, at most
// maxLevels of them (0 or less: no limit). Stops at the first price that is not payable.
LevelWalk WalkLevels(double balance, int level, int maxLevels, const std::function<double(int)>& price);

// One purchase press of up to n levels (n <= 0: as many as the balance covers): with n <= 0 a
// balance short of the next price greys the button once; with n >= 1 each of the n steps buys a
// level if it can, else greys the button (asking for the juice offer). Pays the sum in one
// transaction with save(levels bought), and returns the levels bought.
int BuyLevels(int level, int n, const std::function<double(int)>& price, platform::Image* button,
              const std::function<void(int)>& save);

// The juice balance for a purchase, or nothing when none is stored yet.
bool HasJuiceKey();
