/*
 * Replaces stdout and stderr with pipes and rewrites what comes through as JSON lines. The
 * constructor points each stream at its own pipe and starts a ReadLines thread, which cuts the
 * bytes into lines, formats them with JsonLogLine and writes them to the saved original stream.
 * The destructor flushes, restores the streams and waits for the threads.
 */
#include "server/json_log.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

namespace server {

namespace {

// Repeats after short writes; on an error the rest of the line is dropped.
void WriteAll(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        auto n = ::write(fd, s.data() + done, s.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

std::int64_t NowUnixMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Runs until the pipe ends. A read may stop mid-line: after "ab\ncd", "ab" is written and "cd"
// waits in pending.
void ReadLines(int pipe, int to, bool error) {
    std::string pending;
    char buf[4096];
    while (true) {
        auto n = ::read(pipe, buf, sizeof buf);
        if (n <= 0) break;
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n', start)) {
            WriteAll(
                to,
                JsonLogLine(std::string_view(pending).substr(start, nl - start), error, NowUnixMs()) + "\n");
            start = nl + 1;
        }
        pending.erase(0, start);
    }
    // The last line may have ended without a newline.
    if (!pending.empty()) WriteAll(to, JsonLogLine(pending, error, NowUnixMs()) + "\n");
    ::close(pipe);
}

}  // namespace

std::string JsonLogLine(std::string_view line, bool error, std::int64_t unixMs) {
    constexpr std::string_view prefix = "quillast-server: ";
    if (line.substr(0, prefix.size()) == prefix) line.remove_prefix(prefix.size());
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    // For example, 1500 gives second 1 and 500 ms: 1970-01-01T00:00:01.500Z.
    std::time_t secs = static_cast<std::time_t>(unixMs / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char time[96];
    std::snprintf(time, sizeof time, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(unixMs % 1000));
    nlohmann::json j = {{"time", time}, {"level", error ? "warning" : "info"}, {"msg", std::string(line)}};
    // Bytes that are not valid UTF-8 are replaced; by default dump would throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

JsonLines::JsonLines() {
    for (Stream* s : {&out_, &err_}) {
        s->fd = s == &out_ ? 1 : 2;
        int p[2];
        // Without a pipe the stream stays as it was, and having no reader tells the destructor to
        // skip it.
        if (::pipe(p) != 0) continue;
        s->saved = ::dup(s->fd);
        ::dup2(p[1], s->fd);
        ::close(p[1]);
        s->pipe = p[0];
        // Writes to the saved descriptor: writing to s->fd would feed the pipe again.
        s->reader = std::thread(ReadLines, p[0], s->saved, s == &err_);
    }
}

JsonLines::~JsonLines() {
    // Buffered text must enter the pipes before the streams are put back.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    for (Stream* s : {&out_, &err_}) {
        if (!s->reader.joinable()) continue;
        // The stream's own end of the pipe closes here, so its reader sees the end.
        ::dup2(s->saved, s->fd);
        s->reader.join();
        ::close(s->saved);
    }
}

}  // namespace server
