/*
 * Breaks text into screen lines of a fixed column count. BreakLines cuts the text at its own line
 * ends and asks WrapPoints about each piece; WrapPoints decodes one character at a time, adds up
 * columns and remembers the last place where a break is allowed. Offsets are in bytes but fall on
 * starts of decoded characters, so an inserted line end never splits one.
 */
#include "window/page_lines.h"

#include <string_view>

namespace kirlo {

namespace {

// Decodes the UTF-8 character at `at`, setting `length` to its bytes; a byte that starts no
// valid character stands for itself.
char32_t Decode(std::string_view s, std::size_t at, std::size_t& length) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(at);
    // The lead byte's high bits give the length: 0xE3 >> 4 is 14, so three bytes. A stray
    // continuation byte matches none and gives 0.
    std::size_t n = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (n == 0 || at + n > s.size()) {
        length = 1;
        return lead;
    }
    // The mask drops the length bits: for three bytes 0x7F >> 3 is 0x0F, so E3 81 82 decodes to
    // U+3042.
    char32_t c = n == 1 ? lead : lead & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(at + i) & 0xC0) != 0x80) {
            length = 1;
            return lead;
        }
        c = (c << 6) | (b(at + i) & 0x3F);
    }
    length = n;
    return c;
}

bool IsAsciiWord(char32_t c) { return c > 0x20 && c < 0x7F; }

// Characters that do not start a line.
bool NoBreakBefore(char32_t c) {
    static constexpr std::u32string_view kClosing =
        U"、。，．：；？！）］｝」』】〕〉》〙〗ー・ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ゛゜ヽヾゝゞ々"
        U")]},.:;?!";
    return kClosing.find(c) != std::u32string_view::npos;
}

// Characters that do not end a line.
bool NoBreakAfter(char32_t c) {
    static constexpr std::u32string_view kOpening = U"（［｛「『【〔〈《〘〖([{";
    return kOpening.find(c) != std::u32string_view::npos;
}

bool BreakBetween(char32_t before, char32_t after) {
    // Blanks are judged first, so a break falls after the last blank of a run, even before closing
    // punctuation.
    if (before == U' ') return after != U' ';
    if (after == U' ') return false;
    if (IsAsciiWord(before) && IsAsciiWord(after)) return false;
    return !NoBreakBefore(after) && !NoBreakAfter(before);
}

}  // namespace

int CharColumns(char32_t c) { return c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F) ? 1 : 2; }

std::vector<std::size_t> WrapPoints(std::string_view line, int columns) {
    std::vector<std::size_t> points;
    std::size_t start = 0;          // where the current screen line starts
    std::size_t lastBreak = 0;      // the last place in it where it may break, 0: none
    int used = 0, usedAtBreak = 0;  // its columns, and those before lastBreak
    char32_t previous = 0;
    for (std::size_t at = 0; at < line.size();) {
        std::size_t length = 0;
        const char32_t c = Decode(line, at, length);
        const int width = CharColumns(c);
        const bool mayBreak = at > start && BreakBetween(previous, c);
        // With 6 columns, "ab cdef" overflows at "f", where no break is allowed; the line breaks
        // at offset 3 and the 3 columns of "cde" carry over. Requiring at > start gives every line
        // at least one character, even one wider than the line.
        if (used + width > columns && at > start && c != U' ') {
            std::size_t next = at;
            int carried = 0;
            if (!mayBreak && lastBreak > start) {
                next = lastBreak;
                carried = used - usedAtBreak;
            }
            points.push_back(next);
            start = next;
            used = carried;
            lastBreak = 0;
        } else if (mayBreak) {
            lastBreak = at;
            usedAtBreak = used;
        }
        used += width;
        previous = c;
        at += length;
    }
    return points;
}

std::string BreakLines(std::string_view text, int columns, std::string_view lineEnd) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    std::size_t begin = 0;
    // The loop ends at the break below; <= lets a text that ends in a line end finish with an
    // empty last line.
    while (begin <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", begin);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(begin, end - begin);
        std::size_t from = 0;
        for (std::size_t point : WrapPoints(line, columns)) {
            out.append(line.substr(from, point - from));
            out.append(lineEnd);
            from = point;
        }
        out.append(line.substr(from));
        if (end == text.size()) break;
        // CR LF counts as one end, otherwise it would yield an extra empty line.
        const std::size_t endLength = text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        out.append(text.substr(end, endLength));
        begin = end + endLength;
    }
    return out;
}

}  // namespace kirlo
