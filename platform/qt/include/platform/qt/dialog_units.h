// Dialog units: an x unit is a quarter of the dialog font's average character width, a y unit an
// eighth of its height, so a template laid out in them keeps its proportions with any font.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace platform::qt {

// The font's base units in pixels: average width of the 52 Latin letters (rounded), and height.
QSize DialogBaseUnits(const QFont& font);

// A place in dialog units (x, y, width, height) in pixels for those base units.
QRect MapDialogRect(const QRect& dialogUnits, QSize baseUnits);

}  // namespace platform::qt
