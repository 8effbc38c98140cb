/*
 * Keeps a file open from construction to destruction.
 */
#include "tests/robust/hold_open.h"

#include <windows.h>

namespace kirlo::testing {

bool HoldOpen::Possible() { return true; }

HoldOpen::HoldOpen(const std::filesystem::path& file, bool exclusive) {
    const HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ, exclusive ? 0 : FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null; leaving handle_ null then
    // keeps Held() false and the destructor idle.
    if (h != INVALID_HANDLE_VALUE) handle_ = h;
}

HoldOpen::~HoldOpen() {
    if (handle_) ::CloseHandle(static_cast<HANDLE>(handle_));
}

}  // namespace kirlo::testing
