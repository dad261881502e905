#include "platform/notice.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/log.h"

namespace platform {

namespace {

struct NoticeQueue {
    std::mutex mutex;
    std::vector<std::string> waiting;
};

NoticeQueue& Queue() {
    static NoticeQueue q;
    return q;
}

}  // namespace

void PostNotice(std::string text) {
    // On the terminal even when log lines are not echoed there (headless runs keep them quiet).
    if (!LogToStderr()) std::fprintf(stderr, "%s\n", text.c_str());
    Log(text);
    NoticeQueue& q = Queue();
    std::lock_guard lock(q.mutex);
    q.waiting.push_back(std::move(text));
}

std::vector<std::string> TakeNotices() {
    NoticeQueue& q = Queue();
    std::lock_guard lock(q.mutex);
    return std::exchange(q.waiting, {});
}

bool HasNotices() {
    NoticeQueue& q = Queue();
    std::lock_guard lock(q.mutex);
    return !q.waiting.empty();
}

}  // namespace platform
