// Small helpers for the INI layer's tests: bytes shown with escapes, beside the shared file
// helpers (file bytes in and out, folder listings: tests/support/fixtures.h).
#pragma once

#include <string>

#include "tests/support/fixtures.h"

namespace kirlo::testing {

// Bytes printed with C escapes, so that a failed comparison shows line ends and NULs.
inline std::string Escaped(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c == '\r') text += "\\r";
        else if (c == '\n') text += "\\n";
        else if (c == '\\') text += "\\\\";
        else if (c < 0x20 || c >= 0x7F) {
            static const char digits[] = "0123456789abcdef";
            text += "\\x";
            text += digits[c >> 4];
            text += digits[c & 15];
        } else text += static_cast<char>(c);
    }
    return text;
}

}  // namespace kirlo::testing
