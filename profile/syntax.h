// How the launcher's platform sees the lines of a profile file: line ends, trimming, section
// headers, entries, name matching and quotes. Shared by the reader and the writer so that both
// agree on every byte.
#pragma once

#include <cstddef>
#include <string_view>

#include "profile/ascii.h"

namespace profile::syntax {

// The characters trimmed from both ends of a line, a name or a value: 0x09-0x0D, 0x1A, 0x20.
constexpr bool IsBlank(char c) { return (c >= '\x09' && c <= '\x0D') || c == '\x1A' || c == ' '; }

constexpr bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

inline std::string_view Trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Section and key names match without regard to the case of A-Z; every other byte must be
// equal.
constexpr bool SameName(std::string_view a, std::string_view b) { return EqualFoldingAscii(a, b); }

// The byte order mark that a file may start with; it is not part of the first line.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// One physical line: its text without the line end, and the line end itself ("\r\n", "\r",
// "\n", or empty for a last line that has none).
struct PhysicalLine {
    std::string_view text;
    std::string_view end;
};

// Splits `bytes` into physical lines from `pos`; returns false when nothing is left. A run of
// several line ends gives empty lines in between, which read as blank lines.
bool NextLine(std::string_view bytes, std::size_t& pos, PhysicalLine& line);

enum class LineKind { Blank, Header, Entry };

// What a line means. For a header, `name` is the trimmed text up to the last ']'. For an
// entry, `name` is the trimmed text before the first '=' (the whole line when there is none),
// `hasValue` tells whether there is a '=', and `value` is the trimmed text after it.
struct LineMeaning {
    LineKind kind = LineKind::Blank;
    std::string_view name;
    bool hasValue = false;
    std::string_view value;
};

LineMeaning Classify(std::string_view text);

// Removes one pair of equal quotes (" or ') enclosing a text of at least two characters.
std::string_view Unquote(std::string_view text);

}  // namespace profile::syntax
