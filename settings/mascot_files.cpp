#include "settings/mascot_files.h"

#include <cmath>
#include <system_error>

#include "app/rgn.h"

namespace kirlo {

std::filesystem::path PictureOf(const std::filesystem::path& folder, std::string_view name) {
    const std::size_t dot = name.find('.');
    const std::string_view base = dot == std::string_view::npos ? std::string_view{} : name.substr(0, dot + 1);
    return folder / (std::string(base) + "bmp");
}

bool IsRegularFile(const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec) && !ec;
}

bool ShowPicture(RgnMake& w, const std::filesystem::path& file) {
    if (!w.readPicture) return false;
    Picture picture;
    if (w.readPicture(file, picture) != PictureError::None) return false;
    w.canvas.SetPicture(picture);
    return true;
}

void ShowMissingPicture(RgnMake& w) {
    w.host->MsgBox(kMissingPicture, vbOKOnly + vbInformation, kErrorTitle);
}

std::string WholeText(double value) {
    // The frame only ever takes whole pixels; nearbyint keeps a stray fraction from printing
    // a decimal point into a file that expects integers.
    return std::to_string(static_cast<long long>(std::nearbyint(value)));
}

}  // namespace kirlo
