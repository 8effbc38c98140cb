// Children on POSIX: forks of the test, which run their part and end with _exit.
#include "tests/support/child_process.h"

#include <cerrno>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kirlo::testing {

namespace {

// A pipe may take only part of the text at once, so the loop goes on from the first byte not yet
// taken and repeats an interrupted call. Empty text counts as written.
bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int Reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

void Channel::Send(std::string_view line) const {
    std::string text(line);
    text += '\n';
    WriteAll(static_cast<int>(out_), text);
}

// Reads one byte at a time, so that nothing after the newline is taken from the next Receive. When
// the pipe ends, the line is what came until then, so an end with nothing before it looks like an
// empty line.
std::string Channel::Receive() const {
    std::string line;
    char c;
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(in_), &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') return line;
        line += c;
    }
}

Child::Child(const ChildPart& part, const ChildValues& values) {
    // The pipe `up` runs from the child to the test, `down` from the test to the child; [0] is the
    // end to read, [1] the end to write.
    int up[2], down[2];
    if (::pipe(up) != 0) return;
    if (::pipe(down) != 0) {
        ::close(up[0]);
        ::close(up[1]);
        return;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(up[0]);
        ::close(down[1]);
        // A part that throws ends its child, as on Windows, rather than going on as a second
        // test runner.
        std::string text;
        try {
            text = part.Run()(Channel(down[0], up[1]), values);
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(WriteAll(up[1], text) ? 0 : 2);
    }
    ::close(up[1]);
    ::close(down[0]);
    // Stored before the result of fork is checked, so that the destructor closes both ends even
    // when no child came of it.
    fromChild_ = up[0];
    toChild_ = down[1];
    if (pid < 0) return;
    process_ = pid;
    started_ = true;
}

Child::~Child() {
    Kill();
    if (fromChild_ >= 0) ::close(static_cast<int>(fromChild_));
    if (toChild_ >= 0) ::close(static_cast<int>(toChild_));
}

ChildResult Child::Finish() {
    ChildResult result;
    if (!started_ || ended_) return result;
    char buffer[4096];
    // The output is read to its end before the wait: a child with more text than the pipe holds
    // would block in its write and never exit.
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(fromChild_), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    const int status = Reap(static_cast<pid_t>(process_));
    ended_ = true;
    result.exited = WIFEXITED(status);
    result.code = result.exited ? WEXITSTATUS(status) : -1;
    return result;
}

void Child::Kill() {
    if (!started_ || ended_) return;
    ::kill(static_cast<pid_t>(process_), SIGKILL);
    Reap(static_cast<pid_t>(process_));
    ended_ = true;
}

}  // namespace kirlo::testing
