// Placeholders until each procedure lands in its own file.
#include "making/making.h"

namespace kirlo {

void StepAndSample(RgnMake&, std::int16_t, Colour&) {}
void TraceOutline(RgnMake&) {}
void MakeRegions(RgnMake&) {}
void SaveMascotFile(RgnMake&) {}

}  // namespace kirlo
