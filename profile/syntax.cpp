/*
 * Splits profile bytes into physical lines, sorts a line's text into blank, header or entry, and
 * strips quotes from a value. The results are views into the caller's bytes, which must outlive
 * them.
 */
#include "profile/syntax.h"

namespace profile::syntax {

bool NextLine(std::string_view bytes, std::size_t& pos, PhysicalLine& line) {
    if (pos >= bytes.size()) return false;
    std::size_t end = pos;
    while (end < bytes.size() && !IsLineEnd(bytes[end])) ++end;
    line.text = bytes.substr(pos, end - pos);
    std::size_t next = end;
    if (next < bytes.size()) {
        // CR LF is one line end; a CR or LF alone is one too.
        if (bytes[next] == '\r' && next + 1 < bytes.size() && bytes[next + 1] == '\n') next += 2;
        else next += 1;
    }
    // Text and end together cover each byte from the old pos to the new one, so joining the lines
    // gives the input back.
    line.end = bytes.substr(end, next - end);
    pos = next;
    return true;
}

LineMeaning Classify(std::string_view text) {
    LineMeaning meaning;
    const std::string_view line = Trim(text);
    if (line.empty()) return meaning;
    if (line.front() == '[') {
        // The '[' is at 0, so a found close is at least 1 and close - 1 cannot wrap; "[a]b] c"
        // gives "a]b".
        const std::size_t close = line.rfind(']');
        if (close != std::string_view::npos) {
            meaning.kind = LineKind::Header;
            meaning.name = Trim(line.substr(1, close - 1));
            return meaning;
        }
        // A '[' line without ']' is an ordinary line of the current section.
    }
    meaning.kind = LineKind::Entry;
    // "a=b=c" gives name "a" and value "b=c".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        meaning.name = line;
        return meaning;
    }
    meaning.name = Trim(line.substr(0, equals));
    meaning.hasValue = true;
    meaning.value = Trim(line.substr(equals + 1));
    return meaning;
}

std::string_view Unquote(std::string_view text) {
    // The size test stops a lone quote from pairing with itself.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

}  // namespace profile::syntax
