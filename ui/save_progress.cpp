#include "ui/save_progress.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMetaObject>
#include <QProgressDialog>
#include <algorithm>

#include "engine/engine.h"
#include "res/string_table.h"
#include "split/naming.h"

namespace ui {

SaveProgress::SaveProgress(QWidget* owner) : dialog_(std::make_unique<QProgressDialog>(owner)) {
    dialog_->setWindowTitle(QString::fromUtf8(res::Text(res::IDS_TITLE).data()));
    dialog_->setCancelButtonText(QString::fromUtf8(res::Text(res::IDS_PROGRESS_CANCEL).data()));
    dialog_->setRange(0, 100);
    dialog_->setMinimumDuration(0);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    // Its modality keeps the window from taking input, so no second run starts while one goes
    // on and nothing the run reads changes under it.
    dialog_->setWindowModality(Qt::ApplicationModal);
    // QProgressDialog shows itself on a timer after setMinimumDuration and the first setValue;
    // it is shown and hidden here only, so the timer is stopped each time.
    dialog_->reset();
    dialog_->hide();
    // Cancel stops the save; the dialog stays until the run has ended, so that the window takes
    // no input before then (QProgressDialog would hide itself at once).
    QObject::disconnect(dialog_.get(), &QProgressDialog::canceled, dialog_.get(),
                        &QProgressDialog::cancel);
    QObject::connect(dialog_.get(), &QProgressDialog::canceled, dialog_.get(), [this] {
        cancelled_ = true;
        dialog_->setLabelText(QString::fromUtf8(res::Text(res::IDS_PROGRESS_STOPPING).data()));
    });
}

SaveProgress::~SaveProgress() {
    EndRun();
}

void SaveProgress::BeginRun(const std::string& sourcePath) {
    cancelled_ = false;
    active_ = true;
    dialog_->setLabelText(QString::fromStdString(
        res::Filled(res::IDS_PROGRESS_OPENING, {split::FileNamePart(sourcePath)})));
    dialog_->setValue(0);
    // The run shows the wait cursor; over the progress dialog, Cancel must look clickable.
    QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    dialog_->show();
    engine::SetSaveProgressSink([this](int percent) { return OnProgress(percent); });
}

void SaveProgress::EndRun() {
    if (!active_) return;
    engine::SetSaveProgressSink(nullptr);
    active_ = false;
    dialog_->reset();
    dialog_->hide();
    QGuiApplication::restoreOverrideCursor();
}

void SaveProgress::BeginPart(const std::string& path) {
    const QString label =
        QString::fromStdString(res::Filled(res::IDS_PROGRESS_SAVING, {split::FileNamePart(path)}));
    QMetaObject::invokeMethod(
        dialog_.get(),
        [dialog = dialog_.get(), label] {
            dialog->setLabelText(label);
            dialog->setValue(0);
        },
        Qt::QueuedConnection);
}

bool SaveProgress::OnProgress(int percent) {
    if (whileSaving) whileSaving(percent);
    if (!cancelled_) {
        const int value = std::clamp(percent, 0, 100);
        QMetaObject::invokeMethod(
            dialog_.get(),
            [dialog = dialog_.get(), value] {
                // A late step of a part must not move the bar of the next one back.
                if (dialog->isVisible()) dialog->setValue(value);
            },
            Qt::QueuedConnection);
    }
    return !cancelled_;
}

}  // namespace ui
