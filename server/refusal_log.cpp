/*
 * Limits repeated refusals to a count per kind and address, kept under one mutex. Note writes the
 * first refusal at once and only counts the later ones, while a background thread calls Flush at
 * each interval to report and clear the counts. Lines are written after the mutex is released, so
 * a slow sink does not hold up other callers of Note.
 */
#include "server/refusal_log.h"

#include <cstdio>
#include <vector>

namespace server {

RefusalLog::RefusalLog(std::chrono::milliseconds interval, Sink sink)
    : interval_(interval), sink_(std::move(sink)) {
    thread_ = std::thread([this] { Loop(); });
}

// The thread is joined before the last Flush, which tells what was counted since the previous one.
RefusalLog::~RefusalLog() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    Flush();
}

void RefusalLog::Write(const std::string& line) {
    if (sink_) return sink_(line);
    std::fprintf(stderr, "quillast-server: %s\n", line.c_str());
}

void RefusalLog::Note(const std::string& what, const std::string& address,
                      const std::function<std::string()>& line) {
    {
        std::lock_guard lock(mutex_);
        auto key = std::make_pair(what, address);
        if (auto it = more_.find(key); it != more_.end()) {
            ++it->second;
            return;
        }
        if (more_.size() >= kAddressesPerInterval) {
            // Told as one count, not kept address by address.
            ++others_[what];
            return;
        }
        // Starts at 0 because this refusal gets its own line: five in one interval give that line
        // and later "4 more".
        more_.emplace(std::move(key), 0);
    }
    Write(line());
}

void RefusalLog::Flush() {
    std::vector<std::string> lines;
    {
        std::lock_guard lock(mutex_);
        auto now = std::chrono::steady_clock::now();
        char span[32];
        std::snprintf(span, sizeof span, "%.1f s", std::chrono::duration<double>(now - since_).count());
        for (auto& [key, more] : more_)
            if (more > 0)
                lines.push_back("refused " + std::to_string(more) + " more " + key.first + " from " +
                                key.second + " in the last " + span);
        for (auto& [what, n] : others_)
            lines.push_back("refused " + std::to_string(n) + " " + what +
                            " from further addresses in the last " + span);
        more_.clear();
        others_.clear();
        since_ = now;
    }
    for (auto& l : lines) Write(l);
}

// Flush takes mutex_ itself, so the lock must be released around it.
void RefusalLog::Loop() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, interval_, [&] { return stop_; })) {
        lock.unlock();
        Flush();
        lock.lock();
    }
}

}  // namespace server
