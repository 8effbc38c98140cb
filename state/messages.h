// Texts of the error messages that the saves of both the mascot making and the settings show,
// written once.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace kirlo {

// A save that another program kept from the file: it had the file open (the launcher reading
// it, an editor) or another Kirlo window held the file's lock for the whole wait.
inline constexpr std::string_view kFileInUse =
    "ほかのプログラムがこのファイルを使用しています。そのプログラムを閉じてから、もう一度保存してください。";

// Whether anything (a file, a folder, a link) stands at `path`: a save that fails where
// nothing does failed to create its file.
inline bool NameTaken(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// A new file that its folder would not take.
inline std::string CannotCreateIn(std::string_view folder) {
    return "フォルダー「" + std::string(folder) +
           "」にファイルを作成できません。書き込みが許可されているか確かめてください。";
}

}  // namespace kirlo
