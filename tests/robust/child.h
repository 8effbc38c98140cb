// Running a piece of a test in a child process: to kill it at a chosen moment, to run several
// at the same time, or to run it as an unprivileged user so that the file system's
// permissions apply even when the tests run as root. The child hands its findings back as
// text through a pipe.
#pragma once

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kirlo::testing {

// The user and group that a root test drops to (nobody / nogroup on Debian).
inline constexpr uid_t kUnprivilegedId = 65534;

// The child's exit code when it could not give up root.
inline constexpr int kCannotDrop = 77;

// Gives up root for good, as `setpriv --reuid=65534 --regid=65534 --clear-groups` would.
inline bool DropRoot() {
    if (::geteuid() != 0) return true;
    return ::setgroups(0, nullptr) == 0 && ::setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) == 0 &&
           ::setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) == 0 && ::geteuid() != 0;
}

struct ChildResult {
    bool exited = false;  // ended by _exit rather than by a signal
    int code = -1;        // exit code when it exited
    std::string output;   // what `body` returned
};

// Runs `body` in a forked child (as the unprivileged user when `unprivileged` and the test
// runs as root) and returns what it returned. The child never returns into the test runner.
inline ChildResult RunInChild(const std::function<std::string()>& body, bool unprivileged) {
    int fds[2];
    ChildResult result;
    if (::pipe(fds) != 0) return result;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    if (pid == 0) {
        ::close(fds[0]);
        if (unprivileged && !DropRoot()) ::_exit(kCannotDrop);
        const std::string text = body();
        const char* p = text.data();
        std::size_t left = text.size();
        while (left > 0) {
            const ssize_t n = ::write(fds[1], p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ::_exit(2);
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exited = WIFEXITED(status);
    result.code = result.exited ? WEXITSTATUS(status) : -1;
    return result;
}

// Both ends of a child's talk with the test: lines of text each way.
class Channel {
public:
    Channel(int in, int out) : in_(in), out_(out) {}
    void Send(std::string_view line) const {
        std::string text(line);
        text += '\n';
        WriteAll(out_, text);
    }
    // The next line, without its end; empty when the other side has gone.
    std::string Receive() const {
        std::string line;
        char c;
        for (;;) {
            const ssize_t n = ::read(in_, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || c == '\n') return line;
            line += c;
        }
    }
    static bool WriteAll(int fd, std::string_view text) {
        while (!text.empty()) {
            const ssize_t n = ::write(fd, text.data(), text.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            text.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

private:
    int in_;
    int out_;
};

// A child process that runs `body` while the test goes on (and other children run beside
// it). What `body` returns follows its last line to the test; Finish() collects it. A child
// still running when the object goes is killed.
class Child {
public:
    explicit Child(const std::function<std::string(const Channel&)>& body) {
        int up[2], down[2];
        if (::pipe(up) != 0) return;
        if (::pipe(down) != 0) {
            ::close(up[0]);
            ::close(up[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(up[0]);
            ::close(down[1]);
            const Channel channel(down[0], up[1]);
            const std::string text = body(channel);
            ::_exit(Channel::WriteAll(up[1], text) ? 0 : 2);
        }
        ::close(up[1]);
        ::close(down[0]);
        fromChild_ = up[0];
        toChild_ = down[1];
    }
    ~Child() {
        if (pid_ > 0 && !reaped_) Kill();
        if (fromChild_ >= 0) ::close(fromChild_);
        if (toChild_ >= 0) ::close(toChild_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    Channel Talk() const { return Channel(fromChild_, toChild_); }

    // Waits for the child's end; the text is what follows the lines it sent and were read.
    ChildResult Finish() {
        ChildResult result;
        if (!Started() || reaped_) return result;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fromChild_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            result.output.append(buffer, static_cast<std::size_t>(n));
        }
        const int status = Reap();
        result.exited = WIFEXITED(status);
        result.code = result.exited ? WEXITSTATUS(status) : -1;
        return result;
    }

    // Ends the child at once, wherever it is.
    void Kill() {
        if (pid_ <= 0 || reaped_) return;
        ::kill(pid_, SIGKILL);
        Reap();
    }

private:
    int Reap() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        return status;
    }
    pid_t pid_ = -1;
    bool reaped_ = false;
    int fromChild_ = -1;
    int toChild_ = -1;
};

}  // namespace kirlo::testing
