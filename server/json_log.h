#pragma once

// Logs as lines of JSON, for a log collector: while one of these lives, every line the process
// writes to stdout or stderr (its own and any library's) goes out as one JSON object on the same
// stream, {"time": UTC with milliseconds, "level": "info" for stdout or "warning" for stderr,
// "msg": the line without the program's name}.
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

namespace server {

class JsonLines {
  public:
    JsonLines();
    // Writes out what is still in the pipes and puts the streams back.
    ~JsonLines();
    JsonLines(const JsonLines&) = delete;
    JsonLines& operator=(const JsonLines&) = delete;

  private:
    struct Stream {
        int fd = -1;     // 1 or 2
        int saved = -1;  // where the stream went before
        int pipe = -1;   // the read end
        std::thread reader;
    };
    Stream out_, err_;
};

// One line as the JSON object above (without the newline).
std::string JsonLogLine(std::string_view line, bool error, std::int64_t unixMs);

}  // namespace server
