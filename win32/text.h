// The one place where the program's UTF-8 texts meet the wide strings of the Win32 API.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace kirlo {

// A UTF-8 text as the UTF-16 string of the W functions.
inline std::wstring Utf16(std::string_view s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

}  // namespace kirlo
