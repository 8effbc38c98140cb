#include "making/making.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kirlo {

void EmptyRegionList(RgnMake& w) {
    // Entry 0 is the scratch pair and stays.
    w.regions.Resize(1);
    w.rgnCount = 0;
}

void GiveBackMemory(RgnMake& w) {
    w.regions.Shrink();
#if defined(__GLIBC__)
    // The heap keeps what was freed below its top (the decoded picture, the scan's tables, a
    // loaded mascot file) for reuse; after a making it is handed back to the system.
    malloc_trim(0);
#endif
}

void ReportOutOfMemory(RgnMake& w) {
    w.regions.Release();
    w.rgnCount = 0;
    GiveBackMemory(w);
    w.ctl.Label5 = "Out of memory";
    w.host->MsgBox(kOutOfMemoryMessage, vbOKOnly + vbInformation, "Error");
}

}  // namespace kirlo
