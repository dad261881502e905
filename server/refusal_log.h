#pragma once

// Refused requests told on stderr without one line each: the first refusal of a kind from an
// address in an interval is written in full, the others are counted and told in one line when the
// interval ends. So a flood of refused requests writes a few lines, and the log still names who
// was refused, for what and how often.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace server {

class RefusalLog {
  public:
    using Sink = std::function<void(const std::string&)>;
    // Past this many addresses in one interval, the rest are told together.
    static constexpr std::size_t kAddressesPerInterval = 100;

    // Lines go to `sink`, or to stderr when it is empty.
    explicit RefusalLog(std::chrono::milliseconds interval = std::chrono::seconds(10), Sink sink = {});
    // Tells what is still counted.
    ~RefusalLog();
    RefusalLog(const RefusalLog&) = delete;
    RefusalLog& operator=(const RefusalLog&) = delete;

    // `what` is the kind as the summary counts it ("new records"); `line` is called for the
    // first of that kind from the address in this interval.
    void Note(const std::string& what, const std::string& address, const std::function<std::string()>& line);
    // Tells the counts now and starts a new interval.
    void Flush();

  private:
    void Write(const std::string& line);
    void Loop();

    std::chrono::milliseconds interval_;
    Sink sink_;
    std::mutex mutex_;
    // Refusals after the first, by kind and address.
    std::map<std::pair<std::string, std::string>, std::uint64_t> more_;
    // By kind, the refusals from addresses past the cap.
    std::map<std::string, std::uint64_t> others_;
    std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace server
