// Placeholders until each procedure lands in its own file.
#include "settings/settings.h"

namespace kirlo {

void ChooseBoxMascot(RgnMake&) {}
void Label1_Click(RgnMake&, std::int16_t) {}
void SaveActionBox(RgnMake&) {}
void Label8_MouseDown(RgnMake&, std::int16_t, std::int16_t, double, double) {}
void Label8_MouseMove(RgnMake&, std::int16_t, std::int16_t, double, double) {}
void Label8_MouseUp(RgnMake&, std::int16_t, std::int16_t, double, double) {}
void Timer1_Timer(RgnMake&) {}
void PickMascot(RgnMake&) {}
void SaveMascotChoice(RgnMake&) {}
void RestoreDefaultMascot(RgnMake&) {}

}  // namespace kirlo
