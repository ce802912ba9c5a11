// The window's modes by a rule ("At these times", "Every", "At most"), the part names and the
// queue of files: the main window's side of the panel under its pictures (ui/split_rule_panel.h),
// kept apart from the window's own two modes.
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QTreeWidget>
#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "engine/engine.h"
#include "engine/rule_cuts.h"
#include "engine/split_wiring.h"
#include "platform/message_box.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/file_chooser.h"
#include "res/dialog_templates.h"
#include "res/string_table.h"
#include "split/cut_list_file.h"
#include "split/naming.h"
#include "split/split_run.h"
#include "ui/cut_list_panel.h"
#include "ui/cut_report.h"
#include "ui/main_dialog.h"
#include "ui/source_queue.h"
#include "ui/split_rule_panel.h"

namespace ui {

using namespace platform::qt;

namespace {

// The file name of path, for the words about it.
std::string ShortName(const std::string& path) {
    return split::FileNamePart(path);
}

}  // namespace

// Titles live in the cut list, so they count in the AtTimes mode alone. In the other modes the
// title is empty even when the list still holds names from earlier.
std::string MainDialog::TitleOf(int k) const {
    if (splitMode != AtTimes) return {};
    return split::PartTitle(rulePanel_->cutList->Titles(), k);
}

// The panel does the reading: Import gives back words when it refuses the file and nothing when it
// took it. A cancelled chooser changes nothing, and a refusal leaves the file line as it was.
void MainDialog::OnImportCuts() {
    CutListPanel* cuts = rulePanel_->cutList;
    const std::optional<std::string> path =
        CurrentFileChooser().OpenFile({this,
                                       std::string(res::Text(res::IDS_CUT_LIST_IMPORT_TITLE)),
                                       std::string(res::Text(res::IDS_CUT_LIST_FILTER)),
                                       {}});
    if (!path) return;
    if (const auto refused = cuts->Import(*path)) {
        AfxMessageBox(this,
                      res::Filled(res::IDS_CUT_LIST_IMPORT_REFUSED, {ShortName(*path), *refused}));
        return;
    }
    // Counted from the panel after the import, so the line tells what the list now holds.
    const std::string count = std::to_string(cuts->Times().size());
    cuts->fileLine->setText(QString::fromStdString(
        res::Filled(cuts->Named() ? res::IDS_CUT_LIST_IMPORTED_NAMED : res::IDS_CUT_LIST_IMPORTED,
                    {count, ShortName(*path)})));
}

// An empty list or a cancelled chooser ends this without a word. The file is touched only after
// the question about replacing has been answered, and the file line changes only once the write
// has succeeded.
void MainDialog::OnExportCuts() {
    CutListPanel* cuts = rulePanel_->cutList;
    if (cuts->Times().empty()) return;
    const std::optional<std::string> path =
        CurrentFileChooser().SaveFile({this,
                                       std::string(res::Text(res::IDS_CUT_LIST_EXPORT_TITLE)),
                                       std::string(res::Text(res::IDS_CUT_LIST_FILTER)),
                                       {}});
    if (!path) return;
    // The chooser's path is a string of bytes, and Qt's file classes want a QString. decodeName
    // turns it by the file system's encoding, so the check for an existing file and the write use
    // the same name.
    const QString name = QFile::decodeName(QByteArray::fromStdString(*path));
    // Something there already is replaced only when the user says so.
    if (QFile::exists(name) &&
        AfxMessageBox(this, res::Filled(res::IDS_CUT_LIST_REPLACE_QUESTION, {*path}),
                      MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    // The path goes in with the request, and the form the text took comes back beside it, to be
    // named in the closing words.
    const auto [text, form] = cuts->ExportText(*path);
    // Written beside it and put in its place whole, so that a failed write leaves what was there.
    QSaveFile file(name);
    // The three steps stop at the first failure. A short write counts as one, so commit is not
    // reached with part of the text; without commit, QSaveFile drops its temporary file when it
    // goes out of scope.
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(text.data(), static_cast<qint64>(text.size())) ==
                             static_cast<qint64>(text.size()) &&
                         file.commit();
    if (!written) {
        AfxMessageBox(this, res::Filled(res::IDS_CUT_LIST_CANNOT_WRITE,
                                        {*path, file.errorString().toStdString()}));
        return;
    }
    const res::StringId formName = form == split::CutListForm::Csv ? res::IDS_CUT_FORM_CSV
                                   : form == split::CutListForm::Chapters
                                       ? res::IDS_CUT_FORM_CHAPTERS
                                       : res::IDS_CUT_FORM_PLAIN;
    cuts->fileLine->setText(QString::fromStdString(res::Filled(
        res::IDS_CUT_LIST_EXPORTED, {std::to_string(cuts->Times().size()), ShortName(*path),
                                     std::string(res::Text(formName))})));
}

// Makes the panel and ties its signals to the window. The other methods here use rulePanel_
// without a check, so this must run before them. The window is the panel's parent and so its
// owner.
void MainDialog::ConnectRulePanel() {
    rulePanel_ = new SplitRulePanel(this);
    connect(rulePanel_, &SplitRulePanel::modeChosen, this, &MainDialog::OnRuleMode);
    connect(rulePanel_, &SplitRulePanel::changed, this, [this] {
        UpdateCutReport();
        ShowCutPicture();
    });
    CutListPanel* cuts = rulePanel_->cutList;
    cuts->refusal = [this](const std::string& why) { AfxMessageBox(this, why); };
    // CutTarget is asked at the moment of the click, not when the connection is made. AddFrame
    // hands back words when it will not take the frame.
    connect(cuts, &CutListPanel::addAsked, this, [this, cuts] {
        if (const auto refused = cuts->AddFrame(CutTarget())) AfxMessageBox(this, *refused);
    });
    // The slider and the pictures follow the cut chosen in the list.
    connect(cuts, &CutListPanel::chosen, this, [this](std::int32_t frame) { SetExactCut(frame); });
    connect(cuts, &CutListPanel::stepAsked, this, &MainDialog::OnStepChosenCut);
    connect(cuts, &CutListPanel::importAsked, this, &MainDialog::OnImportCuts);
    connect(cuts, &CutListPanel::exportAsked, this, &MainDialog::OnExportCuts);
    connect(rulePanel_->queue, &SourceQueue::chosen, this, [this](const std::string& path) {
        // The file in view stays put while a run is going, and choosing the file already shown
        // does not load it a second time.
        if (running_ || path == sourcePath) return;
        sourcePath = path;
        TakeChosenFile();
    });
    connect(rulePanel_->queue, &SourceQueue::changed, this, [this] {
        // The file in view taken out of the queue: the first that is left is shown.
        const std::vector<std::string>& left = rulePanel_->queue->Files();
        // With A, B and C queued and B in view, taking out B brings up A, while taking out C
        // leaves B where it is. An emptied queue leaves the last file in view.
        if (!left.empty() && std::find(left.begin(), left.end(), sourcePath) == left.end()) {
            sourcePath = left.front();
            TakeChosenFile();
        }
    });
    // Tab reaches the panel's controls after the window's own modes, as they stand below them.
    QWidget* before = GetDlgItem(res::IDC_EQUAL_SEGMENTS);
    // Each widget is linked behind the one before it, so the chain starts at the equal segments
    // radio and follows the order findChildren gives. Widgets that Tab does not reach are left
    // out, as they would be links nobody can stop at.
    for (QWidget* widget : rulePanel_->findChildren<QWidget*>()) {
        if ((widget->focusPolicy() & Qt::TabFocus) == 0) continue;
        setTabOrder(before, widget);
        before = widget;
    }
}

// The queue is run only if it has at least two files and the file in view is among them. With A
// and B queued and C in view, the run is C alone; with just one file queued, it is the file in
// view.
std::vector<std::string> MainDialog::RunFiles() const {
    const std::vector<std::string>& queued = rulePanel_->queue->Files();
    if (queued.size() > 1 && std::find(queued.begin(), queued.end(), sourcePath) != queued.end()) {
        return queued;
    }
    return {sourcePath};
}

void MainDialog::OnRuleMode(SplitMode mode) {
    splitMode = mode;
    // The window's own two radios and the panel's are one choice.
    for (int id : {res::IDC_TWO_SEGMENTS, res::IDC_EQUAL_SEGMENTS}) {
        auto* radio = DlgItem<QRadioButton>(id);
        // Qt does not let the checked button of an exclusive group be unchecked, so
        // setChecked(false) would leave it marked. Exclusiveness is lifted for the change and put
        // back afterwards, so that the two radios work as a pair again.
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(true);
    }
    ShowModeGroup(mode);
    ShowCutPicture();
}

// There are three outcomes: a template, no template wanted, and a template refused. The last two
// both give nullopt and differ only in why, which is written on a refusal and otherwise left
// untouched. A caller that must tell them apart has to pass an empty string and look whether it
// was filled.
std::optional<split::NameTemplate> MainDialog::NamesGiven(std::string* why) const {
    auto names = rulePanel_->Names();
    if (auto* refused = std::get_if<std::string>(&names)) {
        if (why != nullptr) *why = *refused;
        return std::nullopt;
    }
    return std::get<std::optional<split::NameTemplate>>(std::move(names));
}

// Reads the folder box and the name settings as they stand now. A run goes by its RunSettings
// instead, see PrepareFile. A refused template counts here as none at all.
std::string MainDialog::PartPathOf(const std::string& source, int k) const {
    return split::OutputPath(source, split::OutputPrefix(folderEdit->text().toStdString()), k,
                             NamesGiven(), TitleOf(k));
}

// Shows one of three things: why the template was refused, which two parts would get the same
// name, or one or two sample names. The samples use the real source path when there is one, and an
// ellipsis in its place before a file is chosen.
void MainDialog::ShowNames() {
    QLabel* line = rulePanel_->nameLine;
    std::string why;
    const std::optional<split::NameTemplate> names = NamesGiven(&why);
    std::string text;
    if (!why.empty()) {
        text = why;
    } else {
        const std::string source = sourcePath.empty() ? std::string("\u2026") : sourcePath;
        // Without a plan two parts are assumed, so that a template giving both the same name is
        // noticed before anything is planned. A plan of five parts has numbers 0 to 4 compared,
        // and a plan of one part leads to the wording with a single example.
        const std::size_t parts =
            shownParts_.parts.empty() ? 2 : std::max<std::size_t>(shownParts_.parts.size(), 1);
        std::vector<int> numbers(parts);
        for (std::size_t k = 0; k < parts; ++k) numbers[k] = static_cast<int>(k);
        const std::vector<std::string> titles =
            splitMode == AtTimes ? rulePanel_->cutList->Titles() : std::vector<std::string>();
        // Names are compared only when a template is in use; without one there is no clash to
        // report here.
        const auto same =
            names ? split::PartsWithOneName(*names, source, numbers, titles) : std::nullopt;
        if (same) {
            text = res::Filled(
                res::IDS_NAME_CLASH,
                {std::to_string(same->first), std::to_string(same->second),
                 split::TemplateFileName(*names, source, same->first, TitleOf(same->first))});
        } else if (parts == 1) {
            text = res::Filled(res::IDS_NAME_EXAMPLE, {split::FileNamePart(PartPathOf(source, 0))});
        } else {
            text =
                res::Filled(res::IDS_NAME_EXAMPLES, {split::FileNamePart(PartPathOf(source, 0)),
                                                     split::FileNamePart(PartPathOf(source, 1))});
        }
        // Names in the list name the files only through {title}: say so where they are lost.
        if (splitMode == AtTimes && rulePanel_->cutList->Named() &&
            (!names || !split::UsesTitle(*names))) {
            text += "\n" + std::string(res::Text(res::IDS_NAME_TITLE_HINT));
        }
    }
    // The label gets the text shortened in the middle to its present width, and the tooltip gets
    // it whole. As the shortening depends on the width, this same method is handed to
    // RefillOnResize to do it again.
    const QString whole = QString::fromStdString(text);
    line->setText(line->fontMetrics().elidedText(whole, Qt::ElideMiddle, line->width()));
    line->setToolTip(whole);
    RefillOnResize(line, [this] { ShowNames(); });
    ShowFirstOutputPath();
}

// Turns the panel's rule into a plan for the file in view: the rule becomes target frames, the
// planner makes parts of them, and the table, timeline, offsets, names and queue row are drawn
// from the result. shownParts_ is replaced only when the cuts are accepted; on a refusal or an
// empty box it stays as it was on entry.
void MainDialog::ShowRulePlan(const std::string& prefix) {
    QLabel* line = rulePanel_->ruleLine;
    std::string refusal;
    auto rule = rulePanel_->Rule(splitMode);
    // A box with nothing but spaces counts as empty. The size box matters only while it is
    // enabled. This is tested before the rule's own refusal, so an untouched box does not greet
    // the user with a complaint.
    const bool nothingGiven =
        (splitMode == Every && rulePanel_->everyEdit->text().trimmed().isEmpty()) ||
        (splitMode == AtMost && rulePanel_->sizeEdit->isEnabled() &&
         rulePanel_->sizeEdit->text().trimmed().isEmpty());
    if (nothingGiven) {
        // Nothing to plan yet, and nothing wrong.
    } else if (const auto* why = std::get_if<std::string>(&rule)) {
        refusal = *why;
    } else {
        const engine::CutRule& cutRule = std::get<engine::CutRule>(rule);
        const std::optional<split::NameTemplate> names = NamesGiven();
        const std::vector<std::string> titles =
            splitMode == AtTimes ? rulePanel_->cutList->Titles() : std::vector<std::string>();
        const auto partPath = [this, &prefix, names, titles](int k) {
            return split::OutputPath(sourcePath, prefix, k, names, split::PartTitle(titles, k));
        };
        if (names) planner_.SetPartPath(partPath);
        const engine::RuleCuts cuts = engine::CutsOfRule(cutRule, partPath);
        // An empty refusal means that cuts holds the list of frames. The std::get below relies on
        // that, as it would throw on the other alternative.
        refusal = RuleRefusal(cuts, cutRule, engine::VideoLength(), engine::VideoFrameClock());
        if (refusal.empty()) {
            const auto& targets = std::get<std::vector<std::int32_t>>(cuts);
            // Cuts by size go to the planner without a snap or asked times. The other kinds bring
            // both, so that each target can be moved to a key frame and compared with the time
            // that was typed.
            shownParts_ =
                cutRule.kind == engine::CutRule::Kind::MaxSize
                    ? planner_.CutList(sourcePath, prefix, targets)
                    : planner_.CutList(sourcePath, prefix, targets, rulePanel_->Snap(splitMode),
                                       engine::TargetTimesNs(cutRule, targets.size()));
            // A list without times is still planned and drawn, while the line says that there are
            // no cuts. RuleReady looks at the list itself, so having parts in the plan is not
            // enough to start such a run.
            if (cutRule.kind == engine::CutRule::Kind::AtTimes && cutRule.times.empty()) {
                refusal = std::string(res::Text(res::IDS_RULE_NO_CUTS));
            }
        }
    }
    // An accepted rule clears the line. RuleReady reads this text back as its reason for refusing
    // a run, so it must hold the refusal and nothing else.
    line->setText(QString::fromStdString(refusal));
    // The table comes before the offsets, which are added to the text of its rows, and the names
    // come after the plan because they count its parts.
    ShowPartsTable();
    ShowTimelineCuts();
    ShowCutOffsets();
    ShowNames();
    // The queue shows what the rule gives the file in view.
    const std::vector<std::string>& queued = rulePanel_->queue->Files();
    for (std::size_t i = 0; i < queued.size(); ++i) {
        if (queued[i] != sourcePath) continue;
        std::uint64_t bytes = 0;
        std::size_t written = 0;
        // A skipped part adds neither to the count nor to the size. With three parts, one of them
        // skipped and the others planned at 400 and 600 bytes, the row tells of 2 parts and 1000
        // bytes.
        for (const PlannedPart& part : shownParts_.parts) {
            if (part.skipped()) continue;
            ++written;
            if (part.plan) bytes += part.plan->bytes;
        }
        // The refusal takes the row only when there are no parts to tell of; a refusal beside a
        // plan stays in the rule line.
        rulePanel_->queue->SetParts(
            i, refusal.empty() || !shownParts_.parts.empty()
                   ? res::Filled(res::IDS_QUEUE_PARTS, {std::to_string(written), ExactSize(bytes)})
                   : refusal);
    }
}

void MainDialog::ShowCutOffsets() {
    // Each cut asked for, where it lands and how far that is from the time asked: beside the
    // cut in the list, and in the start of the part it begins.
    std::vector<std::optional<split::CutPlace>> places;
    auto* table = DlgItem<QTreeWidget>(res::IDC_PARTS_TABLE);
    const split::FrameClock clock = sourceFacts_ ? sourceFacts_->clock : split::FrameClock{};
    for (std::size_t i = 0; i < shownParts_.parts.size(); ++i) {
        const PlannedPart& part = shownParts_.parts[i];
        // Part k begins at cut k - 1, and part 0 begins at no cut. The list grows as needed: parts
        // 0, 1 and 3 fill slots 0 and 2 of three, and slot 1 stays empty, so that a place is not
        // shown beside the wrong cut.
        if (part.k >= 1) {
            places.resize(std::max<std::size_t>(places.size(), static_cast<std::size_t>(part.k)));
            places[static_cast<std::size_t>(part.k) - 1] = part.cut;
        }
        // Row i of the table is taken to be part i of the plan; a missing row is passed over
        // below.
        QTreeWidgetItem* item = table->topLevelItem(static_cast<int>(i));
        // At most's cuts are the key frames themselves: no time was asked.
        if (!part.cut || !clock.valid() || item == nullptr || splitMode == AtMost) continue;
        // The new text is built around the text already in the cell, so the rows must be freshly
        // filled: a second pass over the same rows would add the offset twice.
        item->setText(
            1, QString::fromStdString(res::Filled(
                   res::IDS_PART_START_OFFSET,
                   {item->text(1).toStdString(),
                    split::FormatOffsetSeconds(split::CutOffsetSeconds(*part.cut, clock))})));
    }
    if (splitMode == AtTimes) rulePanel_->cutList->SetPlaces(std::move(places));
}

// Moves the chosen cut to the next or previous key frame. Nothing happens without a chosen cut or
// loaded streams, or when there is no key frame further on in that direction.
void MainDialog::OnStepChosenCut(bool later) {
    CutListPanel* cuts = rulePanel_->cutList;
    const std::optional<std::int32_t> chosen = cuts->ChosenFrame();
    if (!chosen || !engine::EngineStreamsLoaded()) return;
    // From the key frame the chosen cut lands on.
    const KeyFrameSearch search = [](std::int32_t frame) {
        return engine::FindVideoKeyFrame(frame);
    };
    // The step starts where the cut lands, not where it was asked. If a cut asked at frame 130
    // lands on 120, with key frames at 60 and 180 around it, the steps lead to 60 and 180;
    // searching back from 130 would find 120 again. A landing below zero is taken as frame 0.
    const std::int32_t lands = std::max(
        0, split::CutLanding(rulePanel_->Snap(splitMode), engine::VideoLength(), search, *chosen));
    const std::optional<std::int32_t> key = later
                                                ? NextKeyFrame(search, engine::VideoLength(), lands)
                                                : PreviousKeyFrame(search, lands);
    if (!key) return;
    if (const auto refused = cuts->MoveChosen(*key)) AfxMessageBox(this, *refused);
}

// The last check before a run, made on the file in view: first the names, whatever the mode, then
// the rule if the mode cuts by one. A false result has already been explained in a message box.
// PrepareFile checks each file of the run again, since the others may have different lengths.
bool MainDialog::RuleReady() {
    std::string why;
    const std::optional<split::NameTemplate> names = NamesGiven(&why);
    if (!why.empty()) {
        AfxMessageBox(this, res::Filled(res::IDS_NAMES_REFUSED, {why}));
        return false;
    }
    // An empty plan still has parts 0 and 1 compared.
    const std::size_t parts = std::max<std::size_t>(shownParts_.parts.size(), 2);
    std::vector<int> numbers(parts);
    for (std::size_t k = 0; k < parts; ++k) numbers[k] = static_cast<int>(k);
    if (names) {
        const std::vector<std::string> titles =
            splitMode == AtTimes ? rulePanel_->cutList->Titles() : std::vector<std::string>();
        if (const auto same = split::PartsWithOneName(*names, sourcePath, numbers, titles)) {
            AfxMessageBox(
                this,
                res::Filled(res::IDS_NAMES_REFUSED,
                            {res::Filled(res::IDS_NAME_CLASH,
                                         {std::to_string(same->first), std::to_string(same->second),
                                          split::TemplateFileName(*names, sourcePath, same->first,
                                                                  TitleOf(same->first))})}));
            return false;
        }
    }
    if (!CutsByRule(splitMode)) return true;
    const std::string refusal = rulePanel_->ruleLine->text().toStdString();
    // Times are checked apart from the plan, because a list without times can have a plan too.
    if (shownParts_.parts.empty() ||
        (splitMode == AtTimes && rulePanel_->cutList->Times().empty())) {
        // The rule line is blank when the box was left empty, so a general reason stands in for
        // it.
        const std::string reason =
            refusal.empty() ? std::string(res::Text(res::IDS_RULE_NO_CUTS)) : refusal;
        AfxMessageBox(
            this, res::Filled(res::IDS_RULE_REFUSED, {split::FileNamePart(sourcePath), reason}));
        return false;
    }
    return true;
}

// Opens one file of the run and works out what is to be done with it, from settings and not from
// the controls. The result says whether the file was opened, whether it was refused and how many
// parts are planned; procedure does the splitting when it is called later, and is left unset on
// the early returns. The file must be open first, since the cuts depend on the engine's length and
// clock for it.
MainDialog::ReadyFile MainDialog::PrepareFile(const RunSettings& settings, std::size_t i,
                                              bool quiet) {
    ReadyFile ready;
    RunOutcome::FileRun& file = ready.run;
    file.source = settings.files[i];
    // Quietly for the plan before the run; the run's opening says what the engine says.
    if (quiet ? LoadSourceQuietly(file.source).has_value() : !engine::OpenSourceFile(file.source)) {
        // The two ways of opening report failure differently: LoadSourceQuietly by giving back a
        // value, OpenSourceFile by false. Here opened has not been set, which QueueOutcome words
        // as a file that could not be opened.
        return ready;
    }
    file.opened = true;
    // These are copies because the lambdas below take them by value: procedure is called after
    // this method has returned, when its locals are gone.
    const std::string source = file.source;
    const std::string prefix = settings.outputFolder;
    const std::optional<split::NameTemplate> names = settings.names;
    const std::vector<std::string> titles = settings.titles;
    const auto partPath = [source, prefix, names, titles](int k) {
        return split::OutputPath(source, prefix, k, names, split::PartTitle(titles, k));
    };
    std::vector<std::int32_t> targets;
    std::vector<std::int64_t> targetTimesNs;
    if (settings.rule) {
        const engine::RuleCuts cuts = engine::CutsOfRule(*settings.rule, partPath);
        file.refused =
            RuleRefusal(cuts, *settings.rule, engine::VideoLength(), engine::VideoFrameClock());
        if (!file.refused.empty()) return ready;
        targets = std::get<std::vector<std::int32_t>>(cuts);
        targetTimesNs = engine::TargetTimesNs(*settings.rule, targets.size());
        // Cuts lie between parts, so three targets make four parts.
        file.planned = static_cast<int>(targets.size()) + 1;
    } else {
        file.planned = settings.mode == TwoSegments ? 2 : settings.segmentCount;
    }
    if (names) {
        std::vector<int> numbers(static_cast<std::size_t>(file.planned));
        for (int k = 0; k < file.planned; ++k) numbers[static_cast<std::size_t>(k)] = k;
        // Checked per file, as one rule can give files different numbers of parts. A clash refuses
        // this file alone.
        if (const auto same = split::PartsWithOneName(*names, source, numbers, titles)) {
            file.refused =
                res::Filled(res::IDS_NAME_CLASH,
                            {std::to_string(same->first), std::to_string(same->second),
                             split::TemplateFileName(*names, source, same->first,
                                                     split::PartTitle(titles, same->first))});
            return ready;
        }
    }
    // The cut typed or stepped to is the shown file's; the others take the slider's place.
    const bool shown = source == settings.sourcePath;
    ready.procedure = [this, settings, source, prefix, partPath, names, targets, targetTimesNs,
                       shown](const split::SplitServices& given) {
        split::SplitServices services = given;
        // Without a template the outputPath that came with the given services stays in force.
        if (names) services.outputPath = partPath;
        services.snap = settings.snap;
        if (settings.rule) {
            split::RunCutList(source, prefix, targets, services, targetTimesNs);
        } else if (settings.mode == TwoSegments && settings.cutFrame && shown) {
            split::RunTwoSegmentsAt(source, prefix, *settings.cutFrame, services, runPreviewNames_);
        } else if (settings.mode == TwoSegments) {
            // A file other than the shown one gets a pair of strings of its own, so that its run
            // leaves runPreviewNames_ to the file in view.
            std::string names2[2];
            split::RunTwoSegments(source, prefix, settings.sliderPosition, services,
                                  shown ? runPreviewNames_ : names2);
        } else {
            split::RunEqualSegments(source, prefix, settings.segmentCount, services);
        }
    };
    return ready;
}

// Writes the outcome of the last run into the queue's rows and returns one summary per file,
// joined by spaces. When both the run and the queue have at most one file, it touches no row and
// returns an empty string.
std::string MainDialog::QueueOutcome() {
    std::string each;
    if (lastRun_.files.size() > 1 || rulePanel_->queue->Files().size() > 1) {
        for (std::size_t i = 0; i < lastRun_.files.size(); ++i) {
            const RunOutcome::FileRun& file = lastRun_.files[i];
            // The parts of the whole run lie in one list, and firstPart marks where a file's own
            // begin. With files starting at 0, 2 and 5 and nine parts in all, the second file has
            // parts 2 to 4 and the last has 5 to 8. This needs the files in the order their parts
            // were added.
            const std::size_t end = i + 1 < lastRun_.files.size() ? lastRun_.files[i + 1].firstPart
                                                                  : lastRun_.parts.size();
            std::string words;
            if (!file.opened) {
                words = res::Text(res::IDS_QUEUE_NOT_OPENED);
            } else if (!file.refused.empty()) {
                words = res::Filled(res::IDS_QUEUE_NOT_SPLIT, {file.refused});
            } else {
                int writtenHere = 0;
                for (std::size_t p = file.firstPart; p < end; ++p) {
                    if (lastRun_.parts[p].result == engine::PartResult::Written) ++writtenHere;
                }
                // Singular or plural goes by the number planned, not the number written.
                words =
                    res::Filled(file.planned == 1 ? res::IDS_PART_WRITTEN : res::IDS_PARTS_WRITTEN,
                                {std::to_string(writtenHere), std::to_string(file.planned)});
            }
            const std::vector<std::string>& queued = rulePanel_->queue->Files();
            // The row is looked up by path, as a file of the run need not be in the queue. Such a
            // file still gets its sentence in the summary.
            const auto at = std::find(queued.begin(), queued.end(), file.source);
            if (at != queued.end()) {
                const auto row = static_cast<std::size_t>(at - queued.begin());
                rulePanel_->queue->SetOutcome(row, words);
                // A file that was not opened or was refused before its parts were counted keeps
                // what its row said about parts.
                if (file.planned > 0) {
                    rulePanel_->queue->SetParts(
                        row, res::Filled(res::IDS_QUEUE_PARTS, {std::to_string(file.planned),
                                                                ExactSize(file.plannedBytes)}));
                }
            }
            if (!each.empty()) each += " ";
            each += res::Filled(res::IDS_FILE_SUMMARY, {split::FileNamePart(file.source), words});
        }
        // The files the run did not reach: it stopped before them.
        const std::vector<std::string>& queued = rulePanel_->queue->Files();
        // With five files queued and three in the run's record, rows 3 and 4 are marked. This
        // counts on the run having gone through the queue from its first row, in the order
        // RunFiles gives.
        for (std::size_t row = lastRun_.files.size(); row < queued.size(); ++row) {
            rulePanel_->queue->SetOutcome(row, std::string(res::Text(res::IDS_RUN_STOPPED)));
        }
    }
    return each;
}

}  // namespace ui
