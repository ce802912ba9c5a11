#include "ui/save_progress.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMetaObject>
#include <QProgressDialog>
#include <algorithm>
#include <cstdio>

#include "engine/engine.h"
#include "res/string_table.h"
#include "split/naming.h"
#include "ui/cut_report.h"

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

void SaveProgress::SetRunTotal(std::uint64_t totalBytes) {
    totalBytes_ = totalBytes;
    doneBytes_ = partBytes_ = 0;
    started_ = std::chrono::steady_clock::now();
}

void SaveProgress::BeginFile(const std::string& sourcePath, std::size_t index, std::size_t files) {
    fileLine_ = files > 1 ? res::Filled(res::IDS_PROGRESS_FILE,
                                        {split::FileNamePart(sourcePath), std::to_string(index + 1),
                                         std::to_string(files)})
                          : std::string();
}

void SaveProgress::BeginPart(const std::string& path, int k, int place, int parts,
                             std::uint64_t bytes) {
    doneBytes_ += partBytes_;
    partBytes_ = bytes;
    const std::string name = split::FileNamePart(path);
    partLine_ = res::Filled(res::IDS_PROGRESS_SAVING, {name});
    if (parts > 0) {
        partLine_ +=
            "\n" + res::Filled(res::IDS_PROGRESS_PART,
                               {std::to_string(place), std::to_string(parts), std::to_string(k)});
    }
    Show(0);
}

namespace {

// A time left as m:ss, or h:mm:ss.
std::string Duration(double seconds) {
    const auto whole = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

}  // namespace

void SaveProgress::Show(int percent) {
    const int value = std::clamp(percent, 0, 100);
    std::string text = partLine_;
    int bar = value;
    if (totalBytes_ > 0) {
        const std::uint64_t written = std::min(
            totalBytes_, doneBytes_ + partBytes_ * static_cast<std::uint64_t>(value) / 100);
        bar = static_cast<int>(written * 100 / totalBytes_);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        const std::string sizes[2] = {ExactSize(written), ExactSize(totalBytes_)};
        text += "\n" +
                (written > 0 && elapsed > 0.0
                     ? res::Filled(res::IDS_PROGRESS_BYTES,
                                   {sizes[0], sizes[1],
                                    Duration(elapsed * static_cast<double>(totalBytes_ - written) /
                                             static_cast<double>(written))})
                     : res::Filled(res::IDS_PROGRESS_BYTES_START, {sizes[0], sizes[1]}));
    }
    if (!fileLine_.empty()) text = fileLine_ + "\n" + text;
    const QString label = QString::fromStdString(text);
    const bool first = percent == 0;
    QMetaObject::invokeMethod(
        dialog_.get(),
        [dialog = dialog_.get(), label, bar, first] {
            // A late step of a part must not move the bar of the next one back.
            if (!first && !dialog->isVisible()) return;
            dialog->setLabelText(label);
            dialog->setValue(bar);
        },
        Qt::QueuedConnection);
}

bool SaveProgress::OnProgress(int percent) {
    if (whileSaving) whileSaving(percent);
    if (!cancelled_) Show(percent);
    return !cancelled_;
}

}  // namespace ui
