#pragma once

// Real processes for the tests that need them: quillast-server itself, and PostgreSQL and Redis,
// each started in a temporary folder on a free loopback port and stopped (their folders removed)
// at the end. PostgreSQL will not run as root, so as root it runs as the unprivileged "nobody".
#include <fcntl.h>
#include <glob.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace processes {

using namespace std::chrono_literals;

inline std::uint16_t FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A program on PATH, else in one of the folders matched by the patterns (Debian keeps the
// PostgreSQL server programs in /usr/lib/postgresql/VERSION/bin).
inline std::optional<std::string> FindProgram(const std::string& name, const std::vector<std::string>& patterns = {}) {
    if (const char* path = std::getenv("PATH")) {
        std::string p = path;
        std::size_t start = 0;
        while (start <= p.size()) {
            auto end = p.find(':', start);
            auto dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
            auto candidate = std::filesystem::path(dir) / name;
            if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    for (auto& pattern : patterns) {
        glob_t g{};
        if (::glob((pattern + "/" + name).c_str(), 0, nullptr, &g) == 0 && g.gl_pathc > 0) {
            std::string found = g.gl_pathv[g.gl_pathc - 1];
            ::globfree(&g);
            return found;
        }
        ::globfree(&g);
    }
    return std::nullopt;
}

// In a forked child: becomes the program, or exits 127.
[[noreturn]] inline void Exec(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

// A child in its own process group; its output goes to `log` (or a pipe the caller reads).
class Child {
  public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { Kill(SIGKILL); }

    bool Start(const std::vector<std::string>& argv, const std::string& log, bool pipeStdout = false) {
        int out[2] = {-1, -1};
        if (pipeStdout && ::pipe(out) != 0) return false;
        pid_ = ::fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            // Goes with us, however we end.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::setpgid(0, 0);
            int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            int devnull = ::open("/dev/null", O_RDONLY);
            ::dup2(devnull, 0);
            ::dup2(pipeStdout ? out[1] : fd, 1);
            ::dup2(fd, 2);
            Exec(argv);
        }
        ::setpgid(pid_, pid_);
        if (pipeStdout) {
            ::close(out[1]);
            stdout_ = out[0];
        }
        return true;
    }

    // The next line of its output within the time, or nothing.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                auto line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || stdout_ < 0) return std::nullopt;
            pollfd p{stdout_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char tmp[512];
            auto n = ::read(stdout_, tmp, sizeof tmp);
            if (n <= 0) return std::nullopt;
            buffer_.append(tmp, static_cast<std::size_t>(n));
        }
    }

    void Kill(int sig) {
        if (pid_ <= 0) return;
        ::kill(-pid_, sig);
        ::kill(pid_, sig);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        if (stdout_ >= 0) ::close(stdout_);
        stdout_ = -1;
    }
    bool Running() const { return pid_ > 0; }
    // Still running (not exited, say because its port was taken).
    bool Alive() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
        pid_ = -1;
        return false;
    }
    // Sends `sig` and waits for the exit; its exit status, or -1 when it had not exited within
    // the time (it is killed then) or ended by a signal.
    int StopWithin(int sig, std::chrono::milliseconds timeout) {
        if (pid_ <= 0) return -1;
        ::kill(pid_, sig);
        auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                Kill(SIGKILL);
                return -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        pid_ = -1;
        if (stdout_ >= 0) ::close(stdout_);
        stdout_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Sends a signal and does not wait (SIGSTOP, SIGCONT).
    void Signal(int sig) {
        if (pid_ > 0) ::kill(pid_, sig);
    }

  private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    std::string buffer_;
};

// Runs a command to its end; its exit status (-1 when it did not exit).
inline int RunAndWait(const std::vector<std::string>& argv, const std::string& log) {
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        Exec(argv);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TempFolder {
  public:
    explicit TempFolder(const std::string& name) {
        std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// PostgreSQL in a temporary cluster, trusting local connections.
class Postgres {
  public:
    // False with the reason when it cannot start (a missing program is the caller's skip).
    bool Start(std::string& why) {
        const std::vector<std::string> where = {"/usr/lib/postgresql/*/bin"};
        auto initdb = FindProgram("initdb", where);
        pgCtl_ = FindProgram("pg_ctl", where).value_or("");
        if (!initdb || pgCtl_.empty()) {
            why = "PostgreSQL (initdb, pg_ctl) is not installed";
            return false;
        }
        if (folder_.Path().empty()) {
            why = "no temporary folder";
            return false;
        }
        std::vector<std::string> as;
        if (::geteuid() == 0) {
            // The server refuses to run as root.
            passwd* nobody = ::getpwnam("nobody");
            auto runuser = FindProgram("runuser");
            if (!nobody || !runuser) {
                why = "running as root without a 'nobody' user or runuser";
                return false;
            }
            if (::chown(folder_.Path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
                why = "cannot hand the folder to nobody";
                return false;
            }
            as = {*runuser, "-u", "nobody", "--"};
        }
        as_ = as;
        port_ = FreePort();
        auto log = folder_.File("setup.log");
        auto cmd = as;
        for (auto a : {*initdb, std::string("-D"), folder_.File("data"), std::string("-A"), std::string("trust"),
                       std::string("-U"), std::string("quillast"), std::string("--no-sync")})
            cmd.push_back(a);
        if (RunAndWait(cmd, "/dev/null") != 0) {
            why = "initdb failed";
            return false;
        }
        // A free port may be taken by another test between the look and the start: a few tries,
        // each on a port of its own.
        bool started = false;
        for (int attempt = 0; attempt < 3 && !started; ++attempt) {
            if (attempt > 0) port_ = FreePort();
            started = Run("start");
        }
        if (!started) {
            why = "PostgreSQL did not start";
            return false;
        }
        // PostgreSQL runs on by itself once started; a guard waits for us to end, however we end,
        // and stops it then.
        std::string stop;
        for (auto& a : as) stop += a + " ";
        stop += pgCtl_ + " -D " + folder_.File("data") + " -m immediate -w stop >/dev/null 2>&1; rm -rf " +
                folder_.Path();
        int pipe[2];
        if (::pipe(pipe) != 0) {
            why = "pipe failed";
            return false;
        }
        guard_ = ::fork();
        if (guard_ == 0) {
            ::dup2(pipe[0], 0);
            ::close(pipe[1]);
            Exec({"/bin/sh", "-c", "read line; " + stop});
        }
        ::close(pipe[0]);
        // Not held by the programs started after, so it closes when we do.
        ::fcntl(pipe[1], F_SETFD, FD_CLOEXEC);
        guardPipe_ = pipe[1];
        return true;
    }
    ~Postgres() {
        if (guard_ <= 0) return;
        ::close(guardPipe_);
        ::waitpid(guard_, nullptr, 0);
    }
    std::string Url() const { return "postgresql://quillast@127.0.0.1:" + std::to_string(port_) + "/postgres"; }

    // Stops it as a crash would: no shutdown checkpoint, the next start recovers from its log.
    bool Crash() { return Run("stop", {"-m", "immediate"}); }
    // Starts it again on the same port.
    bool StartAgain() { return Run("start"); }

  private:
    // pg_ctl `what` on this cluster, waiting for it.
    bool Run(const std::string& what, const std::vector<std::string>& extra = {}) {
        auto cmd = as_;
        for (auto a : {pgCtl_, std::string("-D"), folder_.File("data"), std::string("-l"), folder_.File("server.log"),
                       std::string("-w"), std::string("-t"), std::string("60"), std::string("-o"),
                       "-p " + std::to_string(port_) + " -k " + folder_.Path() +
                           " -c listen_addresses=127.0.0.1 -c max_connections=200"})
            cmd.push_back(a);
        cmd.insert(cmd.end(), extra.begin(), extra.end());
        cmd.push_back(what);
        return RunAndWait(cmd, "/dev/null") == 0;
    }

    TempFolder folder_{"quillast-pg"};
    std::vector<std::string> as_;
    std::string pgCtl_;
    std::uint16_t port_ = 0;
    pid_t guard_ = -1;
    int guardPipe_ = -1;
};

// Redis without persistence, in a temporary folder.
class RedisServer {
  public:
    bool Start(std::string& why) {
        auto program = FindProgram("redis-server", {"/usr/bin", "/usr/local/bin"});
        if (!program) {
            why = "Redis (redis-server) is not installed";
            return false;
        }
        // As for PostgreSQL, a port taken between the look and the start gets another try.
        for (int attempt = 0; attempt < 3; ++attempt) {
            port_ = FreePort();
            if (Launch(*program, why)) return true;
            child_.Kill(SIGKILL);
        }
        return false;
    }
    // Killed and started again on the same port, empty.
    bool Restart(std::string& why) {
        child_.Kill(SIGKILL);
        auto program = FindProgram("redis-server", {"/usr/bin", "/usr/local/bin"});
        return program && Launch(*program, why);
    }
    // Stops answering until resumed.
    void Pause() { child_.Signal(SIGSTOP); }
    void Resume() { child_.Signal(SIGCONT); }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::uint16_t Port() const { return port_; }
    void Stop() { child_.Kill(SIGKILL); }

  private:
    bool Launch(const std::string& program, std::string& why) {
        if (!child_.Start({program, "--port", std::to_string(port_), "--bind", "127.0.0.1", "--save", "",
                           "--appendonly", "no", "--dir", folder_.Path(), "--daemonize", "no"},
                          folder_.File("redis.log"))) {
            why = "redis-server did not start";
            return false;
        }
        // Up once it takes connections (a loaded machine may take seconds).
        for (int i = 0; i < 500; ++i) {
            if (!child_.Alive()) break;  // another program holds the port: what answers there is not ours
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port_);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(fd);
            if (up && child_.Alive()) return true;
            std::this_thread::sleep_for(20ms);
        }
        why = "redis-server did not come up";
        return false;
    }
    TempFolder folder_{"quillast-redis"};
    Child child_;
    std::uint16_t port_ = 0;
};

// quillast-server on a free port with the given options; the port is read from what it prints.
class GameServerProcess {
  public:
    bool Start(const std::vector<std::string>& options, const std::string& log) {
        // QUILLAST_SERVER_PROGRAM runs another build (an older one, to compare in the same run).
        const char* program = std::getenv("QUILLAST_SERVER_PROGRAM");
        std::vector<std::string> argv = {program ? program : QUILLAST_SERVER_BIN, "--ports", "0", "--threads", "2"};
        argv.insert(argv.end(), options.begin(), options.end());
        if (!child_.Start(argv, log, /*pipeStdout=*/true)) return false;
        while (auto line = child_.ReadLine(20s)) {
            for (auto [what, port] :
                 {std::pair{"metrics on http://", &metricsPort_}, {"web on http://", &webPort_}})
                if (auto m = line->find(what); m != std::string::npos) {
                    auto colon = line->find(':', m + std::string_view(what).size());
                    *port = static_cast<std::uint16_t>(std::stoi(line->substr(colon + 1)));
                }
            auto at = line->find(" ports ");
            if (line->find("listening on") == std::string::npos || at == std::string::npos) continue;
            port_ = static_cast<std::uint16_t>(std::stoi(line->substr(at + 7)));
            return true;
        }
        return false;
    }
    void Kill(int sig) { child_.Kill(sig); }
    int StopWithin(int sig, std::chrono::milliseconds timeout) { return child_.StopWithin(sig, timeout); }
    std::uint16_t Port() const { return port_; }
    // Set when it was started with --metrics.
    std::uint16_t MetricsPort() const { return metricsPort_; }
    // Set when it was started with --web-port.
    std::uint16_t WebPort() const { return webPort_; }

  private:
    Child child_;
    std::uint16_t port_ = 0, metricsPort_ = 0, webPort_ = 0;
};

}  // namespace processes
