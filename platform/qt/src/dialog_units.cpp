#include "platform/qt/dialog_units.h"

#include <QFontMetrics>

namespace platform::qt {
namespace {

// a * b / c, rounded to the nearest integer, as the platform scales dialog units.
int MulDiv(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

QSize DialogBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Half-letter rounding of letters / 52.
    const int width = (letters / 26 + 1) / 2;
    return {width > 0 ? width : 1, metrics.height() > 0 ? metrics.height() : 1};
}

QRect MapDialogRect(const QRect& dialogUnits, QSize baseUnits) {
    return {MulDiv(dialogUnits.x(), baseUnits.width(), 4),
            MulDiv(dialogUnits.y(), baseUnits.height(), 8),
            MulDiv(dialogUnits.width(), baseUnits.width(), 4),
            MulDiv(dialogUnits.height(), baseUnits.height(), 8)};
}

}  // namespace platform::qt
