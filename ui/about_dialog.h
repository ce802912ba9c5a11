// The About box, on dialog template 100: the icon, the version, the legal notice and the maker's
// addresses. It has no behaviour of its own; OK, Enter, Escape and the close box end it.
#pragma once

#include "platform/qt/dialog.h"

namespace ui {

class AboutDialog : public platform::qt::Dialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace ui
