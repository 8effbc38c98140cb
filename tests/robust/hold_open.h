// Another program's hold on a file, as Windows knows it: the file open for reading without
// delete sharing (as an editor or the launcher keeps it), so that it can be read but not
// replaced while the hold lasts, or open with no sharing at all, so that it cannot even be
// read. POSIX has no such hold: an open file can always be read and replaced.
#pragma once

#include <filesystem>

namespace kirlo::testing {

class HoldOpen {
public:
    // Whether the system has such holds at all.
    static bool Possible();
    HoldOpen(const std::filesystem::path& file, bool exclusive);
    ~HoldOpen();
    HoldOpen(const HoldOpen&) = delete;
    HoldOpen& operator=(const HoldOpen&) = delete;
    bool Held() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;  // the open file while held
};

}  // namespace kirlo::testing
