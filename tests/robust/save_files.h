// For the tests of saves: the window's three saves by name, and mascots of many regions
// (whole files as bytes and folder listings: tests/support/fixtures.h).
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
#include "tests/support/fixtures.h"

namespace kirlo::testing {

// The window's saves: the mascot file, one action box, the launcher's mascot choice.
enum class Save { MascotFile, ActionBox, MascotChoice };
inline constexpr Save kSaves[] = {Save::MascotFile, Save::ActionBox, Save::MascotChoice};

inline const char* NameOf(Save s) {
    switch (s) {
    case Save::MascotFile:
        return "SaveMascotFile";
    case Save::ActionBox:
        return "SaveActionBox";
    case Save::MascotChoice:
        return "SaveMascotChoice";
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

// `regions` outlines of `vertices` corners each, with coordinates set by `seed` that differ
// from region to region, in the Region list of `w`.
inline void FillRegions(RgnMake& w, int regions, int vertices, int seed) {
    EmptyRegionList(w);
    for (int k = 1; k <= regions; ++k) {
        w.regions.Resize(static_cast<std::size_t>(k) + 1);
        for (int j = 0; j < vertices; ++j)
            w.regions.Append(static_cast<std::size_t>(k), (k * 7 + j * 13 + seed) % 8193,
                             (k * 11 + j * 5 + seed) % 8193);
    }
    w.rgnCount = regions;
}

}  // namespace kirlo::testing
