// The file layer's settings for the length of a test, and keys read back as text.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "profile/file_io.h"
#include "profile/profile.h"

namespace kirlo::testing {

// Sets how long writers wait for a lock while the object lives.
class LockWaitOf {
public:
    explicit LockWaitOf(std::chrono::milliseconds wait) : before_(profile::file_io::SetLockWait(wait)) {}
    ~LockWaitOf() { profile::file_io::SetLockWait(before_); }
    LockWaitOf(const LockWaitOf&) = delete;
    LockWaitOf& operator=(const LockWaitOf&) = delete;

private:
    std::chrono::milliseconds before_;
};

// Lets saves use unnamed temporary files or not while the object lives.
class UnnamedTemporaries {
public:
    explicit UnnamedTemporaries(bool allowed) : before_(profile::file_io::SetUnnamedTemporaries(allowed)) {}
    ~UnnamedTemporaries() { profile::file_io::SetUnnamedTemporaries(before_); }
    UnnamedTemporaries(const UnnamedTemporaries&) = delete;
    UnnamedTemporaries& operator=(const UnnamedTemporaries&) = delete;

private:
    bool before_;
};

// The value of `key` in `section` of `file`, or "<missing>".
inline std::string KeyValue(const std::filesystem::path& file, const std::string& section, const std::string& key) {
    std::string value;
    profile::ReadKey(section, key, "<missing>", 256, file, value);
    return value;
}

}  // namespace kirlo::testing
