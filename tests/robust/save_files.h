// For the tests of saves: the window's three saves by name, whole files as bytes, folder
// listings, and mascots of many regions.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "state/rgn.h"
#include "making/making.h"

namespace kirlo::testing {

// The window's saves: the mascot file, one action box, the launcher's mascot choice.
enum class Save { MascotFile, ActionBox, MascotChoice };
inline constexpr Save kSaves[] = {Save::MascotFile, Save::ActionBox, Save::MascotChoice};

inline const char* NameOf(Save s) {
    switch (s) {
        case Save::MascotFile: return "SaveMascotFile";
        case Save::ActionBox: return "SaveActionBox";
        case Save::MascotChoice: return "SaveMascotChoice";
    }
    return "?";
}

// The save named `name` (as NameOf gives it).
inline Save SaveNamed(const std::string& name) {
    for (Save s : kSaves)
        if (name == NameOf(s)) return s;
    return Save::MascotFile;
}

// The file each save writes.
inline const char* TargetOf(Save s) { return s == Save::MascotChoice ? "qvt.ini" : "m.dat"; }

inline std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << file;
}

// The names of the entries of `folder`, sorted.
inline std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// `regions` outlines of `vertices` corners each, with coordinates set by `seed` that differ
// from region to region, in the Region list of `w`.
inline void FillRegions(RgnMake& w, int regions, int vertices, int seed) {
    EmptyRegionList(w);
    for (int k = 1; k <= regions; ++k) {
        w.regions.Resize(static_cast<std::size_t>(k) + 1);
        for (int j = 0; j < vertices; ++j)
            w.regions.Append(static_cast<std::size_t>(k), (k * 7 + j * 13 + seed) % 8193, (k * 11 + j * 5 + seed) % 8193);
    }
    w.rgnCount = regions;
}

}  // namespace kirlo::testing
