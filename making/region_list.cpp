#include "making/making.h"

namespace kirlo {

void EmptyRegionList(RgnMake& w) {
    // Entry 0 is the scratch pair and stays.
    w.regions.Resize(1);
    w.rgnCount = 0;
}

}  // namespace kirlo
