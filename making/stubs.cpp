// Placeholders until each procedure lands in its own file.
#include "making/making.h"

namespace kirlo {

void CheckPattern(RgnMake&) {}
void StepAndSample(RgnMake&, std::int16_t, Colour&) {}
void TraceOutline(RgnMake&) {}
void MakeRegions(RgnMake&) {}
void SaveMascotFile(RgnMake&) {}
void Form_MouseDown(RgnMake&, std::int16_t, std::int16_t, double, double) {}
void Form_MouseMove(RgnMake&, std::int16_t, std::int16_t, double, double) {}
void UndoCorrection(RgnMake&) {}
void FinishCorrection(RgnMake&) {}
void ResetMaking(RgnMake&) {}

}  // namespace kirlo
