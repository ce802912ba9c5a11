#include "ui/save_progress.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QProgressDialog>
#include <algorithm>

#include "engine/engine.h"
#include "split/naming.h"

SaveProgress::SaveProgress(QWidget* owner) : dialog_(std::make_unique<QProgressDialog>(owner)) {
    dialog_->setWindowTitle(QStringLiteral("Tessaro"));
    dialog_->setCancelButtonText(QStringLiteral("Cancel"));
    dialog_->setRange(0, 100);
    dialog_->setMinimumDuration(0);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    // The run is one call on the user-interface thread; the dialog's modality is what keeps the
    // window from starting a second run while it goes on.
    dialog_->setWindowModality(Qt::ApplicationModal);
    // QProgressDialog shows itself on a timer after setMinimumDuration and the first setValue;
    // it is shown and hidden here only, so the timer is stopped each time.
    dialog_->reset();
    dialog_->hide();
    QObject::connect(dialog_.get(), &QProgressDialog::canceled, [this] { cancelled_ = true; });
}

SaveProgress::~SaveProgress() {
    End();
}

void SaveProgress::Begin(const std::string& path) {
    cancelled_ = false;
    active_ = true;
    dialog_->setLabelText(
        QStringLiteral("Saving %1").arg(QString::fromStdString(FileNamePart(path))));
    dialog_->setValue(0);
    // The run shows the wait cursor; over the progress dialog, Cancel must look clickable.
    QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    dialog_->show();
    QCoreApplication::processEvents();
    SetSaveProgressSink([this](int percent) { return OnProgress(percent); });
}

void SaveProgress::End() {
    if (!active_) return;
    SetSaveProgressSink(nullptr);
    active_ = false;
    dialog_->reset();
    dialog_->hide();
    QGuiApplication::restoreOverrideCursor();
}

void SaveProgress::Cancel() {
    cancelled_ = true;
}

bool SaveProgress::OnProgress(int percent) {
    if (!cancelled_) dialog_->setValue(std::clamp(percent, 0, 100));
    // Repaints the dialog and lets a click on Cancel through.
    QCoreApplication::processEvents();
    return !cancelled_;
}
