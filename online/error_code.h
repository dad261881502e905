#pragma once

#include "wire/wire.h"

// The values of a reply's "code".
struct ErrorCode {
    static constexpr int OK = wire::kCodeOk;
    static constexpr int FAIL = wire::kCodeFail;
};
