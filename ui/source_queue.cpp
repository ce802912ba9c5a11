/*
 * Shows the files of a run as table rows and keeps them in step with files_: row i stands for
 * files_[i]. SetFiles rebuilds both together, and the setters then fill the cells of a row by its
 * position. Selecting a row reports its path through chosen; Remove rebuilds the list without the
 * current row and reports changed.
 */
#include "ui/source_queue.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "res/string_table.h"
#include "split/naming.h"

namespace ui {

SourceQueue::SourceQueue(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QString::fromUtf8(res::Text(res::IDS_QUEUE_LABEL).data()), this));
    top->addStretch(1);
    remove = new QPushButton(QString::fromUtf8(res::Text(res::IDS_QUEUE_REMOVE).data()), this);
    remove->setObjectName("removeFile");
    top->addWidget(remove);
    column->addLayout(top);
    table = new QTreeWidget(this);
    table->setObjectName("queue");
    table->setAccessibleName(QStringLiteral("Files"));
    table->setRootIsDecorated(false);
    table->setHeaderLabels(
        QString::fromUtf8(res::Text(res::IDS_QUEUE_COLUMNS).data()).split(QLatin1Char('|')));
    table->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The header and four files in view; more scroll.
    table->setFixedHeight(6 * fontMetrics().lineSpacing() + 2 * table->frameWidth());
    column->addWidget(table);
    connect(table, &QTreeWidget::currentItemChanged, this, [this] {
        // The index is -1 when no row is current, so it is tested before the cast to an unsigned
        // type.
        const int row = table->indexOfTopLevelItem(table->currentItem());
        if (row >= 0 && static_cast<std::size_t>(row) < files_.size()) {
            emit chosen(files_[static_cast<std::size_t>(row)]);
        }
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        const int row = table->indexOfTopLevelItem(table->currentItem());
        if (row < 0 || static_cast<std::size_t>(row) >= files_.size()) return;
        // Works on a copy and lets SetFiles replace list and rows together. That clears the texts
        // of all rows and makes the first one current without emitting chosen, so a listener has
        // to refresh on changed. Removing one of two files also hides the queue.
        std::vector<std::string> rest = files_;
        rest.erase(rest.begin() + row);
        SetFiles(rest);
        emit changed();
    });
    hide();
}

void SourceQueue::SetFiles(const std::vector<std::string>& paths) {
    files_ = paths;
    // Clearing the table and setting the current row would otherwise emit chosen during the
    // rebuild. The block lasts until the function returns.
    const QSignalBlocker quiet(table);
    table->clear();
    for (const std::string& path : files_) {
        auto* item = new QTreeWidgetItem(
            QStringList{QString::fromStdString(split::FileNamePart(path)),
                        {},
                        {},
                        QString::fromUtf8(res::Text(res::IDS_QUEUE_WAITING).data())});
        // The row shows only the file name; the full path here tells files of the same name apart.
        item->setToolTip(0, QFile::decodeName(path.c_str()));
        table->addTopLevelItem(item);
    }
    if (!files_.empty()) table->setCurrentItem(table->topLevelItem(0));
    setVisible(files_.size() > 1);
}

void SourceQueue::SetColumn(std::size_t i, int column, const std::string& text) {
    // An index past the end is ignored. Indexes are present positions: after a removal, i means
    // the file that moved up into that row.
    if (i >= files_.size()) return;
    QTreeWidgetItem* item = table->topLevelItem(static_cast<int>(i));
    item->setText(column, QString::fromStdString(text));
    item->setToolTip(column, QString::fromStdString(text));
}

void SourceQueue::SetFacts(std::size_t i, const std::string& text) {
    SetColumn(i, 1, text);
}

void SourceQueue::SetParts(std::size_t i, const std::string& text) {
    SetColumn(i, 2, text);
}

void SourceQueue::SetOutcome(std::size_t i, const std::string& text) {
    SetColumn(i, 3, text);
}

// Read back from the table, which holds the only copy: the waiting text until SetOutcome replaces
// it, and empty for an index past the end.
std::string SourceQueue::Outcome(std::size_t i) const {
    if (i >= files_.size()) return {};
    return table->topLevelItem(static_cast<int>(i))->text(3).toStdString();
}

}  // namespace ui
