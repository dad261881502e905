#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Diagnostic output: plain lines, no levels. Safe to call from any thread.
void Log(std::string_view line);

// Several parts streamed into one line: Log("handler onAdmobEvent---", name, "   ", msg).
template <typename A, typename B, typename... Rest>
void Log(const A& a, const B& b, const Rest&... rest) {
    std::ostringstream out;
    out << a << b;
    ((out << rest), ...);
    Log(std::string_view(out.str()));
}

using LogSink = std::function<void(std::string_view line)>;

// Extra destinations besides stderr. Returns an id for RemoveLogSink.
int AddLogSink(LogSink sink);
void RemoveLogSink(int id);

// Stderr is on by default; quiet test runs and headless benches can switch it off.
void SetLogToStderr(bool on);
bool LogToStderr();

// Appends every line to a file (the log in the data directory). Returns false when the file
// cannot be opened; an empty path closes the current file.
bool SetLogFile(const std::filesystem::path& file);

// Collects the lines logged while it lives; tests read them back.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines() const;
    // True when some captured line contains the text.
    bool Contains(std::string_view text) const;
    std::size_t Count() const;
    void Clear();

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    int sinkId_ = 0;
};

}  // namespace platform
