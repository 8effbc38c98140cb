// Placeholder until the INI layer lands.
#include "profile/profile.h"

namespace profile {

struct Document::Index {};

bool WriteKey(std::string_view, std::string_view, std::string_view, const std::filesystem::path&) {
    return false;
}
int ReadKey(std::string_view, std::string_view, std::string_view defaultValue, int capacity,
            const std::filesystem::path&, std::string& out) {
    // Testing capacity before the cast keeps zero or a negative number from wrapping to a huge
    // length; 256 keeps at most 255 characters.
    out.assign(defaultValue.substr(0, capacity > 0 ? static_cast<std::size_t>(capacity - 1) : 0));
    return static_cast<int>(out.size());
}
// Load succeeds while Set fails, so a Load, Set, Save chain stops at Set.
bool Document::Load(const std::filesystem::path&) { return true; }
bool Document::Set(std::string_view, std::string_view, std::string_view) { return false; }
bool Document::Save(const std::filesystem::path&) const { return false; }

}  // namespace profile
