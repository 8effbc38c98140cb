#include "profile/profile.h"

#include <algorithm>

#include "profile/file_io.h"
#include "profile/syntax.h"

namespace profile {

namespace {

// The value of the first entry of `key` in the first section named `section`, or nothing when
// the section, the key or the entry's '=' is missing. Later sections of the same name and
// later entries of the same key are not looked at, as the platform's reader does.
bool FindValue(std::string_view bytes, std::string_view section, std::string_view key, std::string_view& value) {
    if (bytes.starts_with(syntax::kByteOrderMark)) bytes.remove_prefix(syntax::kByteOrderMark.size());
    bool inSection = false;
    std::size_t pos = 0;
    syntax::PhysicalLine line;
    while (syntax::NextLine(bytes, pos, line)) {
        const syntax::LineMeaning meaning = syntax::Classify(line.text);
        if (meaning.kind == syntax::LineKind::Header) {
            if (inSection) return false;
            inSection = syntax::SameName(meaning.name, section);
        } else if (meaning.kind == syntax::LineKind::Entry && inSection && syntax::SameName(meaning.name, key)) {
            if (!meaning.hasValue) return false;
            value = syntax::Unquote(meaning.value);
            return true;
        }
    }
    return false;
}

// The default as the reader delivers it: trailing spaces (only 0x20) removed, then one pair
// of enclosing quotes.
std::string_view PrepareDefault(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return syntax::Unquote(text);
}

}  // namespace

int ReadKey(std::string_view section, std::string_view key, std::string_view defaultValue, int capacity,
            const std::filesystem::path& file, std::string& out) {
    std::string bytes;
    std::string_view value;
    const bool found = file_io::ReadWholeFile(file, bytes) == file_io::ReadResult::Read &&
                       FindValue(bytes, syntax::Trim(section), syntax::Trim(key), value);
    if (!found) value = PrepareDefault(defaultValue);
    const std::size_t room = capacity > 0 ? static_cast<std::size_t>(capacity) - 1 : 0;
    out.assign(value.substr(0, std::min(room, value.size())));
    return static_cast<int>(out.size());
}

}  // namespace profile
