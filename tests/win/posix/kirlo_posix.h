// The few POSIX names that tests shared with the POSIX build mention, for the Windows build
// of the tests. Windows has no user who ignores the read-only attribute the way root ignores
// permission bits, so the tests run as an ordinary user here and never take the branches
// that drop privileges in a child process; those calls exist only so that the branches
// compile, and they fail as a system without them would (ENOSYS).
#pragma once

#include <cerrno>
#include <cstdarg>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <wchar.h>

typedef int uid_t;
typedef int gid_t;

inline uid_t geteuid() { return 1000; }
inline uid_t getuid() { return 1000; }
inline gid_t getegid() { return 1000; }
inline pid_t fork() {
    errno = ENOSYS;
    return -1;
}
inline int setuid(uid_t) {
    errno = ENOSYS;
    return -1;
}
inline int setgid(gid_t) {
    errno = ENOSYS;
    return -1;
}
inline int setresuid(uid_t, uid_t, uid_t) {
    errno = ENOSYS;
    return -1;
}
inline int setresgid(gid_t, gid_t, gid_t) {
    errno = ENOSYS;
    return -1;
}
inline int setgroups(std::size_t, const gid_t*) {
    errno = ENOSYS;
    return -1;
}
inline int chown(const wchar_t*, uid_t, gid_t) {
    errno = ENOSYS;
    return -1;
}
inline int lchown(const wchar_t*, uid_t, gid_t) {
    errno = ENOSYS;
    return -1;
}
inline pid_t waitpid(pid_t, int*, int) {
    errno = ECHILD;
    return -1;
}
inline int kill(pid_t, int) {
    errno = ENOSYS;
    return -1;
}

// Status words as waitpid() gives them: the exit code in the second byte, no signal.
#ifndef WIFEXITED
#define WIFEXITED(status) (((status)&0x7f) == 0)
#define WEXITSTATUS(status) (((status) >> 8) & 0xff)
#define WIFSIGNALED(status) (((status)&0x7f) != 0)
#define WTERMSIG(status) ((status)&0x7f)
#endif
#ifndef SIGKILL
#define SIGKILL 9
#endif
#ifndef S_ISLNK
#define S_ISLNK(mode) 0
#endif

// Paths are wide strings on Windows (std::filesystem::path::c_str()).
inline int chmod(const wchar_t* path, int mode) { return ::_wchmod(path, mode); }
inline int access(const wchar_t* path, int mode) { return ::_waccess(path, mode & ~1); }
inline int stat(const wchar_t* path, struct stat* st) {
    struct _stat64 wide {};
    if (::_wstat64(path, &wide) != 0) return -1;
    *st = {};
    st->st_mode = wide.st_mode;
    st->st_size = static_cast<decltype(st->st_size)>(wide.st_size);
    st->st_nlink = wide.st_nlink;
    return 0;
}
// Windows links are left to their own tests; a path is taken as what it leads to.
inline int lstat(const wchar_t* path, struct stat* st) { return stat(path, st); }
