// Pieces of a test that run in another process: to end one at a chosen moment (SIGKILL on
// POSIX, TerminateProcess on Windows), or to run several at the same time as other programs
// would. A piece is a `ChildPart`: a function of its own, registered under a name, that gets
// the values the test gave it and a channel of text lines to the test, and returns text that
// the test collects when the child ends.
//
// On POSIX a child is a fork of the test; on Windows, which has no fork(), it is the test
// program started again for the part (child_process_win.cpp). So a part shares nothing with
// the test but its values and its channel, which is why it is a plain function.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace kirlo::testing {

using ChildValues = std::map<std::string, std::string>;

// A path as a child's value (UTF-8), and back.
inline std::string PathValue(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
inline std::filesystem::path PathOf(const std::string& value) {
    return std::filesystem::path(std::u8string(value.begin(), value.end()));
}

// Both ends of a child's talk with the test: lines of text each way.
class Channel {
public:
    Channel(std::intptr_t in, std::intptr_t out) : in_(in), out_(out) {}
    void Send(std::string_view line) const;
    // The next line, without its end; empty when the other side has gone.
    std::string Receive() const;

private:
    std::intptr_t in_;
    std::intptr_t out_;
};

// A piece of a test to run in a child, made once at namespace scope. `name` is unique in the
// test program.
class ChildPart {
public:
    using Body = std::string (*)(const Channel& talk, const ChildValues& values);
    ChildPart(const char* name, Body body) : name_(name), body_(body) { Parts()[name] = this; }
    const char* Name() const { return name_; }
    Body Run() const { return body_; }

    // The part registered as `name`, or null.
    static const ChildPart* Named(const std::string& name) {
        const auto it = Parts().find(name);
        return it == Parts().end() ? nullptr : it->second;
    }

private:
    static std::map<std::string, const ChildPart*>& Parts() {
        static std::map<std::string, const ChildPart*> parts;
        return parts;
    }
    const char* name_;
    Body body_;
};

struct ChildResult {
    bool exited = false;  // ended by itself rather than by Kill() or a signal
    int code = -1;        // exit code when it exited
    std::string output;   // what the part returned (or the piece, for RunInChild)
};

// A child process running `part` while the test goes on (and other children run beside it).
// What the part returns follows its last line to the test; Finish() collects it. A child
// still running when the object goes is killed.
class Child {
public:
    Child(const ChildPart& part, const ChildValues& values);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return started_; }
    Channel Talk() const { return Channel(fromChild_, toChild_); }

    // Waits for the child's end; the text is what follows the lines it sent and were read.
    ChildResult Finish();
    // Ends the child at once, wherever it is.
    void Kill();

private:
    bool started_ = false;
    bool ended_ = false;
    std::intptr_t process_ = -1;
    std::intptr_t fromChild_ = -1;
    std::intptr_t toChild_ = -1;
};

// Starting a child is a new process on Windows, far slower than a fork: tests that start many
// children start fewer there.
#ifdef _WIN32
inline constexpr bool kChildrenStartSlowly = true;
#else
inline constexpr bool kChildrenStartSlowly = false;
#endif

// Under AddressSanitizer every save takes several times as long; tests that repeat saves in
// children repeat them this many times fewer there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kSanitizerSlowdown = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr int kSanitizerSlowdown = 4;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif

}  // namespace kirlo::testing
