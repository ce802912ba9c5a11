// The files a run splits in turn, when several were dropped or opened: each file's facts, the
// parts the window's rule gives it, and what became of it. One rule applies to all; Start
// writes them one after the other.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

class QPushButton;
class QTreeWidget;

namespace ui {

class SourceQueue : public QWidget {
    Q_OBJECT
public:
    explicit SourceQueue(QWidget* parent);

    // The files of the queue, in order; fewer than two hide it.
    void SetFiles(const std::vector<std::string>& paths);
    const std::vector<std::string>& Files() const { return files_; }
    // What the table says of file i.
    void SetFacts(std::size_t i, const std::string& text);
    void SetParts(std::size_t i, const std::string& text);
    void SetOutcome(std::size_t i, const std::string& text);
    std::string Outcome(std::size_t i) const;

    QTreeWidget* table = nullptr;
    QPushButton* remove = nullptr;

signals:
    // A file was chosen in the table: the window shows it.
    void chosen(const std::string& path);
    // A file was taken out of the queue.
    void changed();

private:
    void SetColumn(std::size_t i, int column, const std::string& text);
    std::vector<std::string> files_;
};

}  // namespace ui
