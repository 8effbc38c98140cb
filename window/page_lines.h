// Where a text box of the description page breaks its lines: at a fixed number of half-width
// columns, by the rules of Japanese text. Both shells show the page broken here, so that it
// reads the same whatever a platform's own text box would do.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kirlo {

// The columns a character takes: 1 for ASCII and the half-width katakana, 2 for every other.
int CharColumns(char32_t c);

// The byte offsets in `line` (UTF-8, without a line end) at which a screen line `columns`
// wide starts anew, in order; empty when the line fits. The rules: a line takes characters
// while they fit; a half-width blank may stand past the edge (it ends its line); a break is
// allowed between any two characters except inside a run of ASCII letters, digits and signs,
// before closing punctuation, small kana and "ー", and after opening punctuation; where the
// character that does not fit allows no break before it, the line breaks at the last place
// that does, and where there is none, before that character. So an ideographic space that no
// longer fits starts the next line, indenting it under the text after "・".
std::vector<std::size_t> WrapPoints(std::string_view line, int columns);

// `text` with `lineEnd` inserted at every wrap point of each of its lines (lines end at CR LF,
// CR or LF, which stay as they are).
std::string BreakLines(std::string_view text, int columns, std::string_view lineEnd);

}  // namespace kirlo
