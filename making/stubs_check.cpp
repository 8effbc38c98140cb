// Placeholders until each procedure lands in its own file.
#include "making/making.h"

namespace kirlo {

void CheckPattern(RgnMake&) {}
void Form_MouseDown(RgnMake&, std::int16_t, std::int16_t, double, double) {}
void Form_MouseMove(RgnMake&, std::int16_t, std::int16_t, double, double) {}
void UndoCorrection(RgnMake&) {}
void FinishCorrection(RgnMake&) {}
void ResetMaking(RgnMake&) {}

}  // namespace kirlo
