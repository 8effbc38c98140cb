// Whole-file reading and atomic replacement for profile files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace profile::file_io {

enum class ReadResult { Read, Missing, Failed };

// Reads every byte of `file` into `bytes`. A file that does not exist (or a path through
// something that is not a folder) is Missing; a file that exists but is not a regular file or
// cannot be read is Failed. Reading never creates anything.
ReadResult ReadWholeFile(const std::filesystem::path& file, std::string& bytes);

// Replaces `file` with `bytes` so that the file holds either its old or its new bytes, never a
// mix: the bytes go to a temporary file in the same folder, which is synced and then renamed
// over the file. A symbolic link is followed and its target replaced. The new file keeps the
// old one's permission bits (and, where allowed, its owner). Fails, leaving everything as it
// was and no temporary file behind, when the file exists but may not be written or is not a
// regular file, or when its folder is missing or cannot take the temporary file.
bool ReplaceFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace profile::file_io
