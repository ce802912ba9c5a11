#include "ui/locale_numbers.h"

#include <QLocale>
#include <QString>

namespace ui {

namespace {

// The locale the window writes numbers in: the default one (the system's, unless a caller set
// another), English where it is C.
QLocale NumberLocale() {
    const QLocale locale;
    if (locale.language() == QLocale::C) return QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

}  // namespace

std::string LocalNumber(const std::string& text) {
    const QLocale locale = NumberLocale();
    const QString group = locale.groupSeparator();
    const QString decimal = locale.decimalPoint();
    if (group == QStringLiteral(",") && decimal == QStringLiteral(".")) return text;
    QString out;
    for (const QChar c : QString::fromStdString(text)) {
        if (c == u',') {
            out += group;
        } else if (c == u'.') {
            out += decimal;
        } else {
            out += c;
        }
    }
    return out.toStdString();
}

std::string GroupedNumber(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return LocalNumber(grouped);
}

std::string TypedNumber(const std::string& text) {
    const QString decimal = NumberLocale().decimalPoint();
    if (decimal == QStringLiteral(".")) return text;
    QString typed = QString::fromStdString(text);
    // A text with a '.' of its own was written the English way: it stays so.
    if (typed.contains(u'.')) return text;
    typed.replace(decimal, QStringLiteral("."));
    return typed.toStdString();
}

}  // namespace ui
