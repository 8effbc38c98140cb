// Text in the forms that file names and the launcher's settings need. The program holds all
// text as UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace profile {

// The path named by UTF-8 text. (A path made from a plain std::string takes its bytes in
// the C library's current code page on Windows, not as UTF-8; the program's names are
// UTF-8 everywhere, as the narrow form path::string() gives back.)
inline std::filesystem::path PathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// The bytes of UTF-8 `text` as the launcher reads them from its settings with the system's
// ANSI functions. On Windows: the text in the ANSI code page, every character exactly (no
// look-alike put in for one the code page lacks); false, with `bytes` empty, when the code
// page cannot hold some character or the text is not UTF-8. Elsewhere the bytes as they are.
bool ToAnsiCodePage(std::string_view text, std::string& bytes);

}  // namespace profile
