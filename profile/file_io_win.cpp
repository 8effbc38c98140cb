// Whole-file reading and atomic replacement for profile files, on the Win32 API. Paths are
// wide strings throughout (std::filesystem::path holds them so on Windows).
#include "profile/file_io.h"

#include <algorithm>
#include <cstdio>
#include <io.h>
#include <memory>
#include <random>

#include <windows.h>
// <windows.h> names ReplaceFileW so; the functions here are the profile layer's own.
#undef ReplaceFile

namespace profile::file_io {

namespace {

namespace fs = std::filesystem;

// How long a rename waits for another program to let go of the file: 20 tries, 50 ms apart.
constexpr int kMoveAttempts = 20;
constexpr DWORD kMoveWaitMs = 50;

// Closes a handle when it goes out of scope.
class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (valid()) ::CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    // Closes now and tells whether the close succeeded.
    bool Close() {
        const HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return ::CloseHandle(h) != 0;
    }
    // Gives the handle away.
    HANDLE Release() {
        const HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h;
    }

private:
    HANDLE h_;
};

bool WriteAll(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), DWORD{1} << 30));
        DWORD written = 0;
        if (!::WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

// The Win32 handle behind a C runtime descriptor made by _open_osfhandle.
HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// A path's own error for "not there": the file, or a folder on the way, does not exist, or
// a part of the way is a file rather than a folder.
bool IsMissingError(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY ||
           error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH;
}

// The file that a write to `file` must replace: `file` itself, or, when it is a symbolic
// link, the file the link leads to. Empty when the link leads nowhere (a link loop or a
// missing target), since the final path of a missing target cannot be asked for here.
fs::path FollowLinks(const fs::path& file) {
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return file;
    Handle h(::CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) return {};
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(h.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            return fs::path(buffer);
        }
        buffer.resize(n + 1);
    }
}

// A name in `folder` for a temporary file that does not exist yet, created exclusively and
// open for writing. The file is hidden when the file it stands in for is.
HANDLE CreateTemporary(const fs::path& folder, DWORD attributes, fs::path& created) {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, ".kirlo-%016llx.tmp", static_cast<unsigned long long>(generator()));
        fs::path candidate = folder / name;
        const HANDLE h = ::CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            created = std::move(candidate);
            return h;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return INVALID_HANDLE_VALUE;
}

// Renames `from` over `to`. Windows refuses to replace a file that another program has open
// at that moment (the launcher reading its settings, a virus scanner looking at a new
// file); such a hold is short, so the rename is tried again for a little while.
bool MoveOver(const fs::path& from, const fs::path& to) {
    for (int attempt = 0;; ++attempt) {
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        const DWORD error = ::GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == kMoveAttempts) return false;
        ::Sleep(kMoveWaitMs);
    }
}

}  // namespace

ReadResult ReadWholeFile(const fs::path& file, std::string& bytes) {
    bytes.clear();
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return IsMissingError(::GetLastError()) ? ReadResult::Missing : ReadResult::Failed;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ReadResult::Failed;
    // Others may go on reading, writing and replacing the file while it is read.
    Handle h(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!h.valid()) return IsMissingError(::GetLastError()) ? ReadResult::Missing : ReadResult::Failed;
    // A device (CON, NUL, a pipe) is not a profile file; reading one could wait for ever.
    if (::GetFileType(h.get()) != FILE_TYPE_DISK) return ReadResult::Failed;
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(h.get(), &size) && size.QuadPart > 0) bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    char buffer[1 << 16];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h.get(), buffer, sizeof buffer, &n, nullptr)) {
            bytes.clear();
            return ReadResult::Failed;
        }
        if (n == 0) break;
        bytes.append(buffer, n);
    }
    return ReadResult::Read;
}

void Output::PutLarge(std::string_view bytes) {
    if (!Flush()) return;
    if (bytes.size() >= kBlock) {
        failed_ = !WriteAll(HandleOf(fd_), bytes);
        return;
    }
    bytes.copy(buffer_, bytes.size());
    used_ = bytes.size();
}

bool Output::Flush() {
    if (!failed_ && used_ > 0) failed_ = !WriteAll(HandleOf(fd_), {buffer_, used_});
    used_ = 0;
    return !failed_;
}

bool ReplaceFile(const fs::path& file, std::string_view bytes) {
    return ReplaceFile(file, [bytes](Output& out) { out.Put(bytes); });
}

bool ReplaceFile(const fs::path& file, const std::function<void(Output&)>& produce) {
    const fs::path target = FollowLinks(file);
    if (target.empty() || !target.has_filename()) return false;

    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists && !IsMissingError(::GetLastError())) return false;
    if (exists) {
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return false;
        // A read-only file is not replaced, even though its folder would allow the rename.
        if (attributes & FILE_ATTRIBUTE_READONLY) return false;
    }

    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    fs::path temporary;
    const DWORD kept = exists ? attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE)
                              : 0;
    Handle h(CreateTemporary(folder, kept ? kept : FILE_ATTRIBUTE_NORMAL, temporary));
    if (!h.valid()) return false;

    // The block writer takes a C runtime descriptor; it owns the handle from here on.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h.get()), 0);
    if (fd < 0) {
        h.Close();
        ::DeleteFileW(temporary.c_str());
        return false;
    }
    const HANDLE written = h.Release();
    bool ok;
    {
        // The block buffer is too large for the stack of every caller.
        auto out = std::make_unique<Output>(fd);
        produce(*out);
        ok = out->Flush();
    }
    ok = ok && ::FlushFileBuffers(written) != 0;
    ok = ::_close(fd) == 0 && ok;
    // A rename within the folder: the file holds the old bytes or the new ones, never a mix.
    // (ReplaceFileW would carry the old file's security over too, but where the old file
    // cannot be removed it may leave a file of its own behind in the folder.)
    ok = ok && MoveOver(temporary, target);
    if (!ok) {
        ::DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace profile::file_io
