// Helpers that both settings modes share: the picture of a mascot file, the file-exists
// query, showing a picture, number texts and the messages the two modes have in common.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kirlo {

struct RgnMake;

inline constexpr std::string_view kMissingPicture = "マスコット画像がありません。";
inline constexpr std::string_view kErrorTitle = "Error";
inline constexpr std::string_view kSaveTitle = "Save File";
// Said after a failed save instead of the usual reason when the disk or the quota was full.
inline constexpr std::string_view kDiskFull = "ディスクの空き容量が足りません。";

// The picture of mascot file `name` in `folder`: the name up to and including its first "."
// followed by "bmp" (a.b.dat -> a.bmp; a name without a dot gives "bmp"). When no regular
// file has exactly that name, a regular file whose name differs only in the case of ASCII
// letters is taken (the first in byte order): the file list shows CAT.BMP for "*.bmp", so
// the mascot CAT.dat made from it must find its picture on a case-sensitive file system.
// Without either, the exact path, which the file-exists query then reports missing.
std::filesystem::path PictureOf(const std::filesystem::path& folder, std::string_view name);

// True when `file` names a regular file (links followed). Any failure of the query counts as
// missing.
bool IsRegularFile(const std::filesystem::path& file);

// Draws the picture file at the canvas origin. A picture that cannot be decoded leaves the
// canvas as it is (cleared by the caller); returns whether it was shown.
bool ShowPicture(RgnMake& w, const std::filesystem::path& file);

// "マスコット画像がありません。", title "Error", information icon, OK.
void ShowMissingPicture(RgnMake& w);

// The decimal text of a frame coordinate, which always holds a whole number: "-12", "45".
std::string WholeText(double value);

}  // namespace kirlo
