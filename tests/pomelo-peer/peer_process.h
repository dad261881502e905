#pragma once

// Starts the stock Pomelo peer (tests/pomelo-peer/app.js) in its own process group and stops the
// whole group again. Used by the peer test and by the server-load benchmark.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace peer {

inline std::filesystem::path PeerDir() {
    return std::filesystem::path(QUILLAST_ASSETS_DIR).parent_path() / "tests" / "pomelo-peer";
}

// Runs install.sh; on failure the reason, which the callers report when they skip.
inline std::optional<std::string> Install() {
    auto script = PeerDir() / "install.sh";
    std::string cmd = "bash '" + script.string() + "' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return "cannot run " + script.string();
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    int rc = ::pclose(p);
    if (rc != 0)
        return "the Pomelo peer could not be installed: " + (out.empty() ? std::string("no output") : out);
    return std::nullopt;
}

class PeerProcess {
  public:
    PeerProcess() = default;
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;
    ~PeerProcess() { Stop(); }

    // Starts node app.js and reads the client port it prints; false (with a reason) on failure.
    bool Start(std::string& reason, std::chrono::seconds timeout = std::chrono::seconds(20)) {
        logPath_ = (std::filesystem::temp_directory_path() /
                    ("quillast-peer-" + std::to_string(::getpid()) + ".log"))
                       .string();
        int out[2], in[2];
        if (::pipe(out) != 0 || ::pipe(in) != 0) {
            reason = "pipe failed";
            return false;
        }
        pid_ = ::fork();
        if (pid_ < 0) {
            reason = "fork failed";
            return false;
        }
        if (pid_ == 0) {
            ::setpgid(0, 0);
            ::dup2(in[0], 0);
            ::close(in[0]);
            ::close(in[1]);
            ::setenv("QUILLAST_PEER_PARENT_PIPE", "1", 1);
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            int err = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0) ::dup2(err, 2);
            auto app = (PeerDir() / "app.js").string();
            ::execlp("node", "node", app.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::setpgid(pid_, pid_);
        ::close(out[1]);
        ::close(in[0]);
        // Kept open while we live; the peer ends itself when it closes.
        lifeline_ = in[1];
        ::fcntl(lifeline_, F_SETFD, FD_CLOEXEC);
        fd_ = out[0];
        std::string text;
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) continue;
            char buf[256];
            auto n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<std::size_t>(n));
            auto at = text.find("PEER PORT ");
            auto eol = at == std::string::npos ? std::string::npos : text.find('\n', at);
            if (eol != std::string::npos) {
                port_ = static_cast<std::uint16_t>(std::atoi(text.c_str() + at + 10));
                return port_ != 0;
            }
        }
        reason = "the Pomelo peer did not start: " + text;
        Stop();
        return false;
    }

    std::uint16_t Port() const { return port_; }

    // The end of what the peer wrote to its error stream, for a failure message.
    std::string LogTail() const {
        std::string text;
        if (FILE* f = std::fopen(logPath_.c_str(), "r")) {
            char buf[4096];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
            std::fclose(f);
        }
        return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
    }

    void Stop() {
        if (pid_ > 0) {
            ::kill(-pid_, SIGTERM);
            bool reaped = false;
            for (int i = 0; i < 50 && !reaped; ++i) {
                reaped = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
                if (!reaped) ::usleep(20000);
            }
            // Whatever the master left behind goes with the group.
            ::kill(-pid_, SIGKILL);
            if (!reaped) ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        if (lifeline_ >= 0) {
            ::close(lifeline_);
            lifeline_ = -1;
        }
        if (!logPath_.empty()) {
            std::remove(logPath_.c_str());
            logPath_.clear();
        }
    }

  private:
    pid_t pid_ = -1;
    int fd_ = -1;
    int lifeline_ = -1;
    std::uint16_t port_ = 0;
    std::string logPath_;
};

}  // namespace peer
