// Child processes for the Windows tests: the test program started again to run one test of
// its own (a "child test", which does nothing unless started so), with named values in its
// environment and named events to talk through. Windows has no fork(); this is how a test
// puts a piece of work into another process, which it can end with TerminateProcess.
#pragma once

#include <cstdlib>
#include <cwchar>
#include <map>
#include <string>

#include <windows.h>

namespace kirlo::testing {

inline constexpr const char* kChildKey = "KIRLO_CHILD_KEY";

inline std::wstring WideOf(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

inline std::string Utf8Of(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                        nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

// A value the parent gave this child; empty in the test's own process.
inline std::string ChildValue(const std::string& name) {
    wchar_t buffer[32768];
    const DWORD n = ::GetEnvironmentVariableW(WideOf(name).c_str(), buffer, 32768);
    return n > 0 && n < 32768 ? Utf8Of(std::wstring(buffer, n)) : std::string();
}

inline bool IsChild() { return !ChildValue(kChildKey).empty(); }

// A manual-reset event shared by a parent and its child, named after the child's key.
inline HANDLE ChildEvent(const std::string& key, const std::string& what) {
    return ::CreateEventW(nullptr, TRUE, FALSE, WideOf("Local\\kirlo-" + key + "-" + what).c_str());
}

// An event stays open as long as the side that touched it lives, so that a signal given
// before the other side looks is not lost with the last handle.
inline HANDLE ChildSideEvent(const std::string& what) {
    static std::map<std::string, HANDLE> events;
    HANDLE& e = events[what];
    if (!e) e = ChildEvent(ChildValue(kChildKey), what);
    return e;
}

// In the child: sets the event `what`, or waits for it (false when it did not come).
inline void Signal(const std::string& what) { ::SetEvent(ChildSideEvent(what)); }
inline bool AwaitSignal(const std::string& what, DWORD milliseconds = 120000) {
    return ::WaitForSingleObject(ChildSideEvent(what), milliseconds) == WAIT_OBJECT_0;
}

// In the parent: the child process running child test `test` ("Suite.Name") with `values`.
class ChildProcess {
public:
    ChildProcess(const std::string& test, const std::map<std::string, std::string>& values) {
        static LONG serial = 0;
        key_ = std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::InterlockedIncrement(&serial));
        std::wstring environment;
        wchar_t* inherited = ::GetEnvironmentStringsW();
        for (const wchar_t* p = inherited; *p; p += std::wcslen(p) + 1) {
            environment.append(p);
            environment.push_back(L'\0');
        }
        ::FreeEnvironmentStringsW(inherited);
        std::map<std::string, std::string> all = values;
        all[kChildKey] = key_;
        for (const auto& [name, value] : all) {
            environment += WideOf(name + "=" + value);
            environment.push_back(L'\0');
        }
        environment.push_back(L'\0');
        wchar_t self[MAX_PATH * 4];
        const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
        std::wstring command = L"\"" + std::wstring(self, n) + L"\" --gtest_filter=" + WideOf(test);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        started_ = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                                    CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr,
                                    &startup, &process_) != 0;
        if (started_) ::CloseHandle(process_.hThread);
    }
    ~ChildProcess() {
        if (started_) {
            Kill();
            ::CloseHandle(process_.hProcess);
        }
        for (const auto& entry : events_) ::CloseHandle(entry.second);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return started_; }

    // Waits for the child's event `what`; false when the child ended or the wait ran out.
    bool AwaitSignal(const std::string& what, DWORD milliseconds = 120000) {
        const HANDLE both[2] = {Event(what), process_.hProcess};
        return started_ && ::WaitForMultipleObjects(2, both, FALSE, milliseconds) == WAIT_OBJECT_0;
    }
    void Signal(const std::string& what) { ::SetEvent(Event(what)); }
    // Waits for the end; the exit code, or -1.
    int Finish(DWORD milliseconds = 300000) {
        if (!started_ || ::WaitForSingleObject(process_.hProcess, milliseconds) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        return ::GetExitCodeProcess(process_.hProcess, &code) ? static_cast<int>(code) : -1;
    }
    // Ends the child at once, wherever it is.
    void Kill() {
        if (!started_) return;
        ::TerminateProcess(process_.hProcess, 9);
        ::WaitForSingleObject(process_.hProcess, INFINITE);
    }

private:
    HANDLE Event(const std::string& what) {
        HANDLE& e = events_[what];
        if (!e) e = ChildEvent(key_, what);
        return e;
    }
    std::string key_;
    std::map<std::string, HANDLE> events_;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

}  // namespace kirlo::testing
