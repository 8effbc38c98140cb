// The one place where the canvas's colours meet Qt's.
#pragma once

#include <QColor>

#include "canvas/picture.h"

namespace kirlo {

// Colour (red + 256 green + 65536 blue) to Qt's 0xAARRGGBB, opaque.
inline QRgb ToQRgb(Colour c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Qt's 0xAARRGGBB to a Colour; the alpha byte is dropped.
inline Colour FromQRgb(QRgb c) { return MakeColour(qRed(c), qGreen(c), qBlue(c)); }

}  // namespace kirlo
