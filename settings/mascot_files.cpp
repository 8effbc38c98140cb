/*
 * Turns a mascot file name into a picture path, draws that picture and supplies the related
 * message and number text. PictureOf may return a path where nothing exists, which IsRegularFile
 * can tell apart before ShowPicture decodes it. Nothing is kept between calls.
 */
#include "settings/mascot_files.h"

#include <cmath>
#include <system_error>

#include "state/rgn.h"
#include "profile/ascii.h"
#include "profile/code_page.h"

namespace kirlo {

bool IsRegularFile(const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec) && !ec;
}

std::filesystem::path PictureOf(const std::filesystem::path& folder, std::string_view name) {
    const std::size_t dot = name.find('.');
    const std::string_view base = dot == std::string_view::npos ? std::string_view{} : name.substr(0, dot + 1);
    const std::string wanted = std::string(base) + "bmp";
    const std::filesystem::path exact = folder / profile::PathFromUtf8(wanted);
    if (IsRegularFile(exact)) return exact;

    std::string found;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    // A folder that cannot be read ends the loop; a match found before the error still counts.
    for (; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        // Directory order is unspecified, so the smallest name wins: for cat.dat, CAT.BMP beats
        // Cat.bmp. The file query comes last, sparing other entries the disk access.
        if (profile::EqualFoldingAscii(entry, wanted) && (found.empty() || entry < found) && IsRegularFile(it->path()))
            found = entry;
    }
    return found.empty() ? exact : folder / profile::PathFromUtf8(found);
}

bool ShowPicture(RgnMake& w, const std::filesystem::path& file) {
    // Calling an empty std::function would throw.
    if (!w.readPicture) return false;
    Picture picture;
    if (w.readPicture(file, picture) != PictureError::None) return false;
    w.canvas.SetPicture(picture);
    return true;
}

void ShowMissingPicture(RgnMake& w) { w.host->MsgBox(kMissingPicture, vbOKOnly + vbInformation, kErrorTitle); }

// Halves go to the even neighbour in the default rounding mode: 2.5 gives "2", 3.5 gives "4".
std::string WholeText(double value) {
    // The frame only ever takes whole pixels; nearbyint keeps a stray fraction from printing
    // a decimal point into a file that expects integers.
    return std::to_string(static_cast<long long>(std::nearbyint(value)));
}

}  // namespace kirlo
