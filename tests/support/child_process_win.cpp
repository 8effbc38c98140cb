// Children on Windows: the test program started again, with the name of the part to run in
// its environment; it runs child test ChildPart.Run (which does nothing unless started so),
// which runs the part and ends the process. The test and the child talk through two pipes
// whose child ends the child inherits; the test first sends the part's values through them.
#include "tests/support/child_process.h"

#include <cwchar>
#include <string>

#include <gtest/gtest.h>
#include <windows.h>

namespace kirlo::testing {

namespace {

// The child gets two things this way: the part's name, and the two pipe handles as decimal numbers
// with a space between, its read end first, as in "412 420".
constexpr const wchar_t* kPartVariable = L"KIRLO_CHILD_PART";
constexpr const wchar_t* kPipesVariable = L"KIRLO_CHILD_PIPES";

// The first call only counts the characters and the second fills the string. Empty text returns
// early because the API fails on a length of 0.
std::wstring WideOf(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string Utf8Of(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                        nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

std::string Variable(const wchar_t* name) {
    wchar_t buffer[32768];
    const DWORD n = ::GetEnvironmentVariableW(name, buffer, 32768);
    // On success n leaves out the terminator, so at most 32767 characters fit; for a longer value
    // n is the size needed, which fails the test. Unset, empty and too long all give an empty
    // string.
    return n > 0 && n < 32768 ? Utf8Of(std::wstring(buffer, n)) : std::string();
}

HANDLE HandleOf(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }
std::intptr_t ValueOf(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

// Goes on after a partial write until all the text is out; false means that the pipe took no more.
bool WriteAll(HANDLE to, std::string_view text) {
    while (!text.empty()) {
        DWORD n = 0;
        if (!::WriteFile(to, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) || n == 0) return false;
        text.remove_prefix(n);
    }
    return true;
}

}  // namespace

// `line` must hold no '\n' itself, or Receive() at the other side would see two lines.
void Channel::Send(std::string_view line) const {
    std::string text(line);
    text += '\n';
    WriteAll(HandleOf(out_), text);
}

// Reads byte by byte so that nothing after the '\n' leaves the pipe: Finish() later reads the rest
// straight from the same handle. An empty line and a closed pipe both give an empty string.
std::string Channel::Receive() const {
    std::string line;
    char c;
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(HandleOf(in_), &c, 1, &n, nullptr) || n == 0 || c == '\n') return line;
        line += c;
    }
}

Child::Child(const ChildPart& part, const ChildValues& values) {
    // Values travel as "name=value" lines, so a '=' in a name or a '\n' in a value would be split
    // in the wrong place. The child is then not started, and Started() stays false.
    for (const auto& [name, value] : values)
        if (name.find('=') != std::string::npos || value.find('\n') != std::string::npos) return;
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE upRead, upWrite, downRead, downWrite;
    if (!::CreatePipe(&upRead, &upWrite, &inherited, 0)) return;
    if (!::CreatePipe(&downRead, &downWrite, &inherited, 0)) {
        ::CloseHandle(upRead);
        ::CloseHandle(upWrite);
        return;
    }
    // The test's own ends stay here.
    ::SetHandleInformation(upRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(downWrite, HANDLE_FLAG_INHERIT, 0);
    // Kept before the start is tried, so the destructor closes them even when it fails.
    fromChild_ = ValueOf(upRead);
    toChild_ = ValueOf(downWrite);

    std::wstring environment;
    wchar_t* own = ::GetEnvironmentStringsW();
    // The block is a run of strings that each end in a null; an empty string ends it.
    for (const wchar_t* p = own; *p; p += std::wcslen(p) + 1) {
        environment.append(p);
        environment.push_back(L'\0');
    }
    ::FreeEnvironmentStringsW(own);
    environment += std::wstring(kPartVariable) + L"=" + WideOf(part.Name());
    environment.push_back(L'\0');
    // An inherited handle has the same number in the child, so its value as text is enough.
    environment += std::wstring(kPipesVariable) + L"=" + std::to_wstring(ValueOf(downRead)) + L" " +
                   std::to_wstring(ValueOf(upWrite));
    environment.push_back(L'\0');
    // This second null closes the whole block.
    environment.push_back(L'\0');

    wchar_t self[MAX_PATH * 4];
    const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    // The quotes keep a path with spaces in one argument. CreateProcessW may write into the
    // command line, so it is passed as a mutable buffer.
    std::wstring command = L"\"" + std::wstring(self, n) + L"\" --gtest_filter=ChildPart.Run";
    // The child's own output goes nowhere: it would only repeat the test program's banner.
    const HANDLE nowhere = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         &inherited, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nowhere;
    PROCESS_INFORMATION process{};
    started_ = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup,
                                &process) != 0;
    // The test must give up its copies of the child's ends, started or not: while it held upWrite,
    // the read loop in Finish() would never see the end of the pipe.
    if (nowhere != INVALID_HANDLE_VALUE) ::CloseHandle(nowhere);
    ::CloseHandle(downRead);
    ::CloseHandle(upWrite);
    if (!started_) return;
    ::CloseHandle(process.hThread);
    process_ = ValueOf(process.hProcess);
    const Channel talk = Talk();
    for (const auto& [name, value] : values) talk.Send(name + "=" + value);
    // The empty line ends the list; a value's line has at least its '=', so it can't be taken for
    // the end.
    talk.Send("");
}

// Kill() does nothing after Finish(). The process handle stays open until here because both of
// them wait on it.
Child::~Child() {
    Kill();
    if (started_) ::CloseHandle(HandleOf(process_));
    if (fromChild_ != -1) ::CloseHandle(HandleOf(fromChild_));
    if (toChild_ != -1) ::CloseHandle(HandleOf(toChild_));
}

// Reads to the end of the pipe before waiting, since a child blocked on a full pipe would never
// exit. The part must not be waiting in Receive() by then, as toChild_ stays open. After Kill() or
// an earlier Finish() the result is the default one, with code -1.
ChildResult Child::Finish() {
    ChildResult result;
    if (!started_ || ended_) return result;
    char buffer[4096];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(HandleOf(fromChild_), buffer, sizeof buffer, &n, nullptr) || n == 0) break;
        result.output.append(buffer, n);
    }
    ::WaitForSingleObject(HandleOf(process_), INFINITE);
    ended_ = true;
    DWORD code = 0;
    result.exited = ::GetExitCodeProcess(HandleOf(process_), &code) != 0;
    result.code = result.exited ? static_cast<int>(code) : -1;
    return result;
}

// TerminateProcess only starts the ending, so the wait makes sure that the child is gone on
// return.
void Child::Kill() {
    if (!started_ || ended_) return;
    ::TerminateProcess(HandleOf(process_), 9);
    ::WaitForSingleObject(HandleOf(process_), INFINITE);
    ended_ = true;
}

// The child's side: runs the part it was started for and ends the process with it.
TEST(ChildPart, Run) {
    const std::string name = Variable(kPartVariable);
    if (name.empty()) GTEST_SKIP() << "runs only in a child the tests start";
    const ChildPart* part = ChildPart::Named(name);
    unsigned long long in = 0, out = 0;
    // Code 3 tells the test that the part or its pipes could not be found, before any value is
    // read.
    if (!part || std::swscanf(WideOf(Variable(kPipesVariable)).c_str(), L"%llu %llu", &in, &out) != 2) ::ExitProcess(3);
    const Channel talk(static_cast<std::intptr_t>(in), static_cast<std::intptr_t>(out));
    ChildValues values;
    for (std::string line = talk.Receive(); !line.empty(); line = talk.Receive()) {
        // Splits at the first '=', so "size=a=b" gives "size" the value "a=b".
        const std::size_t at = line.find('=');
        values[line.substr(0, at)] = at == std::string::npos ? std::string() : line.substr(at + 1);
    }
    // The text goes out without a '\n', as Finish() reads up to the pipe's end. Exit code 0 means
    // that it was written whole, 2 that it was not.
    const std::string text = part->Run()(talk, values);
    ::ExitProcess(WriteAll(HandleOf(static_cast<std::intptr_t>(out)), text) ? 0 : 2);
}

}  // namespace kirlo::testing
