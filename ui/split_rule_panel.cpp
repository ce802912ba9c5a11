#include "ui/split_rule_panel.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <initializer_list>

#include "res/string_table.h"
#include "split/cut_targets.h"
#include "split/times.h"
#include "ui/cut_list_panel.h"
#include "ui/locale_numbers.h"
#include "ui/output_folder.h"
#include "ui/source_queue.h"

namespace ui {

namespace {

QString Text(res::StringId id) {
    return QString::fromUtf8(res::Text(id).data());
}

// The sizes offered, in bytes as --max-size counts them; the last choice takes a size typed.
constexpr std::uint64_t kFat32Most = 4294967295ULL;  // 4 GiB - 1 byte
constexpr std::uint64_t kTwoGiB = 2147483648ULL;     // 2GiB
constexpr std::uint64_t k700MB = 700000000ULL;       // 700M

// A page of pages: its label, then the controls in a row, the last one stretched; the label
// leads to the first.
void AddRowPage(QStackedWidget* pages, res::StringId label,
                std::initializer_list<QWidget*> controls) {
    auto* page = new QWidget(pages);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(Text(label), page);
    text->setBuddy(*controls.begin());
    row->addWidget(text);
    for (QWidget* control : controls)
        row->addWidget(control, control == *(controls.end() - 1) ? 1 : 0);
    pages->addWidget(page);
}

}  // namespace

SplitRulePanel::SplitRulePanel(QWidget* parent) : QWidget(parent) {
    setObjectName("splitRules");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    atTimes = new QRadioButton(Text(res::IDS_MODE_AT_TIMES), this);
    atTimes->setObjectName("atTimes");
    every = new QRadioButton(Text(res::IDS_MODE_EVERY), this);
    every->setObjectName("every");
    atMost = new QRadioButton(Text(res::IDS_MODE_AT_MOST), this);
    atMost->setObjectName("atMost");
    radios_ = new QButtonGroup(this);
    radios_->setExclusive(false);  // none is checked while a mode of the window's own is
    radios_->addButton(atTimes, AtTimes);
    radios_->addButton(every, Every);
    radios_->addButton(atMost, AtMost);
    // The window puts the radios beside its own modes' (they are one choice); the panel holds
    // what the mode chosen takes.
    for (QRadioButton* radio : {atTimes, every, atMost}) radio->setAutoExclusive(false);

    // Where the cuts land: in the panel's row for the modes by a rule, where At most says why
    // it takes no choice; the window's own modes take it into rows they have (PlaceSnapChoice).
    snapPick = new QWidget(this);
    snapPick->setObjectName("snapPick");
    auto* pickLine = new QHBoxLayout(snapPick);
    pickLine->setContentsMargins(0, 0, 0, 0);
    snapLabel_ = new QLabel(Text(res::IDS_SNAP_LABEL), snapPick);
    snapChoice = new QComboBox(snapPick);
    snapChoice->setObjectName("snapChoice");
    snapChoice->addItem(Text(res::IDS_SNAP_BEFORE), static_cast<int>(split::Snap::Before));
    snapChoice->addItem(Text(res::IDS_SNAP_NEAREST), static_cast<int>(split::Snap::Nearest));
    snapChoice->addItem(Text(res::IDS_SNAP_AFTER), static_cast<int>(split::Snap::After));
    snapChoice->setCurrentIndex(snapChoice->findData(static_cast<int>(StoredSnap())));
    snapLabel_->setBuddy(snapChoice);
    pickLine->addWidget(snapLabel_);
    pickLine->addWidget(snapChoice);

    pages_ = new QStackedWidget(this);
    cutList = new CutListPanel(pages_);
    pages_->addWidget(cutList);

    everyEdit = new QLineEdit;
    everyEdit->setObjectName("everyEdit");
    everyEdit->setPlaceholderText(QStringLiteral("10:00"));
    everyEdit->setToolTip(Text(res::IDS_CUT_AT_TIP));
    AddRowPage(pages_, res::IDS_EVERY_LABEL, {everyEdit});

    sizeChoice = new QComboBox;
    sizeChoice->setObjectName("sizeChoice");
    sizeChoice->addItem(Text(res::IDS_SIZE_FAT32), QVariant::fromValue<qulonglong>(kFat32Most));
    sizeChoice->addItem(Text(res::IDS_SIZE_2GIB), QVariant::fromValue<qulonglong>(kTwoGiB));
    sizeChoice->addItem(Text(res::IDS_SIZE_700MB), QVariant::fromValue<qulonglong>(k700MB));
    sizeChoice->addItem(Text(res::IDS_SIZE_OTHER), QVariant::fromValue<qulonglong>(0));
    sizeEdit = new QLineEdit;
    sizeEdit->setObjectName("sizeEdit");
    sizeEdit->setPlaceholderText(QStringLiteral("1.5GiB"));
    sizeEdit->setEnabled(false);
    AddRowPage(pages_, res::IDS_AT_MOST_LABEL, {sizeChoice, sizeEdit});
    pages_->addWidget(new QWidget(pages_));  // for the modes of the window's own: nothing here
    column->addWidget(pages_);

    snapRow_ = new QWidget(this);
    snapLine_ = new QHBoxLayout(snapRow_);
    snapLine_->setContentsMargins(0, 0, 0, 0);
    snapNote = new QLabel(Text(res::IDS_SNAP_AT_MOST), snapRow_);
    snapNote->setObjectName("snapNote");
    snapNote->setWordWrap(true);
    snapNote->hide();
    snapLine_->addWidget(snapPick);
    snapLine_->addWidget(snapNote, 1);
    snapLine_->addStretch(0);
    column->addWidget(snapRow_);

    ruleLine = new QLabel(this);
    ruleLine->setObjectName("ruleLine");
    ruleLine->setWordWrap(true);
    ruleLine->setMinimumHeight(2 * fontMetrics().lineSpacing());
    ruleLine->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(ruleLine);

    auto* names = new QHBoxLayout;
    auto* nameLabel = new QLabel(Text(res::IDS_NAME_LABEL), this);
    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName("nameEdit");
    nameEdit->setPlaceholderText(QStringLiteral("{name}_{k}"));
    nameEdit->setToolTip(Text(res::IDS_NAME_TIP));
    nameLabel->setBuddy(nameEdit);
    nameLine = new QLabel(this);
    nameLine->setObjectName("nameLine");
    // One line, cut to the width the window gives it: long names must not make it taller.
    nameLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(nameLabel);
    names->addWidget(nameEdit, 1);
    column->addLayout(names);
    column->addWidget(nameLine);

    queue = new SourceQueue(this);
    column->addWidget(queue);

    connect(radios_, &QButtonGroup::idClicked, this, [this](int id) {
        Show(static_cast<SplitMode>(id));
        emit modeChosen(static_cast<SplitMode>(id));
    });
    connect(cutList, &CutListPanel::changed, this, &SplitRulePanel::changed);
    connect(everyEdit, &QLineEdit::textChanged, this, &SplitRulePanel::changed);
    connect(sizeEdit, &QLineEdit::textChanged, this, &SplitRulePanel::changed);
    connect(sizeChoice, &QComboBox::currentIndexChanged, this, [this] {
        sizeEdit->setEnabled(sizeChoice->currentData().toULongLong() == 0);
        emit changed();
    });
    connect(nameEdit, &QLineEdit::textChanged, this, &SplitRulePanel::changed);
    connect(snapChoice, &QComboBox::currentIndexChanged, this, [this] {
        StoreSnap(static_cast<split::Snap>(snapChoice->currentData().toInt()));
        emit changed();
    });
    // Enter in a box of the panel takes what was typed; it neither starts a run nor closes the
    // window, as Enter elsewhere in it would.
    for (QLineEdit* edit : {everyEdit, sizeEdit, nameEdit}) edit->installEventFilter(this);
    for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(false);
    Show(TwoSegments);
}

bool SplitRulePanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return true;
    }
    return QWidget::eventFilter(watched, event);
}

std::optional<SplitMode> SplitRulePanel::Mode() const {
    for (QRadioButton* radio : {atTimes, every, atMost}) {
        if (radio->isChecked()) return static_cast<SplitMode>(radios_->id(radio));
    }
    return std::nullopt;
}

void SplitRulePanel::Show(SplitMode mode) {
    for (QRadioButton* radio : {atTimes, every, atMost}) {
        radio->setChecked(radios_->id(radio) == mode);
    }
    const int page = mode == AtTimes ? 0 : mode == Every ? 1 : mode == AtMost ? 2 : 3;
    pages_->setCurrentIndex(page);
    // The stack takes the room of the page in view, not of its largest; the modes of the
    // window's own take none, so that the window keeps the size it had without the panel.
    for (int i = 0; i < pages_->count(); ++i) {
        const auto policy = i == page ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        pages_->widget(i)->setSizePolicy(policy, policy);
    }
    const bool byRule = CutsByRule(mode);
    pages_->setVisible(byRule);
    ruleLine->setVisible(byRule);
    if (!byRule) ruleLine->clear();
    // The modes by a rule have the choice in the panel; the window's own take it into theirs.
    snapRow_->setVisible(byRule);
    if (byRule && snapLine_->indexOf(snapPick) < 0) snapLine_->insertWidget(0, snapPick);
    // At most's cuts are the key frames themselves: there is no choice to make, and it says so.
    snapPick->setVisible(mode != AtMost);
    snapNote->setVisible(mode == AtMost);
}

std::variant<engine::CutRule, std::string> SplitRulePanel::Rule(SplitMode mode) const {
    engine::CutRule rule;
    if (mode == AtTimes) {
        rule.kind = engine::CutRule::Kind::AtTimes;
        rule.times = cutList->Times();
        return rule;
    }
    std::string why;
    if (mode == Every) {
        rule.kind = engine::CutRule::Kind::Every;
        const std::string text = everyEdit->text().trimmed().toStdString();
        const std::optional<split::TimeSpec> duration = split::ParseTime(TypedNumber(text), &why);
        if (!duration) return res::Filled(res::IDS_EVERY_MALFORMED, {text});
        rule.every = *duration;
        return rule;
    }
    rule.kind = engine::CutRule::Kind::MaxSize;
    rule.maxSize = sizeChoice->currentData().toULongLong();
    if (rule.maxSize == 0) {
        const std::string text = sizeEdit->text().trimmed().toStdString();
        const std::optional<std::uint64_t> size = split::ParseByteSize(text, &why);
        if (!size) return res::Filled(res::IDS_SIZE_MALFORMED, {text});
        rule.maxSize = *size;
    }
    return rule;
}

split::Snap SplitRulePanel::Snap(SplitMode mode) const {
    if (mode == AtMost) return split::Snap::Before;
    return static_cast<split::Snap>(snapChoice->currentData().toInt());
}

std::variant<std::optional<split::NameTemplate>, std::string> SplitRulePanel::Names() const {
    const std::string text = nameEdit->text().toStdString();
    if (text.empty()) return std::optional<split::NameTemplate>();
    std::string why;
    std::optional<split::NameTemplate> pattern = split::ParseNameTemplate(text, &why);
    if (!pattern) return res::Filled(res::IDS_NAME_MALFORMED, {why});
    return pattern;
}

}  // namespace ui
