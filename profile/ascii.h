// Letters compared without regard to case, ASCII's A-Z only: the launcher's rule for the
// names of its INI files, the file list's for its pattern and its order, and that of the
// names a case-blind file system takes for one file. Every other byte stands for itself.
#pragma once

#include <cstddef>
#include <string_view>

namespace profile {

// c with A-Z turned into a-z.
constexpr char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether a and b are equal once A-Z are folded to a-z.
constexpr bool EqualFoldingAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

}  // namespace profile
