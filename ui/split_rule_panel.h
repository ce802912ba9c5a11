// The window's further splits: the modes "At these times", "Every"
// and "At most" with what each takes (a list of cuts, a duration, a size), the names of the
// parts (a template, as tessaro-split's --name takes it) with the first two shown, where the
// cuts land (as --snap takes it; kept with the settings), and the queue of files a run splits
// in turn. The panel holds what the user gave; the window plans and
// runs it.
#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "engine/rule_cuts.h"
#include "split/naming.h"
#include "split/split_run.h"
#include "ui/split_mode.h"

class QButtonGroup;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QStackedWidget;

namespace ui {

class CutListPanel;
class SourceQueue;

class SplitRulePanel : public QWidget {
    Q_OBJECT
public:
    explicit SplitRulePanel(QWidget* parent);

    // The mode of the radio checked here; nullopt when none is (a mode of the window's own).
    std::optional<SplitMode> Mode() const;
    // Checks the radio of mode, or none for a mode of the window's own, and shows what it takes.
    void Show(SplitMode mode);

    // The rule of mode (AtTimes, Every, AtMost) as given; why it is not one, in words.
    std::variant<engine::CutRule, std::string> Rule(SplitMode mode) const;
    // Where the cuts of mode land: the choice, for every mode but At most (before), whose cuts
    // are the key frames themselves.
    split::Snap Snap(SplitMode mode) const;
    // The name template given; nullopt for none (the naming rule); why it is not one, in words.
    std::variant<std::optional<split::NameTemplate>, std::string> Names() const;

    QRadioButton* atTimes = nullptr;
    QRadioButton* every = nullptr;
    QRadioButton* atMost = nullptr;
    CutListPanel* cutList = nullptr;
    QLineEdit* everyEdit = nullptr;
    QComboBox* sizeChoice = nullptr;
    QLineEdit* sizeEdit = nullptr;
    QComboBox* snapChoice = nullptr;  // before, nearest, after
    QWidget* snapPick = nullptr;      // the choice with its label, where the mode in view has it
    QLabel* snapNote = nullptr;       // why At most takes no choice
    QLabel* ruleLine = nullptr;  // why the rule gives no parts, when it does not
    QLineEdit* nameEdit = nullptr;
    QLabel* nameLine = nullptr;  // the first two names, or why the template is refused
    SourceQueue* queue = nullptr;

signals:
    void modeChosen(SplitMode mode);
    // What a rule or the names take changed.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QButtonGroup* radios_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* snapRow_ = nullptr;
    QHBoxLayout* snapLine_ = nullptr;  // of snapRow_
    QLabel* snapLabel_ = nullptr;
};

}  // namespace ui
