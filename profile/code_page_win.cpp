// The launcher reads its settings with the ANSI profile functions, so a name it reads must be
// in the system's ANSI code page (932 on a Japanese system).
#include "profile/code_page.h"

#include <climits>

#include <windows.h>

namespace profile {

bool ToAnsiCodePage(std::string_view text, std::string& bytes) {
    bytes.clear();
    if (text.empty()) return true;
    if (text.size() > INT_MAX) return false;
    const int length = static_cast<int>(text.size());
    const int wideLength = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (wideLength <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), wideLength) !=
        wideLength)
        return false;

    // A system whose ANSI code page is UTF-8 takes the text as it is (and refuses the
    // best-fit flag and the default-character check).
    const UINT codePage = ::GetACP();
    if (codePage == CP_UTF8) {
        bytes.assign(text);
        return true;
    }
    BOOL usedDefault = FALSE;
    const int size = ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, nullptr, 0, nullptr,
                                           &usedDefault);
    if (size <= 0 || usedDefault) return false;
    std::string converted(static_cast<std::size_t>(size), '\0');
    if (::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, converted.data(), size, nullptr,
                              &usedDefault) != size ||
        usedDefault)
        return false;
    // Some code pages map a character they lack to '?' without calling it a default.
    std::wstring back(static_cast<std::size_t>(wideLength) + 1, L'\0');
    const int backLength = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, converted.data(), size, back.data(),
                                                 static_cast<int>(back.size()));
    if (backLength != wideLength || back.compare(0, static_cast<std::size_t>(backLength), wide) != 0) return false;
    bytes = std::move(converted);
    return true;
}

}  // namespace profile
