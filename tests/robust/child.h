// Running a piece of a test in a forked child as an unprivileged user, so that the file
// system's permissions apply even when the tests run as root. The child hands its findings
// back as text through a pipe. (Pieces that run beside the test, or are killed at a chosen
// moment, are child parts: tests/support/child_process.h.)
#pragma once

#include <cerrno>
#include <functional>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/child_process.h"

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

}  // namespace kirlo::testing
