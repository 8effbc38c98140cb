// The file layer's system calls on Windows, on the Win32 API with wide paths. Windows has no
// unnamed files, so every save names its temporary file from the start. A Handle keeps a C
// runtime descriptor (the file layer's Output writes through one); the Win32 handle behind
// it does the work. FileFacts::mode holds the file's attributes here (hidden, system,
// archive), which a replacing file takes over as a POSIX one takes over permission bits.
// rand_s, the system's random numbers, is declared only when asked for before <stdlib.h>.
#define _CRT_RAND_S
#include "profile/file_io_platform.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <io.h>

#include <windows.h>

namespace profile::file_io::platform {

namespace {

// How long a rename or the opening of a lock file waits for another program to let go of
// the file: 20 tries, 50 ms apart.
constexpr int kAttempts = 20;
constexpr DWORD kPauseMs = 50;

// The attributes a replacing file carries over from the file it replaces.
constexpr DWORD kCarried = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Deletion with POSIX semantics (Windows 10 and later; the headers offer it only to programs
// that require Windows 10): FileDispositionInfoEx and its flags.
struct PosixDisposition {
    DWORD Flags;
};
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosix = 0x2;

HANDLE Os(int fd) { return fd >= 0 ? reinterpret_cast<HANDLE>(::_get_osfhandle(fd)) : INVALID_HANDLE_VALUE; }
HANDLE Os(const Handle& handle) { return Os(handle.Get()); }

// A Handle that owns `h` (closed here when no descriptor can be made for it).
Handle Wrap(HANDLE h) {
    if (h == INVALID_HANDLE_VALUE) return Handle();
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
    if (fd < 0) {
        ::CloseHandle(h);
        ::SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return Handle();
    }
    return Handle(fd);
}

// Closes a Win32 handle when it goes out of scope.
class Scoped {
public:
    explicit Scoped(HANDLE h) : h_(h) {}
    ~Scoped() {
        if (Valid()) ::CloseHandle(h_);
    }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;
    HANDLE Get() const { return h_; }
    bool Valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }

private:
    HANDLE h_;
};

// A path's own error for "not there": the file, or a folder on the way, does not exist, or
// a part of the way is a file rather than a folder.
bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY ||
           error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH || error == ERROR_BAD_PATHNAME;
}

// An error that another program's hold on the file causes, which goes when it lets go.
bool IsHeldElsewhere(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION; }

bool SameFile(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    return ::GetFileInformationByHandle(a, &x) && ::GetFileInformationByHandle(b, &y) &&
           x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
           x.nFileIndexLow == y.nFileIndexLow;
}

// Opens `file` for its attributes only, sharing everything; `flags` as CreateFileW takes them.
HANDLE OpenForQuery(const fs::path& file, DWORD flags) {
    return ::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, flags, nullptr);
}

}  // namespace

void Handle::Reset() {
    if (fd_ >= 0) ::_close(fd_);
    fd_ = -1;
}

bool Handle::Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 && ::_close(fd) == 0;
}

// A symbolic link (or another reparse point) is resolved by the system to the file it leads
// to. A link whose target is missing cannot be resolved so: the save then fails.
fs::path FinalTarget(fs::path file) {
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return file;
    Scoped h(OpenForQuery(file, FILE_FLAG_BACKUP_SEMANTICS));
    if (!h.Valid()) return {};
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(h.Get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            return fs::path(buffer);
        }
        buffer.resize(n + 1);
    }
}

bool Inspect(const fs::path& file, FileFacts& facts) {
    facts = FileFacts{};
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return IsMissing(::GetLastError());
    facts.exists = true;
    facts.regular = !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
    // The read-only attribute binds every user, administrators too.
    facts.writable = !(attributes & FILE_ATTRIBUTE_READONLY);
    facts.mode = attributes & kCarried;
    facts.ownedByUs = true;
    return true;
}

bool IdentifyFolder(const fs::path& folder, FolderId& id) {
    Scoped h(OpenForQuery(folder, FILE_FLAG_BACKUP_SEMANTICS));
    if (!h.Valid()) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h.Get(), &info)) return false;
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::SetLastError(ERROR_DIRECTORY);
        return false;
    }
    id.device = info.dwVolumeSerialNumber;
    id.node = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    return true;
}

ReadOutcome ReadAll(const fs::path& file, std::string& bytes) {
    bytes.clear();
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return IsMissing(::GetLastError()) ? ReadOutcome::Missing : ReadOutcome::Failed;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ReadOutcome::Failed;
    // Others may go on reading, writing and replacing the file while it is read.
    Scoped h(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!h.Valid()) return IsMissing(::GetLastError()) ? ReadOutcome::Missing : ReadOutcome::Failed;
    // A device (CON, NUL, a pipe) is not a profile file; reading one could wait for ever.
    if (::GetFileType(h.Get()) != FILE_TYPE_DISK) return ReadOutcome::Failed;
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(h.Get(), &size) && size.QuadPart > 0) bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    char buffer[1 << 16];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h.Get(), buffer, sizeof buffer, &n, nullptr)) {
            bytes.clear();
            return ReadOutcome::Failed;
        }
        if (n == 0) break;
        bytes.append(buffer, n);
    }
    return ReadOutcome::Read;
}

ReadOutcome OpenToRead(const fs::path& file, Handle& handle) {
    handle.Reset();
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return IsMissing(::GetLastError()) ? ReadOutcome::Missing : ReadOutcome::Failed;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ReadOutcome::Failed;
    // Others may go on reading, writing and replacing the file while it is read.
    const HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return IsMissing(::GetLastError()) ? ReadOutcome::Missing : ReadOutcome::Failed;
    // A device (CON, NUL, a pipe) is not a profile file; reading one could wait for ever.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        return ReadOutcome::Failed;
    }
    handle = Wrap(h);
    return handle.Valid() ? ReadOutcome::Read : ReadOutcome::Failed;
}

bool ReadSome(const Handle& handle, char* into, std::size_t room, std::size_t& got) {
    got = 0;
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(room, DWORD{1} << 30));
    if (!::ReadFile(Os(handle), into, chunk, &n, nullptr)) return false;
    got = n;
    return true;
}

bool WriteAll(int fd, std::string_view bytes) {
    const HANDLE h = Os(fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), DWORD{1} << 30));
        DWORD written = 0;
        if (!::WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

// The lock file is shared for deletion, so that its holder can remove it while others wait
// on it. Until the last of them lets go, the removed name stays taken ("delete pending"),
// and opening it is refused for a moment: that is waited out too.
Handle OpenLockFile(const fs::path& lockFile) {
    for (int attempt = 0;; ++attempt) {
        const HANDLE h = ::CreateFileW(lockFile.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            Handle handle = Wrap(h);
            BY_HANDLE_FILE_INFORMATION info{};
            if (!handle.Valid() || !::GetFileInformationByHandle(Os(handle), &info)) return Handle();
            // Never a link or a folder in the lock file's place.
            if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
                ::SetLastError(ERROR_INVALID_PARAMETER);
                return Handle();
            }
            return handle;
        }
        const DWORD error = ::GetLastError();
        if (!IsHeldElsewhere(error) || attempt == kAttempts) return Handle();
        ::Sleep(kPauseMs);
    }
}

LockOutcome TryLock(const Handle& handle) {
    OVERLAPPED at{};
    if (::LockFileEx(Os(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at))
        return LockOutcome::Locked;
    switch (::GetLastError()) {
    case ERROR_LOCK_VIOLATION:
    case ERROR_SHARING_VIOLATION:
    case ERROR_IO_PENDING:
        return LockOutcome::Busy;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return LockOutcome::Unsupported;
    default:
        return LockOutcome::Failed;
    }
}

bool StillNamed(const Handle& handle, const fs::path& lockFile) {
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandleEx(Os(handle), FileStandardInfo, &standard, sizeof standard) ||
        standard.DeletePending)
        return false;
    Scoped named(OpenForQuery(lockFile, FILE_FLAG_OPEN_REPARSE_POINT));
    return named.Valid() && SameFile(Os(handle), named.Get());
}

Handle CreateUnnamed(const fs::path&, unsigned) {
    ::SetLastError(ERROR_NOT_SUPPORTED);
    return Handle();
}

// The mode is the POSIX one for a new file; on Windows a new file is a plain one, and a
// replacing one takes the old one's attributes through SetOwnerAndMode.
NameOutcome CreateNamed(const fs::path& file, unsigned, Handle& handle) {
    const HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                   nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) ? NameOutcome::Exists
                                                                             : NameOutcome::Failed;
    }
    handle = Wrap(h);
    return handle.Valid() ? NameOutcome::Done : NameOutcome::Failed;
}

NameOutcome GiveName(const Handle&, const fs::path&) {
    ::SetLastError(ERROR_NOT_SUPPORTED);
    return NameOutcome::Failed;
}

bool CopyAll(const Handle& from, const Handle& to) {
    char buffer[1 << 16];
    for (std::uint64_t offset = 0;;) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD n = 0;
        if (!::ReadFile(Os(from), buffer, sizeof buffer, &n, &at)) return ::GetLastError() == ERROR_HANDLE_EOF;
        if (n == 0) return true;
        if (!WriteAll(to.Get(), {buffer, n})) return false;
        offset += n;
    }
}

bool SetOwnerAndMode(const Handle& handle, const FileFacts& like) {
    FILE_BASIC_INFO basic{};  // times of zero stay as they are
    basic.FileAttributes = like.mode & kCarried ? like.mode & kCarried : FILE_ATTRIBUTE_NORMAL;
    return ::SetFileInformationByHandle(Os(handle), FileBasicInfo, &basic, sizeof basic) != 0;
}

bool Sync(const Handle& handle) { return ::FlushFileBuffers(Os(handle)) != 0; }

// The rename is made with MOVEFILE_WRITE_THROUGH, which returns once it is on the disk.
void SyncFolder(const fs::path&) {}

// Windows refuses to replace a file that another program has open at that moment (the
// launcher reading its settings, a virus scanner looking at a new file); such a hold is
// short, so the rename is tried again for a little while.
bool Replace(const fs::path& from, const fs::path& to) {
    for (int attempt = 0;; ++attempt) {
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        if (!IsHeldElsewhere(::GetLastError())) return false;
        if (attempt == kAttempts) {
            // The file was found writable and its folder took the temporary file, so a
            // denial that lasts is another program's hold (Windows reports a rename over a
            // file open without delete sharing as a denied access).
            ::SetLastError(ERROR_SHARING_VIOLATION);
            return false;
        }
        ::Sleep(kPauseMs);
    }
}

// Where the system allows it the name goes at once, even while others have the file open
// (POSIX deletion); elsewhere when the last of them closes it.
void RemoveName(const fs::path& file) {
    const DWORD saved = ::GetLastError();
    Scoped h(::CreateFileW(file.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    bool gone = false;
    if (h.Valid()) {
        PosixDisposition disposition{kDispositionDelete | kDispositionPosix};
        gone = ::SetFileInformationByHandle(h.Get(), kFileDispositionInfoEx, &disposition, sizeof disposition) != 0;
        if (!gone) {
            FILE_DISPOSITION_INFO plain{};
            plain.DeleteFile = TRUE;
            gone = ::SetFileInformationByHandle(h.Get(), FileDispositionInfo, &plain, sizeof plain) != 0;
        }
    }
    if (!gone) (void)::DeleteFileW(file.c_str());
    ::SetLastError(saved);
}

std::vector<std::string> FolderNames(const fs::path& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                             nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(fs::path(name).string());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

std::uint64_t RandomNumber() {
    unsigned int high = 0, low = 0;
    if (::rand_s(&high) == 0 && ::rand_s(&low) == 0) return static_cast<std::uint64_t>(high) << 32 | low;
    // Without the system's random source: the process, the time and a count, well mixed.
    static volatile LONG64 count = 0;
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    std::uint64_t value = static_cast<std::uint64_t>(::GetCurrentProcessId()) * 0x9e3779b97f4a7c15ull ^
                          static_cast<std::uint64_t>(now.QuadPart) ^
                          (static_cast<std::uint64_t>(::InterlockedIncrement64(&count)) << 48);
    value ^= value >> 31;
    value *= 0xbf58476d1ce4e5b9ull;
    value ^= value >> 29;
    return value;
}

bool FailedForSpace() {
    const DWORD error = ::GetLastError();
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

bool FailedForHold() {
    const DWORD error = ::GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

}  // namespace profile::file_io::platform
