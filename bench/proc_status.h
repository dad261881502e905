#pragma once

// A field of /proc/self/status in kilobytes (VmRSS:, RssAnon:, VmHWM: ...); 0 when absent.

#include <fstream>
#include <string>

inline long ProcStatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == field) {
            long kb = 0;
            in >> kb;
            return kb;
        }
        in.ignore(1 << 12, '\n');
    }
    return 0;
}
