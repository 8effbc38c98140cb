// A figure with two closed white areas and a pocket, and the canvas its pattern check leaves:
// the picture the correction tests press in.
#pragma once

#include <string>
#include <vector>

namespace kirlo::testing {

// Two closed white areas inside the figure, at (3, 3) and (7, 3), and a white pocket at
// (1 ... 3, 7) that the ring closes at the left and the bottom.
inline const std::vector<std::string> kTwoHoles = {
    "............", "............", "..#######...", "..#.###.#...", "..#######...",
    "............", "#####.......", "....#.......", "....#.......",
};

// The canvas after the check of kTwoHoles, with the column and row outside it and one more.
inline const std::vector<std::string> kChecked = {
    "rrrrrrrrrrrrgg", "rrrrrrrrrrrr#g", "rr#######rrr#g", "rr#.###.#rrr#g", "rr#######rrr#g",
    "rrrrrrrrrrrr#g", "r####rrrrrrr#g", "r...#rrrrrrr#g", "rrrrrrrrrrrr#g", "g############g",
};

// kChecked after a press in the pocket: the black fill passes the red ring and runs on to the
// canvas edge, so only the two areas that black bounds keep their colour.
inline const std::vector<std::string> kPocketBlackened = {
    "##############", "##############", "##############", "###.###.######", "##############",
    "##############", "##############", "##############", "##############", "##############",
};

// kChecked with row 3 replaced.
inline std::vector<std::string> CheckedWithRow3(const std::string& row) {
    std::vector<std::string> rows = kChecked;
    rows[3] = row;
    return rows;
}

}  // namespace kirlo::testing
