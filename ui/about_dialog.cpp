/*
 * Builds the About box from its dialog template and sets its window icon.
 */
#include "ui/about_dialog.h"

#include "res/dialog_templates.h"
#include "res/program_icon.h"

namespace ui {

AboutDialog::AboutDialog(QWidget* parent) : Dialog(res::IDD_ABOUTBOX, parent) {
    setWindowIcon(res::ProgramIcon());
}

}  // namespace ui
