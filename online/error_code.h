#pragma once

// The values of a reply's "code".
struct ErrorCode {
    static constexpr int OK = 200;
    static constexpr int FAIL = 500;
};
