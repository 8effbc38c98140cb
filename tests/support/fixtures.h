// Small fixtures for the tests: pictures drawn as rows of characters, a temporary folder
// that each test writes into and removes afterwards, and files' bytes in and out.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "canvas/picture.h"

namespace kirlo::testing {

// The colours of the characters in a drawn picture.
inline const std::map<char, Colour>& DefaultPalette() {
    static const std::map<char, Colour> palette{
        {'.', kWhite},
        {'#', kBlack},
        {'r', kRed},
        {'g', kGrey},
        {'b', MakeColour(0, 0, 255)},
        {'y', MakeColour(255, 255, 0)},
        {'c', MakeColour(0, 255, 255)},
        {'o', MakeColour(255, 128, 0)},
    };
    return palette;
}

// A picture from rows of equal length: '.' white, '#' black, 'r' red, 'g' window grey,
// 'b' blue, 'y' yellow, 'c' cyan, 'o' orange, unless `palette` says otherwise.
inline Picture Draw(const std::vector<std::string>& rows, const std::map<char, Colour>& palette = DefaultPalette()) {
    Picture p;
    p.height = static_cast<int>(rows.size());
    p.width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    p.pixels.reserve(static_cast<std::size_t>(p.width) * p.height);
    for (const std::string& row : rows) {
        EXPECT_EQ(static_cast<int>(row.size()), p.width) << "rows must be of equal length";
        for (char c : row) {
            auto it = palette.find(c);
            EXPECT_NE(it, palette.end()) << "no colour for '" << c << "'";
            p.pixels.push_back(it == palette.end() ? kWhite : it->second);
        }
    }
    return p;
}

// A plain picture of one colour.
inline Picture Plain(int width, int height, Colour colour) {
    Picture p;
    p.width = width;
    p.height = height;
    p.pixels.assign(static_cast<std::size_t>(width) * height, colour);
    return p;
}

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes.
class TempFolder {
public:
    TempFolder() {
        std::random_device rd;
        std::mt19937_64 gen(rd());
        const auto base = std::filesystem::temp_directory_path();
        for (;;) {
            path_ = base / ("kirlo-test-" + std::to_string(gen()));
            std::error_code ec;
            if (std::filesystem::create_directory(path_, ec)) break;
        }
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Makes `file` hold exactly `bytes`; a write that fails is the test's failure.
inline void WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) ADD_FAILURE() << "cannot write " << file;
}

// The bytes of `file`; none when there is no such file.
inline std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names of the entries of a folder (dot files included).
inline std::set<std::string> Entries(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

}  // namespace kirlo::testing
