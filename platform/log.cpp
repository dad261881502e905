/*
 * Sends each line to stderr, an optional file and the registered sinks, all held in one
 * process-wide state. A single mutex is kept until every destination has the line, so lines from
 * different threads do not interleave. LogCapture is a sink that stores lines for later reading.
 */
#include "platform/log.h"

#include <cstdio>
#include <fstream>
#include <utility>

namespace platform {

namespace {

struct LogState {
    std::mutex mutex;
    bool toStderr = true;
    int nextId = 1;
    std::vector<std::pair<int, LogSink>> sinks;
    std::ofstream file;
};

// Built on first use, so logging also works during static initialisation.
LogState& State() {
    static LogState state;
    return state;
}

}  // namespace

void Log(std::string_view line) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.toStderr) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }
    if (s.file.is_open()) {
        s.file << line << '\n';
        // Flushed per line so the file keeps its last lines if the process crashes.
        s.file.flush();
    }
    // The mutex is not recursive, so a sink must not log or add or remove sinks.
    for (auto& [id, sink] : s.sinks) sink(line);
}

int AddLogSink(LogSink sink) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    // Ids count up and are not reused, so an old id cannot remove a newer sink.
    int id = s.nextId++;
    s.sinks.emplace_back(id, std::move(sink));
    return id;
}

void RemoveLogSink(int id) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.sinks, [id](const auto& entry) { return entry.first == id; });
}

void SetLogToStderr(bool on) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.toStderr = on;
}

bool LogToStderr() {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    return s.toStderr;
}

bool SetLogFile(const std::filesystem::path& file) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    // The old file closes first; if the new one fails to open, no file is in use.
    if (s.file.is_open()) s.file.close();
    if (file.empty()) return true;
    s.file.clear();
    s.file.open(file, std::ios::app);
    return s.file.is_open();
}

// Sinks run under the log's lock, so the capture takes only its own lock inside the sink.
LogCapture::LogCapture() {
    sinkId_ = AddLogSink([this](std::string_view line) {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(line);
    });
}

// Removal waits for the log's lock, so no sink call can still be using this object once its
// members are destroyed.
LogCapture::~LogCapture() {
    RemoveLogSink(sinkId_);
}

// Returns a copy, since other threads may append as soon as the lock is released.
std::vector<std::string> LogCapture::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool LogCapture::Contains(std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const auto& line : lines_)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

std::size_t LogCapture::Count() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
}

void LogCapture::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace platform
