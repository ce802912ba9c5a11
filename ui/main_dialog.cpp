#include "ui/main_dialog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QResizeEvent>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "engine/engine.h"
#include "engine/rule_cuts.h"
#include "engine/split_wiring.h"
#include "platform/message_box.h"
#include "platform/module.h"
#include "platform/os_version.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/file_chooser.h"
#include "platform/qt/recent_files.h"
#include "platform/qt/track_bar.h"
#include "platform/qt/ui_thread_message_box.h"
#include "platform/qt/up_down.h"
#include "platform/qt/wait_cursor.h"
#include "res/dialog_templates.h"
#include "res/program_icon.h"
#include "res/string_table.h"
#include "split/estimates.h"
#include "split/naming.h"
#include "split/split_run.h"
#include "ui/about_dialog.h"
#include "ui/cut_list_panel.h"
#include "ui/cut_preview.h"
#include "ui/cut_report.h"
#include "ui/desktop_launcher.h"
#include "ui/key_frame_pictures.h"
#include "ui/output_folder.h"
#include "ui/save_progress.h"
#include "ui/source_queue.h"
#include "ui/split_mode.h"
#include "ui/split_rule_panel.h"
#include "ui/timeline.h"

namespace ui {

using namespace platform::qt;

SplitMode splitMode = TwoSegments;

namespace {

// OnBrowse lives with the output folder (ui/output_folder.cpp), OnHomepage and OnHelp with the
// help (ui/homepage.cpp, ui/help.cpp).
const std::array<MessageMapEntry<MainDialog>, 12> kMessageMap{{
    OnCommand<MainDialog>(BN_CLICKED, res::IDC_START, &MainDialog::OnStart),
    OnCommand<MainDialog>(BN_CLICKED, res::IDC_OPEN_AVI, &MainDialog::OnOpenAvi),
    OnNotify<MainDialog>(NM_RELEASEDCAPTURE, res::IDC_CUT_SLIDER, &MainDialog::OnSliderReleased),
    OnCommand<MainDialog>(BN_CLICKED, res::IDC_BROWSE, &MainDialog::OnBrowse),
    OnCommand<MainDialog>(BN_CLICKED, res::IDC_TWO_SEGMENTS, &MainDialog::OnTwoSegments),
    OnCommand<MainDialog>(BN_CLICKED, res::IDC_EQUAL_SEGMENTS, &MainDialog::OnEqualSegments),
    OnNotify<MainDialog>(UDN_DELTAPOS, res::IDC_SEGMENT_SPIN, &MainDialog::OnSpinDelta),
    OnCommand<MainDialog>(BN_CLICKED, res::IDC_HOMEPAGE, &MainDialog::OnHomepage),
    OnCommand<MainDialog>(BN_CLICKED, res::IDC_HELP, &MainDialog::OnHelp),
    OnCommand<MainDialog>(BN_CLICKED, res::IDC_OPEN_FOLDER, &MainDialog::OnOpenFolder),
    OnCommand<MainDialog>(BN_CLICKED, res::IDC_PREVIOUS_KEY, &MainDialog::OnPreviousKeyFrame),
    OnCommand<MainDialog>(BN_CLICKED, res::IDC_NEXT_KEY, &MainDialog::OnNextKeyFrame),
}};

constexpr int kSliderGroup[] = {res::IDC_CUT_SLIDER,   res::IDC_FIRST_ESTIMATE,
                                res::IDC_SECOND_ESTIMATE, res::IDC_CUT_LINE,
                                res::IDC_PREVIOUS_KEY, res::IDC_NEXT_KEY,
                                res::IDC_CUT_AT_LABEL, res::IDC_CUT_AT};
constexpr int kCountGroup[] = {res::IDC_SEGMENT_COUNT, res::IDC_SEGMENT_SPIN,
                               res::IDC_SPLIT_NUMBER_LABEL, res::IDC_SEGMENT_ESTIMATE,
                               res::IDC_PARTS_TABLE};

// A dialog-owned box: one OK button, no icon.
void OwnedMessage(QWidget* owner, const std::string& text, const char* caption) {
    MessageBoxA(owner, text.c_str(), caption, MB_OK);
}

std::string WithMB(const std::string& name, std::int64_t megabytes) {
    return res::Filled(res::IDS_SIZE_IN_MB, {name, std::to_string(megabytes)});
}

// "name  NMB" in a label, the name cut in its middle where the whole would not fit, so that the
// size stays in view; the whole text, or the given path, in the tool tip.
void SetNameWithSize(QLabel* label, const std::string& name, std::int64_t megabytes,
                     const std::string& toolTip) {
    if (label == nullptr) return;
    const QString whole = QString::fromStdString(WithMB(name, megabytes));
    const QFontMetrics metrics = label->fontMetrics();
    QString shown = whole;
    if (metrics.horizontalAdvance(whole) > label->width()) {
        const QString size = QString::fromStdString(WithMB("", megabytes));
        const int room = label->width() - metrics.horizontalAdvance(size);
        shown = metrics.elidedText(QString::fromStdString(name), Qt::ElideMiddle, room) + size;
    }
    label->setText(shown);
    label->setToolTip(toolTip.empty() ? whole : QString::fromStdString(toolTip));
}

// The size of a regular file that can be opened for reading; nullopt otherwise. A folder opens
// for reading on this system but is no source, and a named pipe would block the window until
// some other program wrote to it, so neither gets further than the open.
std::optional<std::int64_t> ReadableFileSize(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::int64_t> size;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const off_t end = ::lseek(fd, 0, SEEK_END);
        if (end >= 0) size = end;
    }
    ::close(fd);
    return size;
}

// The folder that an output path goes into: "" for a bare name (the current folder).
std::string FolderOf(const std::string& outputPath) {
    return std::filesystem::path(outputPath).parent_path().string();
}

bool IsFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// Why the run stopped, for its summary: "Stopped." for the user's Stop or Cancel, the cause
// when a failure that every later part would meet ended it.
std::string StopWords(const RunOutcome& run) {
    if (run.stopReason != engine::SaveRunStop::CannotGoOn) {
        return std::string(res::Text(res::IDS_RUN_STOPPED));
    }
    for (auto part = run.parts.rbegin(); part != run.parts.rend(); ++part) {
        if (part->result == engine::PartResult::Failed && part->error != 0) {
            return res::Filled(res::IDS_RUN_STOPPED_BECAUSE, {std::strerror(part->error)});
        }
    }
    return std::string(res::Text(res::IDS_RUN_STOPPED_BY_FAILURE));
}

std::string JoinNames(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) {
        if (!joined.empty()) joined += ", ";
        joined += name;
    }
    return joined;
}

// A label's text cut to its width (in the middle, or at the end), the whole text in its tool tip
// unless one is given.
void SetElidedText(QLabel* label, const std::string& text,
                   Qt::TextElideMode mode = Qt::ElideMiddle, const std::string& toolTip = {}) {
    if (label == nullptr) return;
    const QString whole = QString::fromStdString(text);
    QStringList lines;
    for (const QString& line : whole.split('\n')) {
        lines << label->fontMetrics().elidedText(line, mode, label->width());
    }
    label->setText(lines.join('\n'));
    label->setToolTip(toolTip.empty() ? whole : QString::fromStdString(toolTip));
}

// The source's facts in as many lines as the label has room for, broken between two facts; the
// last line is cut at its end if need be, and the tool tip has them all.
void SetFactsText(QLabel* label, const SourceFacts& facts) {
    if (label == nullptr) return;
    const QFontMetrics metrics = label->fontMetrics();
    const int lineCount = std::max(1, label->height() / std::max(1, metrics.lineSpacing()));
    const QString separator = QString::fromUtf8(" \xc2\xb7 ");
    QStringList lines{QString()};
    for (const std::string& fact : FactsParts(facts)) {
        const QString part = QString::fromStdString(fact);
        QString& line = lines.back();
        const QString longer = line.isEmpty() ? part : line + separator + part;
        if (line.isEmpty() || metrics.horizontalAdvance(longer) <= label->width() ||
            lines.size() == lineCount) {
            line = longer;
        } else {
            lines << part;
        }
    }
    lines.back() = metrics.elidedText(lines.back(), Qt::ElideRight, label->width());
    label->setText(lines.join('\n'));
    label->setToolTip(QString::fromStdString(FactsLine(facts)));
}

std::int32_t KeyFrameAtOrBefore(std::int32_t frame) {
    return engine::FindVideoKeyFrame(frame);
}

}  // namespace

int RunOutcome::Count(engine::PartResult result) const {
    return engine::CountParts(parts, result);
}

MainDialog::MainDialog(QWidget* parent)
    : Dialog(res::IDD_TESSARO_DIALOG, parent),
      appIcon(res::ProgramIcon()),
      progress_(std::make_unique<SaveProgress>(this)) {
    SetMessageMap<MainDialog>(kMessageMap);
    setAcceptDrops(true);
    // The estimates follow their controls whatever moves them: mouse, keys (arrows, Home, End,
    // Page Up and Down) or a number typed in.
    if (auto* slider = DlgItem<TrackBar>(res::IDC_CUT_SLIDER)) {
        connect(slider, &QSlider::valueChanged, this, [this](int position) {
            if (sourcePath.empty()) return;
            // A cut typed or stepped to holds until the slider is moved by other hands.
            if (!followingCut_) exactCut_.reset();
            sliderPos = position;
            UpdateEstimates(position);
            UpdateCutReport();
            ShowCutPicture();
        });
        slider->setAccessibleName(QStringLiteral("Cut position"));
    }
    if (auto* count = DlgItem<QLineEdit>(res::IDC_SEGMENT_COUNT)) {
        connect(count, &QLineEdit::textChanged, this, [this] {
            UpdateSegmentEstimate();
            UpdateCutReport();
            ShowCutPicture();
        });
    }
    // The folder text is a prefix: the path it makes is shown under it as it is typed. The
    // sizes follow it too: the layout of a file follows its folder's block size.
    if (auto* folder = DlgItem<QLineEdit>(res::IDC_OUTPUT_FOLDER)) {
        connect(folder, &QLineEdit::textChanged, this, [this] {
            ShowFirstOutputPath();
            UpdateCutReport();
        });
    }
    if (auto* cutAt = DlgItem<QLineEdit>(res::IDC_CUT_AT)) {
        cutAt->installEventFilter(this);
        cutAt->setToolTip(QString::fromUtf8(res::Text(res::IDS_CUT_AT_TIP).data()));
        connect(cutAt, &QLineEdit::editingFinished, this, [this, cutAt] {
            if (cutAt->isModified()) OnCutAtEntered();
        });
    }
    if (QWidget* previous = GetDlgItem(res::IDC_PREVIOUS_KEY)) {
        previous->setToolTip(QString::fromUtf8(res::Text(res::IDS_PREVIOUS_KEY_TIP).data()));
    }
    if (QWidget* next = GetDlgItem(res::IDC_NEXT_KEY)) {
        next->setToolTip(QString::fromUtf8(res::Text(res::IDS_NEXT_KEY_TIP).data()));
    }
    // The keys the buttons name; in a text box the same keys move by words.
    const auto stepKey = [this](QKeyCombination keys, int button) {
        auto* shortcut = new QShortcut(QKeySequence(keys), this);
        connect(shortcut, &QShortcut::activated, this, [this, button] {
            QWidget* target = GetDlgItem(button);
            if (target != nullptr && target->isVisible() && target->isEnabled()) {
                static_cast<QPushButton*>(target)->click();
            }
        });
    };
    stepKey(Qt::CTRL | Qt::Key_Left, res::IDC_PREVIOUS_KEY);
    stepKey(Qt::CTRL | Qt::Key_Right, res::IDC_NEXT_KEY);
    if (auto* table = DlgItem<QTreeWidget>(res::IDC_PARTS_TABLE)) {
        // The pictures show where the part chosen in the table begins.
        connect(table, &QTreeWidget::currentItemChanged, this, [this] { ShowCutPicture(); });
        table->setAccessibleName(QStringLiteral("Parts"));
        table->header()->setStretchLastSection(true);
        table->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        // Each part's first picture beside its number.
        const int line = table->fontMetrics().height();
        table->setIconSize(QSize(line * 2, line * 3 / 2));
    }
    if (auto* recent = DlgItem<QPushButton>(res::IDC_RECENT_FILES)) {
        const QString tip = QString::fromUtf8(res::Text(res::IDS_RECENT_FILES_TIP).data());
        recent->setToolTip(tip);
        recent->setAccessibleName(tip);
        auto* menu = new QMenu(recent);
        recent->setMenu(menu);
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { FillRecentFilesMenu(*menu); });
        recent->setEnabled(!StoredRecentFiles().empty());
    }
    // The timeline under the slider, with pictures of the key frames decoded for the screen's
    // pixels; the parts table shows the same pictures, smaller.
    timeline_ = new Timeline(this);
    timeline_->setObjectName(QStringLiteral("timeline"));
    AddDlgItem(res::IDC_TIMELINE, timeline_);
    const int pictureHeight = fontMetrics().height() * 3;
    const double ratio = devicePixelRatioF();
    keyPictures_ = new KeyFramePictures(
        QSize(static_cast<int>(pictureHeight * 2 * ratio + 0.5),
              static_cast<int>(pictureHeight * ratio + 0.5)),
        this);
    timeline_->SetPictures(keyPictures_);
    connect(timeline_, &Timeline::CutPlaced, this, [this](int index, std::int32_t key) {
        if (running_ || opening_) return;
        if (splitMode == TwoSegments) SetExactCut(key);
        if (splitMode != AtTimes || index >= rulePanel_->cutList->list->count()) return;
        // The cut of the list drawn at index moves to the key frame it was dragged to.
        rulePanel_->cutList->list->setCurrentRow(index);
        if (const auto refused = rulePanel_->cutList->MoveChosen(key)) AfxMessageBox(this, *refused);
    });
    connect(timeline_, &Timeline::CutAdded, this, [this](std::int32_t key) {
        if (splitMode != AtTimes || running_ || opening_) return;
        if (const auto refused = rulePanel_->cutList->AddFrame(key)) AfxMessageBox(this, *refused);
    });
    connect(timeline_, &Timeline::CutRemoved, this, [this](int index) {
        if (splitMode != AtTimes || running_ || opening_ ||
            index >= rulePanel_->cutList->list->count()) {
            return;
        }
        rulePanel_->cutList->list->setCurrentRow(index);
        rulePanel_->cutList->RemoveChosen();
    });
    connect(timeline_, &Timeline::PartChosen, this, [this](int index) {
        auto* table = DlgItem<QTreeWidget>(res::IDC_PARTS_TABLE);
        if (table != nullptr && index < table->topLevelItemCount()) {
            table->setCurrentItem(table->topLevelItem(index));
        }
    });
    connect(keyPictures_, &KeyFramePictures::PictureReady, this, [this] { ShowPartPictures(); });
    SetKeyboardOrder();
    if (QWidget* openFolder = GetDlgItem(res::IDC_OPEN_FOLDER)) openFolder->hide();
    cutPreview_ = new CutPreview(this);
    // The panel of the modes by a rule is made first: the layout places it under the modes.
    ConnectRulePanel();
    BuildLayout();
    RefillOnResize(DlgItem<QLabel>(res::IDC_FIRST_OUTPUT), [this] { ShowFirstOutputPath(); });
    for (int id : {res::IDC_FIRST_ESTIMATE, res::IDC_SECOND_ESTIMATE}) {
        RefillOnResize(DlgItem<QLabel>(id), [this] { UpdateEstimates(sliderPos); });
    }
}

void MainDialog::SetKeyboardOrder() {
    // Tab goes through the controls as they stand in the window, top to bottom and left to
    // right, whatever order the template lists them in; labels lead to the box they name.
    const int order[] = {res::IDC_OPEN_AVI,       res::IDC_RECENT_FILES,
                         res::IDC_TWO_SEGMENTS,
                         res::IDC_EQUAL_SEGMENTS, res::IDC_CUT_SLIDER,
                         res::IDC_SEGMENT_COUNT,  res::IDC_SEGMENT_SPIN,
                         res::IDC_TIMELINE,       res::IDC_PREVIOUS_KEY,   res::IDC_NEXT_KEY,
                         res::IDC_CUT_AT,         res::IDC_PARTS_TABLE,
                         res::IDC_OUTPUT_FOLDER,  res::IDC_BROWSE,
                         res::IDC_START,          res::IDC_HOMEPAGE,
                         res::IDC_HELP,           res::IDC_OPEN_FOLDER};
    QWidget* previous = nullptr;
    for (int id : order) {
        QWidget* widget = GetDlgItem(id);
        if (widget == nullptr) continue;
        if (previous != nullptr) setTabOrder(previous, widget);
        previous = widget;
    }
    const std::pair<int, int> buddies[] = {{res::IDC_SPLIT_NUMBER_LABEL, res::IDC_SEGMENT_COUNT},
                                           {res::IDC_FOLDER_LABEL, res::IDC_OUTPUT_FOLDER},
                                           {res::IDC_CUT_AT_LABEL, res::IDC_CUT_AT}};
    for (const auto& [label, field] : buddies) {
        if (auto* text = DlgItem<QLabel>(label)) text->setBuddy(GetDlgItem(field));
    }
}

MainDialog::~MainDialog() = default;

void MainDialog::DoDataExchange(DataExchange& exchange) {
    DDX_Control(exchange, res::IDC_SEGMENT_SPIN, segmentSpin);
    DDX_Control(exchange, res::IDC_OUTPUT_FOLDER, folderEdit);
    DDX_Control(exchange, res::IDC_CUT_SLIDER, cutSlider);
    DDX_Text(exchange, res::IDC_SEGMENT_COUNT, segmentCount);
    DDV_MinMaxInt(exchange, segmentCount, 1, 360);
}

bool MainDialog::OnInitDialog() {
    Dialog::OnInitDialog();

    if (WindowMenu* menu = GetSystemMenu()) {
        char about[260];
        if (LoadStringA(AppModuleInstance(), res::IDS_ABOUT_ITEM, about, sizeof about) > 0) {
            menu->AppendMenu(MF_SEPARATOR, 0, "");
            menu->AppendMenu(MF_STRING, IDM_ABOUTBOX, about);
        }
    }
    setWindowIcon(appIcon);

    osVersion = {};
    osVersion.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    if (!GetVersionExA(&osVersion)) {
        OwnedMessage(this, std::string(res::Text(res::IDS_NO_SYSTEM_VERSION)),
                     res::Text(res::IDS_ERROR_CAPTION).data());
        osVersion = {};
    }

    engine::EngineInit(AppModuleInstance(), SW_HIDE);
    engine::SetAudioCut(StoredAudioCut());
    if (WindowMenu* menu = GetSystemMenu(); menu != nullptr && menu->Menu() != nullptr) {
        audioCutItem_ = menu->Menu()->addAction(
            QString::fromUtf8(res::Text(res::IDS_AUDIO_CUT_ITEM).data()));
        audioCutItem_->setObjectName("audioCut");
        audioCutItem_->setCheckable(true);
        audioCutItem_->setChecked(engine::CurrentAudioCut() == engine::AudioCut::Instant);
        connect(audioCutItem_, &QAction::toggled, this, &MainDialog::OnAudioCut);
    }
    sessionWatcher_ =
        std::make_unique<SessionEndWatcher>([this](SessionEndCause cause) { OnSessionEnd(cause); });

    splitMode = TwoSegments;
    DlgItem<QRadioButton>(res::IDC_TWO_SEGMENTS)->setChecked(true);
    OnTwoSegments();

    cutSlider->SetRange(0, 600);
    cutSlider->setValue(0);

    outputFolder = InitialOutputFolder(this);
    folderEdit->setText(QString::fromStdString(outputFolder));
    ShowFirstOutputPath();

    segmentSpin->SetRange(2, 360);
    sourcePath.clear();
    DisableSplitControls();
    return true;
}

void MainDialog::OnAudioCut(bool instant) {
    const engine::AudioCut rule = instant ? engine::AudioCut::Instant : engine::AudioCut::Proportional;
    if (running_) {
        // The run cuts every part by one rule; the item shows it until the run ends.
        const QSignalBlocker quiet(audioCutItem_);
        audioCutItem_->setChecked(!instant);
        return;
    }
    engine::SetAudioCut(rule);
    StoreAudioCut(rule);
    planner_.Reset();
    UpdateCutReport();
}

void MainDialog::OnSysCommand(unsigned id, LPARAM lParam) {
    if ((id & 0xFFF0u) == IDM_ABOUTBOX) {
        AboutDialog about;
        about.DoModal();
        return;
    }
    Dialog::OnSysCommand(id, lParam);
}

void MainDialog::OnDestroy() {
    StoreOutputFolder(outputFolder);
    StoreWindowGeometry(saveGeometry());
    engine::EngineShutDown();
    sessionWatcher_.reset();
}

void MainDialog::SetItemText(int id, const std::string& text) {
    if (auto* label = DlgItem<QLabel>(id)) label->setText(QString::fromStdString(text));
}

void MainDialog::OnOpenAvi() {
    // The run reads the source (the progress dialog normally blocks this); a file being opened
    // is taken first.
    if (running_ || opening_) return;
    UpdateData(true);  // an invalid split number has shown its message; choosing goes on
    const std::vector<std::string> chosen =
        CurrentFileChooser().OpenFiles({this, std::string(res::Text(res::IDS_OPEN_AVI_TITLE)),
                                        std::string(res::Text(res::IDS_AVI_FILTER)), sourcePath});
    if (chosen.empty()) return;
    // Several files chosen make a queue; one file chosen is split alone.
    OpenPassedFiles(chosen);
}

void MainDialog::TakeChosenFile() {
    const std::optional<std::int64_t> size = ReadableFileSize(sourcePath);
    if (!size) {
        AfxMessageBox(this, std::string(res::Text(res::IDS_CANNOT_OPEN_AVI)));
        return;
    }
    // A file that is no AVI file, or one the engine would refuse, is refused now, with the
    // reason, rather than at Start. The engine keeps it loaded, for the plans of the cut.
    // The file is opened once, for its facts, and the engine takes it over from there.
    std::string why;
    PAVIFILE opened = nullptr;
    std::optional<SourceFacts> facts = ReadFactsAnswering(sourcePath, &why, &opened);
    std::optional<std::string> refused;
    if (!facts) {
        refused = why;
    } else {
        refused = LoadSourceQuietly(sourcePath, opened);
    }
    if (refused) {
        AfxMessageBox(this, res::Filled(res::IDS_NOT_AN_AVI_FILE, {sourcePath, *refused}));
        UpdateCutReport();  // an engine that refused it no longer holds the file before it
        cutPreview_->SetSource("");  // nor are the pictures of that file what Start would split
        keyPictures_->SetSource("");
        timeline_->SetSource(0, {}, {}, {});
        return;
    }
    sourceFacts_ = std::move(facts);
    factsSource_ = sourcePath;
    rulePanel_->cutList->SetSource(&*sourceFacts_, engine::VideoLength(), KeyFrameAtOrBefore);
    exactCut_.reset();
    planner_.Reset();
    sourceSize = *size;
    EnableSplitControls();
    outputFolder = folderEdit->text().toStdString();
    for (int k = 0; k < 2; ++k) {
        previewNames[k] = split::OutputPath(sourcePath, outputFolder, k, NamesGiven());
    }
    const auto showName = [this, name = split::FileNamePart(sourcePath),
                           megabytes = sourceSize / split::kMB, path = sourcePath] {
        SetNameWithSize(DlgItem<QLabel>(res::IDC_SOURCE_LABEL), name, megabytes, path);
    };
    showName();
    RefillOnResize(DlgItem<QLabel>(res::IDC_SOURCE_LABEL), showName);
    const auto showFacts = [this, facts = *sourceFacts_] {
        SetFactsText(DlgItem<QLabel>(res::IDC_SOURCE_FACTS), facts);
    };
    showFacts();
    RefillOnResize(DlgItem<QLabel>(res::IDC_SOURCE_FACTS), showFacts);
    cutPreview_->SetSource(sourcePath);
    keyPictures_->SetSource(sourcePath);
    ShowTimelineSource();
    sliderPos = 300;
    cutSlider->setValue(300);
    UpdateEstimates(300);
    UpdateSegmentEstimate();
    ShowFirstOutputPath();
    if (auto* cutAt = DlgItem<QLineEdit>(res::IDC_CUT_AT)) cutAt->setModified(false);
    UpdateCutReport();
    ShowCutPicture();
    NoteRecentFile();
}

std::optional<SourceFacts> MainDialog::ReadFactsAnswering(const std::string& path,
                                                          std::string* why, PAVIFILE* opened) {
    // Reading a large file's index takes a while (a tenth of a second for 4.5 GB warm in the
    // cache, seconds from a slow disk): it is read on a worker while this thread goes on
    // painting and answering. Nothing that takes another file or starts a run may begin
    // meanwhile (opening_).
    opening_ = true;
    WaitCursor wait;
    QEventLoop loop;
    QFutureWatcher<std::optional<SourceFacts>> watcher;
    connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(
        [path, why, opened] { return ReadSourceFacts(path, why, opened); }));
    if (!watcher.isFinished()) loop.exec();
    watcher.waitForFinished();
    opening_ = false;
    return watcher.result();
}

void MainDialog::NoteRecentFile() {
    // Kept as an absolute path: a file passed on the command line may be named relative to a
    // folder that the next start does not share. Worked out on the bytes, which a name that is
    // not UTF-8 would not survive a QString for.
    std::error_code error;
    std::string path = std::filesystem::absolute(sourcePath, error).lexically_normal().string();
    if (error) path = sourcePath;
    std::vector<std::string> files = {path};
    for (std::string& file : StoredRecentFiles()) {
        if (file != path) files.push_back(std::move(file));
    }
    StoreRecentFiles(files);
    if (QWidget* recent = GetDlgItem(res::IDC_RECENT_FILES)) recent->setEnabled(true);
    platform::qt::AddToDesktopRecentFiles(path, "video/x-msvideo");
}

void MainDialog::FillRecentFilesMenu(QMenu& menu) {
    menu.clear();
    int number = 0;
    for (const std::string& file : StoredRecentFiles()) {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;  // moved or deleted
        const QString path = QFile::decodeName(file.c_str());
        const QFileInfo info(path);
        // "&1 clip.avi  (/home/me/Videos)": a digit to reach it from the keyboard, the name to
        // find it by, the folder to tell two of one name apart.
        QString name = info.fileName();
        name.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QString folder = info.absolutePath();
        folder.replace(QLatin1Char('&'), QStringLiteral("&&"));
        ++number;
        const QString text = number < 10
                                 ? QStringLiteral("&%1 %2  (%3)").arg(number).arg(name, folder)
                                 : QStringLiteral("%1  (%2)").arg(name, folder);
        QAction* action = menu.addAction(text);
        action->setToolTip(path);
        connect(action, &QAction::triggered, this, [this, file] {
            if (running_ || opening_) return;
            OpenPassedFiles({file});
        });
    }
    if (number == 0) {
        menu.addAction(QString::fromUtf8(res::Text(res::IDS_RECENT_FILES_NONE).data()))
            ->setEnabled(false);
    }
}

namespace {

// The value of a hexadecimal digit; -1 for another character.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The file a "file:" URI of a text/uri-list names, as the file system's bytes (its %XX escapes
// decoded, UTF-8 or not); empty for a URI of another scheme or host.
std::string LocalFileOfUri(const std::string& uri) {
    std::string rest;
    for (const char* prefix : {"file:///", "file://localhost/"}) {
        if (uri.rfind(prefix, 0) == 0) rest = uri.substr(std::strlen(prefix) - 1);
    }
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const int high = i + 2 < rest.size() && rest[i] == '%' ? HexDigit(rest[i + 1]) : -1;
        const int low = high >= 0 ? HexDigit(rest[i + 2]) : -1;
        if (low >= 0) {
            path += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path;
}

// The local files among dropped data, as the file system's bytes. The URI list is read as the
// bytes it is (Qt's URLs are strings, which replace bytes of a name that are not UTF-8).
std::vector<std::string> LocalFiles(const QMimeData* data) {
    std::vector<std::string> files;
    const QByteArray list = data->data(QStringLiteral("text/uri-list"));
    if (!list.isEmpty()) {
        for (const QByteArray& line : list.split('\n')) {
            const std::string uri = line.trimmed().toStdString();
            if (uri.empty() || uri[0] == '#') continue;
            if (std::string file = LocalFileOfUri(uri); !file.empty()) files.push_back(file);
        }
        return files;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) files.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    }
    return files;
}

}  // namespace

void MainDialog::dragEnterEvent(QDragEnterEvent* event) {
    if (!LocalFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void MainDialog::dropEvent(QDropEvent* event) {
    const std::vector<std::string> files = LocalFiles(event->mimeData());
    if (files.empty()) return;
    event->acceptProposedAction();
    OpenPassedFiles(files);
}

void MainDialog::OpenPassedFile(const std::string& path) {
    if (opening_) return;
    sourcePath = path;
    TakeChosenFile();
}

void MainDialog::OpenPassedFiles(const std::vector<std::string>& paths) {
    if (paths.empty() || running_ || opening_) return;
    // Each file once, in the order given: one run splits them in turn by one rule.
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        if (std::find(files.begin(), files.end(), path) == files.end()) files.push_back(path);
    }
    rulePanel_->queue->SetFiles(files.size() > 1 ? files : std::vector<std::string>{});
    OpenPassedFile(files.front());
    for (std::size_t i = 0; i < files.size() && files.size() > 1; ++i) {
        // The file in view was read as it opened; the others are read as it was, on a worker,
        // so that a queue of large files does not stop the window answering.
        std::string why;
        const std::optional<SourceFacts> facts =
            i == 0 && sourceFacts_ && factsSource_ == files[i]
                ? sourceFacts_
                : ReadFactsAnswering(files[i], &why, nullptr);
        if (facts) {
            rulePanel_->queue->SetFacts(i, FactsLine(*facts));
        } else {
            rulePanel_->queue->SetOutcome(i, res::Filled(res::IDS_QUEUE_NOT_SPLIT, {why}));
        }
    }
    UpdateCutReport();
}

void MainDialog::OnTwoSegments() {
    splitMode = TwoSegments;
    ShowModeGroup(TwoSegments);
    ShowCutPicture();
}

void MainDialog::OnEqualSegments() {
    splitMode = EqualSegments;
    ShowModeGroup(EqualSegments);
    ShowCutPicture();
}

void MainDialog::ShowCutPicture() {
    if (sourcePath.empty() || cutPreview_ == nullptr) return;
    cutPreview_->SetSnap(rulePanel_->Snap(splitMode));
    if (splitMode == Every || splitMode == AtMost) {
        // The start of the part chosen in the table, else of the second part.
        const auto* table = DlgItem<QTreeWidget>(res::IDC_PARTS_TABLE);
        QTreeWidgetItem* chosen = table != nullptr ? table->currentItem() : nullptr;
        const int row = chosen != nullptr ? table->indexOfTopLevelItem(chosen) : 1;
        const auto& parts = shownParts_.parts;
        if (row >= 0 && static_cast<std::size_t>(row) < parts.size()) {
            cutPreview_->ShowFrame(parts[static_cast<std::size_t>(row)].start);
        }
        return;
    }
    if (splitMode == TwoSegments || splitMode == AtTimes) {
        // A cut typed or stepped to is the frame the split aims at; else the slider's.
        if (exactCut_) {
            cutPreview_->ShowFrame(*exactCut_);
        } else {
            cutPreview_->ShowSliderPosition(DlgItem<TrackBar>(res::IDC_CUT_SLIDER)->value());
        }
        return;
    }
    // Equal parts: the cut at the start of the part chosen in the table, else the first cut,
    // for a count that Start would take.
    const std::string text =
        DlgItem<QLineEdit>(res::IDC_SEGMENT_COUNT)->text().left(63).toStdString();
    const int n = LeadingInteger(text).value_or(0);
    const auto* table = DlgItem<QTreeWidget>(res::IDC_PARTS_TABLE);
    QTreeWidgetItem* chosen = table != nullptr ? table->currentItem() : nullptr;
    const int k = chosen != nullptr ? table->indexOfTopLevelItem(chosen) : 0;
    if (n >= 2 && n <= 360) cutPreview_->ShowBoundary(std::clamp(k, 1, n - 1), n);
}

void MainDialog::ShowModeGroup(SplitMode mode) {
    // The two groups share one area; exactly one of them is visible.
    for (int id : kSliderGroup) GetDlgItem(id)->setVisible(mode == TwoSegments);
    for (int id : kCountGroup) GetDlgItem(id)->setVisible(mode == EqualSegments);
    // A rule's modes show the table of parts, and the slider where cuts are chosen on it.
    if (CutsByRule(mode)) {
        GetDlgItem(res::IDC_PARTS_TABLE)->show();
        GetDlgItem(res::IDC_CUT_SLIDER)->setVisible(mode == AtTimes);
    }
    rulePanel_->Show(mode);
    PlaceSnapChoice(mode);
    UpdateCutReport();
}

void MainDialog::PlaceSnapChoice(SplitMode mode) {
    QWidget* pick = rulePanel_->snapPick;
    QBoxLayout* row = mode == TwoSegments ? keysRow_ : mode == EqualSegments ? settingRow_ : nullptr;
    if (pick == nullptr) return;
    if (row == nullptr) {
        // In the panel's row, under what the mode takes.
        setTabOrder(rulePanel_->sizeEdit, rulePanel_->snapChoice);
        return;
    }
    if (row->indexOf(pick) < 0) {
        // After the key-frame buttons; after the count and its estimate.
        const int at = mode == TwoSegments ? row->indexOf(GetDlgItem(res::IDC_NEXT_KEY)) + 1
                                           : row->count();
        row->insertWidget(at, pick);
    }
    pick->show();
    setTabOrder(GetDlgItem(mode == TwoSegments ? res::IDC_NEXT_KEY : res::IDC_SEGMENT_COUNT),
                rulePanel_->snapChoice);
}

void MainDialog::EnableSplitControls() {
    SetSplitControlsEnabled(true);
}

void MainDialog::DisableSplitControls() {
    SetSplitControlsEnabled(false);
}

void MainDialog::SetSplitControlsEnabled(bool enabled) {
    for (int id : {res::IDC_CUT_SLIDER, res::IDC_FIRST_ESTIMATE, res::IDC_SECOND_ESTIMATE,
                   res::IDC_SEGMENT_ESTIMATE, res::IDC_START}) {
        GetDlgItem(id)->setEnabled(enabled);
    }
    // The controls of the cut's plan need a source as well; the key-frame buttons are enabled
    // where there is a key frame to go to.
    for (int id : {res::IDC_CUT_LINE, res::IDC_CUT_AT_LABEL, res::IDC_CUT_AT,
                   res::IDC_PARTS_TABLE}) {
        GetDlgItem(id)->setEnabled(enabled);
    }
    if (!enabled) {
        GetDlgItem(res::IDC_PREVIOUS_KEY)->setEnabled(false);
        GetDlgItem(res::IDC_NEXT_KEY)->setEnabled(false);
    }
}

void MainDialog::OnSpinDelta(NMHDR* header, LRESULT* result) {
    *result = 0;  // the step always happens
    if (sourcePath.empty()) return;
    const auto* upDown = reinterpret_cast<const NMUPDOWN*>(header);
    ShowSegmentEstimate(upDown->iPos + upDown->iDelta);
}

void MainDialog::ShowSegmentEstimate(int n) {
    // A number that Start would refuse has no estimate: the label says nothing rather than
    // something about another number.
    if (n < 1 || n > 360) {
        SetItemText(res::IDC_SEGMENT_ESTIMATE, "");
        return;
    }
    SetItemText(res::IDC_SEGMENT_ESTIMATE,
                res::Filled(res::IDS_EACH_SEGMENT_ABOUT,
                            {std::to_string(split::EstimateEachSegment(sourceSize, n))}));
}

void MainDialog::UpdateSegmentEstimate() {
    if (sourcePath.empty()) return;
    // Read as the data exchange reads the count.
    const std::string text =
        DlgItem<QLineEdit>(res::IDC_SEGMENT_COUNT)->text().left(63).toStdString();
    ShowSegmentEstimate(LeadingInteger(text).value_or(0));
}

void MainDialog::OnSliderReleased(NMHDR*, LRESULT* result) {
    sliderPos = cutSlider->value();
    UpdateEstimates(sliderPos);
    *result = 0;
}

void MainDialog::UpdateEstimates(int position) {
    if (sourcePath.empty()) return;
    const split::TwoSegmentEstimate estimate = split::EstimateTwoSegments(sourceSize, position);
    SetNameWithSize(DlgItem<QLabel>(res::IDC_FIRST_ESTIMATE), split::FileNamePart(previewNames[0]),
                    estimate.firstMB, previewNames[0]);
    SetNameWithSize(DlgItem<QLabel>(res::IDC_SECOND_ESTIMATE),
                    split::FileNamePart(previewNames[1]), estimate.secondMB, previewNames[1]);
}

std::int32_t MainDialog::CutTarget() const {
    if (exactCut_) return *exactCut_;
    return split::SliderTarget(engine::VideoLength(), cutSlider->value());
}

void MainDialog::UpdateCutReport() {
    if (running_) return;  // the run has the engine; the window is brought up to date after it
    auto* line = DlgItem<QLabel>(res::IDC_CUT_LINE);
    auto* table = DlgItem<QTreeWidget>(res::IDC_PARTS_TABLE);
    QWidget* previous = GetDlgItem(res::IDC_PREVIOUS_KEY);
    QWidget* next = GetDlgItem(res::IDC_NEXT_KEY);
    if (line == nullptr || table == nullptr || previous == nullptr || next == nullptr) return;
    shownParts_ = {};
    // Only for the source the facts are of, while the engine holds it (a refused file, or the
    // end of the session, can take it away).
    ShowNames();
    if (!sourceFacts_ || factsSource_ != sourcePath || !engine::EngineStreamsLoaded()) {
        line->clear();
        line->setToolTip({});
        table->clear();
        previous->setEnabled(false);
        next->setEnabled(false);
        ShowTimelineCuts();
        return;
    }
    const std::string prefix = split::OutputPrefix(folderEdit->text().toStdString());
    // The parts are named as Start names them: by the names given, else by the naming rule.
    const std::optional<split::NameTemplate> names = NamesGiven();
    planner_.SetPartPath(names ? std::function<std::string(int)>([this, names, prefix](int k) {
        return split::OutputPath(sourcePath, prefix, k, *names);
    })
                               : std::function<std::string(int)>());
    if (CutsByRule(splitMode)) {
        ShowRulePlan(prefix);
        return;
    }
    if (splitMode != TwoSegments) {
        const std::string text =
            DlgItem<QLineEdit>(res::IDC_SEGMENT_COUNT)->text().left(63).toStdString();
        const int n = LeadingInteger(text).value_or(0);
        if (n >= 1 && n <= 360) {
            shownParts_ = planner_.EqualSegments(sourcePath, prefix, n, rulePanel_->Snap(splitMode));
        }
        ShowPartsTable();
        ShowTimelineCuts();
        return;
    }
    const std::int32_t target = CutTarget();
    shownParts_ = planner_.TwoSegmentsAt(sourcePath, prefix, target, rulePanel_->Snap(splitMode));
    const ShownText shown = CutLine(shownParts_, *sourceFacts_, target, rulePanel_->Snap(splitMode));
    const auto showLine = [line, shown] {
        SetElidedText(line, shown.text, Qt::ElideRight, shown.toolTip);
    };
    showLine();
    RefillOnResize(line, showLine);
    ShowTimelineCuts();
    previous->setEnabled(PreviousKeyFrame(KeyFrameAtOrBefore, shownParts_.cut).has_value());
    next->setEnabled(
        NextKeyFrame(KeyFrameAtOrBefore, shownParts_.videoLength, shownParts_.cut).has_value());
    // The box shows the cut asked for, unless something is being typed into it.
    if (auto* cutAt = DlgItem<QLineEdit>(res::IDC_CUT_AT); cutAt != nullptr && !cutAt->isModified()) {
        cutAt->setText(QString::fromStdString(FrameTime(*sourceFacts_, target)));
    }
}

void MainDialog::ShowPartsTable() {
    auto* table = DlgItem<QTreeWidget>(res::IDC_PARTS_TABLE);
    table->clear();
    if (shownParts_.parts.empty()) return;
    QList<QTreeWidgetItem*> items;
    for (const PartRow& row : PartRows(shownParts_, *sourceFacts_)) {
        auto* item = new QTreeWidgetItem(
            QStringList{QString::fromStdString(row.part), QString::fromStdString(row.start),
                        QString::fromStdString(row.length), QString::fromStdString(row.frames),
                        QString::fromStdString(row.size), QString::fromStdString(row.file),
                        QString::fromStdString(row.why)});
        const QString tip = QString::fromStdString(row.toolTip);
        for (int column = 0; column < item->columnCount(); ++column) {
            item->setToolTip(column, tip);
            if (!row.written) item->setForeground(column, table->palette().placeholderText());
        }
        items << item;
    }
    table->addTopLevelItems(items);
    ShowPartPictures();
}

void MainDialog::ShowPartPictures() {
    auto* table = DlgItem<QTreeWidget>(res::IDC_PARTS_TABLE);
    if (table == nullptr || keyPictures_ == nullptr) return;
    // The table is filled in its own mode only; in the other its rows are of an earlier plan.
    if (splitMode == TwoSegments) {
        keyPictures_->Want(1, {});
        return;
    }
    std::vector<std::int32_t> wanted;
    const int rows = std::min<int>(table->topLevelItemCount(),
                                   static_cast<int>(shownParts_.parts.size()));
    for (int i = 0; i < rows; ++i) {
        const std::int32_t start = shownParts_.parts[static_cast<std::size_t>(i)].start;
        QTreeWidgetItem* row = table->topLevelItem(i);
        const QImage* picture = keyPictures_->Picture(start);
        if (picture != nullptr && !picture->isNull()) {
            if (row->icon(0).isNull()) {
                QPixmap pixmap = QPixmap::fromImage(*picture);
                pixmap.setDevicePixelRatio(devicePixelRatioF());
                row->setIcon(0, QIcon(pixmap));
            }
        } else if (picture == nullptr) {
            wanted.push_back(start);
        }
    }
    // After the timeline's: its pictures are in view whatever the mode.
    keyPictures_->Want(1, wanted);
}

void MainDialog::ShowTimelineSource() {
    if (!sourceFacts_) return;
    // The key frames from the engine's key-frame search, from the end back: each search from
    // the frame before the key frame found last gives the one before it.
    const std::int32_t length = engine::VideoLength();
    std::vector<std::int32_t> keys;
    for (std::int32_t key = length > 0 ? KeyFrameAtOrBefore(length - 1) : -1; key >= 0;
         key = key > 0 ? KeyFrameAtOrBefore(key - 1) : -1) {
        keys.push_back(key);
    }
    std::reverse(keys.begin(), keys.end());
    // A click lands where the cuts of the mode in view land; with none there to land on (after
    // the last key frame, by the rule "at or after"), a click places nothing.
    timeline_->SetSource(length, std::move(keys),
                         [this, length](std::int32_t frame) {
                             const std::int32_t key = split::CutLanding(
                                 rulePanel_->Snap(splitMode), length, KeyFrameAtOrBefore, frame);
                             return key >= length ? -1 : key;
                         },
                         [facts = *sourceFacts_](std::int32_t frame) {
                             return FrameTime(facts, frame);
                         });
}

void MainDialog::ShowTimelineCuts() {
    if (timeline_ == nullptr) return;
    std::vector<std::int32_t> cuts;
    std::vector<TimelinePart> parts;
    for (const PlannedPart& part : shownParts_.parts) {
        // Where each part after the first begins: where its cut landed.
        if (!parts.empty()) cuts.push_back(part.cut ? part.cut->landed : part.start);
        parts.push_back({part.k, part.start, part.length,
                         part.outcome == engine::PartOutcome::Planned && !part.skipped()});
    }
    CutEditing editing = splitMode == AtTimes ? CutEditing::List : CutEditing::Fixed;
    if (splitMode == TwoSegments && !shownParts_.parts.empty()) {
        editing = CutEditing::One;
        cuts = {shownParts_.cut};
    }
    timeline_->SetCuts(std::move(cuts), std::move(parts), editing);
}

void MainDialog::SetExactCut(std::int32_t frame) {
    exactCut_ = frame;
    const std::int32_t length = engine::VideoLength();
    const int position =
        length > 0 ? static_cast<int>(std::lround(600.0 * frame / static_cast<double>(length)))
                   : 0;
    followingCut_ = true;
    cutSlider->setValue(std::clamp(position, 0, 600));
    followingCut_ = false;
    if (auto* cutAt = DlgItem<QLineEdit>(res::IDC_CUT_AT)) cutAt->setModified(false);
    UpdateCutReport();
    ShowCutPicture();
}

void MainDialog::OnPreviousKeyFrame() {
    if (splitMode != TwoSegments || shownParts_.parts.size() != 2) return;
    if (const auto key = PreviousKeyFrame(KeyFrameAtOrBefore, shownParts_.cut)) SetExactCut(*key);
}

void MainDialog::OnNextKeyFrame() {
    if (splitMode != TwoSegments || shownParts_.parts.size() != 2) return;
    if (const auto key =
            NextKeyFrame(KeyFrameAtOrBefore, shownParts_.videoLength, shownParts_.cut)) {
        SetExactCut(*key);
    }
}

void MainDialog::OnCutAtEntered() {
    auto* cutAt = DlgItem<QLineEdit>(res::IDC_CUT_AT);
    if (cutAt == nullptr || !sourceFacts_ || shownParts_.parts.size() != 2) return;
    const std::string typed = cutAt->text().toStdString();
    const std::int32_t length = shownParts_.videoLength;
    const std::optional<std::int64_t> frame = TypedCutFrame(*sourceFacts_, typed);
    std::optional<std::string> refusal;
    if (!frame) {
        refusal = res::Filled(res::IDS_CUT_AT_MALFORMED, {typed});
    } else if (*frame > length || TypedTimeBeyondTheEnd(*sourceFacts_, typed)) {
        refusal = res::Filled(res::IDS_CUT_AT_BEYOND_END, {typed, FrameTime(*sourceFacts_, length),
                                                           std::to_string(length)});
    }
    if (refusal) {
        // The cut stays; the box shows it again, selected for another try.
        cutAt->setText(QString::fromStdString(FrameTime(*sourceFacts_, CutTarget())));
        AfxMessageBox(this, *refusal);
        cutAt->setFocus(Qt::OtherFocusReason);
        cutAt->selectAll();
        return;
    }
    SetExactCut(static_cast<std::int32_t>(*frame));
}

bool MainDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest && scroll_ != nullptr &&
        watched == scroll_->widget()) {
        QTimer::singleShot(0, this, [this] { FitContent(); });
    }
    // A label cut to its width is cut again to its new one.
    if (event->type() == QEvent::Resize) {
        if (const auto refill = refills_.find(watched); refill != refills_.end()) {
            const auto* resize = static_cast<QResizeEvent*>(event);
            if (resize->oldSize().width() != resize->size().width()) refill->second();
        }
    }
    // Enter in "Cut at" sets the cut; it does not close the window as Enter elsewhere does.
    if (event->type() == QEvent::KeyPress && watched == GetDlgItem(res::IDC_CUT_AT)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            OnCutAtEntered();
            return true;
        }
    }
    return Dialog::eventFilter(watched, event);
}

void MainDialog::OnStart() {
    if (running_ || opening_) return;  // one run at a time, of a source taken in full
    if (sourcePath.empty()) {
        OwnedMessage(this, std::string(res::Text(res::IDS_OPEN_A_FILE_FIRST)),
                     res::Text(res::IDS_ERROR_CAPTION).data());
        return;
    }
    if (!UpdateData(true)) return;
    outputFolder = folderEdit->text().toStdString();
    ShowFirstOutputPath();
    if (!RuleReady()) return;
    if (!OutputFolderReady()) return;

    {
        WaitCursor wait;
        RunInBackground();
    }
    if (closeAfterRun_) {
        EndDialog(IDCANCEL);  // the session ended during the run
        return;
    }
    ShowRunOutcome();
    // The run opened the source again, or another file of the queue last: the plans are of the
    // source in view, opened again.
    if (RunFiles().back() != sourcePath) LoadSourceQuietly(sourcePath);
    planner_.Reset();
    UpdateCutReport();
}

std::string MainDialog::FirstOutputPath() const {
    // Before a source is chosen, an ellipsis stands for its name.
    const std::string source = sourcePath.empty() ? std::string("\u2026") : sourcePath;
    return split::OutputPath(source, folderEdit->text().toStdString(), 0, NamesGiven(), TitleOf(0));
}

std::string MainDialog::PartsFolder() const {
    return FolderOf(split::OutputPath(sourcePath, outputFolder, 0));
}

void MainDialog::ShowFirstOutputPath() {
    auto* label = DlgItem<QLabel>(res::IDC_FIRST_OUTPUT);
    if (label == nullptr || folderEdit == nullptr) return;
    const std::string first = FirstOutputPath();
    const std::string folder = FolderOf(first);
    std::string text = res::Filled(res::IDS_FIRST_FILE, {first});
    if (!folder.empty() && !IsFolder(folder)) text += res::Text(res::IDS_NEW_FOLDER_MARK);
    SetElidedText(label, text);
}

bool MainDialog::OutputFolderReady() {
    const std::string folder = PartsFolder();
    std::error_code error;
    // A folder that is there, or a name that is taken by something else (the save says what
    // is wrong with it then).
    if (folder.empty() || std::filesystem::exists(folder, error)) return true;
    const std::string question = res::Filled(res::IDS_CREATE_FOLDER_QUESTION, {folder});
    if (MessageBoxA(this, question.c_str(), res::Text(res::IDS_WARNING_CAPTION).data(),
                    MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return false;
    }
    if (!std::filesystem::create_directories(folder, error) && !IsFolder(folder)) {
        const std::string why = error ? error.message() : std::strerror(ENOTDIR);
        OwnedMessage(this, res::Filled(res::IDS_CANNOT_CREATE_FOLDER, {folder, why}),
                     res::Text(res::IDS_ERROR_CAPTION).data());
        return false;
    }
    ShowFirstOutputPath();
    return true;
}

void MainDialog::RunInBackground() {
    running_ = true;
    closeAfterRun_ = false;
    sessionEndPending_ = false;
    lastRun_ = {};
    SetItemText(res::IDC_RUN_SUMMARY, "");
    GetDlgItem(res::IDC_OPEN_FOLDER)->hide();
    // A folder typed without its separator is named as a folder for the whole run.
    RunSettings settings{sourcePath,  split::OutputPrefix(outputFolder),
                         splitMode,   cutSlider->value(),
                         exactCut_,   segmentCount,
                         {},          std::nullopt,
                         std::nullopt};
    settings.files = RunFiles();
    settings.names = NamesGiven();
    settings.snap = rulePanel_->Snap(splitMode);
    if (CutsByRule(splitMode)) {
        if (splitMode == AtTimes) settings.titles = rulePanel_->cutList->Titles();
        auto rule = rulePanel_->Rule(splitMode);
        if (auto* given = std::get_if<engine::CutRule>(&rule)) settings.rule = *given;
    }
    for (std::size_t i = 0; i < settings.files.size() && settings.files.size() > 1; ++i) {
        rulePanel_->queue->SetOutcome(i, std::string(res::Text(res::IDS_QUEUE_WAITING)));
    }

    platform::qt::UiThreadMessageBoxes boxes;
    runBoxes_ = &boxes;
    progress_->BeginRun(sourcePath);

    QEventLoop loop;
    QFutureWatcher<void> watcher;
    connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run([this, settings] { RunSplit(settings); }));
    loop.exec();

    progress_->EndRun();
    runBoxes_ = nullptr;
    // A session end that came as the run was ending found no worker to hear it.
    if (sessionEndPending_) DeliverSessionEnd();
    // The save run's record holds the run until the source is opened again.
    if (lastRun_.sourceOpened) lastRun_.stopReason = engine::SaveRunStopReason();
    lastRun_.stopped = lastRun_.stopReason != engine::SaveRunStop::None || progress_->Cancelled();
    if (settings.mode == TwoSegments && lastRun_.sourceOpened) {
        previewNames[0] = runPreviewNames_[0];
        previewNames[1] = runPreviewNames_[1];
    }
    running_ = false;
}

void MainDialog::RunSplit(const RunSettings& settings) {
    // What every part of the run will be, planned first, for the progress over the whole run.
    std::vector<std::map<int, std::uint64_t>> partBytes(settings.files.size());
    std::vector<int> partCounts(settings.files.size(), 0);
    std::uint64_t totalBytes = 0;
    std::vector<std::vector<std::string>> plannedPaths(settings.files.size());
    for (std::size_t i = 0; i < settings.files.size(); ++i) {
        if (progress_->Cancelled()) return;
        ReadyFile ready = PrepareFile(settings, i, true);
        if (!ready.procedure) continue;
        split::SplitServices services;
        services.videoLength = engine::VideoLength();
        services.findKeyFrame = [](std::int32_t t) { return engine::FindVideoKeyFrame(t); };
        services.warn = [](const std::string&, const std::string&) {};
        services.streamsAvailable = [] { return engine::EngineStreamsLoaded(); };
        engine::PlanParts(services, ready.procedure, [&](const engine::PlannedPart& part) {
            if (part.skipped()) return;
            ++partCounts[i];
            plannedPaths[i].push_back(part.path);
            const std::uint64_t bytes = part.plan ? part.plan->bytes : 0;
            partBytes[i][part.k] = bytes;
            totalBytes += bytes;
        });
    }
    // Two files that would write one part, or a part that would replace another file of the
    // queue: nothing is written.
    if (settings.files.size() > 1) {
        std::string said;
        for (const split::PathClash& clash : split::PathClashes(settings.files, plannedPaths)) {
            const std::string first = split::FileNamePart(settings.files[clash.first]);
            const std::string second = split::FileNamePart(settings.files[clash.second]);
            said += (said.empty() ? "" : "\n") +
                    (clash.kind == split::PathClash::Kind::SameFile
                         ? res::Filled(res::IDS_QUEUE_SAME_FILE, {first, second, clash.path})
                         : res::Filled(res::IDS_QUEUE_REPLACES_SOURCE,
                                       {clash.path, first, settings.files[clash.second]}));
        }
        if (!said.empty()) {
            OwnedMessage(this, res::Filled(res::IDS_QUEUE_CLASHES, {said}),
                         res::Text(res::IDS_ERROR_CAPTION).data());
            lastRun_.sourceOpened = false;  // nothing was split: the box has said why
            return;
        }
    }
    progress_->SetRunTotal(totalBytes);

    for (std::size_t i = 0; i < settings.files.size(); ++i) {
        if (progress_->Cancelled()) break;
        progress_->BeginFile(settings.files[i], i, settings.files.size());
        ReadyFile ready = PrepareFile(settings, i, false);
        ready.run.firstPart = lastRun_.parts.size();
        for (const auto& [k, planned] : partBytes[i]) ready.run.plannedBytes += planned;
        if (ready.run.opened) lastRun_.sourceOpened = true;
        if (!ready.procedure) {
            lastRun_.files.push_back(ready.run);
            continue;
        }
        engine::SplitHooks hooks;
        hooks.warn = [this](const std::string& text, const std::string& title) {
            OwnedMessage(this, text, title.c_str());
        };
        // Cancel ends the run; so does the end of the session, which releases the streams: it
        // is delivered here, between two parts, where nothing uses them.
        hooks.mayGoOn = [this] {
            if (sessionEndPending_) DeliverSessionEnd();
            return !progress_->Cancelled();
        };
        int place = 0;
        const int parts = partCounts[i];
        const std::map<int, std::uint64_t>& bytes = partBytes[i];
        hooks.beforePart = [this, &place, parts, &bytes](int k, const std::string& path,
                                                         std::int32_t) {
            const auto planned = bytes.find(k);
            progress_->BeginPart(path, k, ++place, parts,
                                 planned != bytes.end() ? planned->second : 0);
        };
        hooks.afterPart = [this](int, const std::string& path,
                                 const std::optional<engine::SavedPart>& saved) {
            TakePartOutcome(path, saved);
        };
        // A part is flushed and renamed while the next one is written; its outcome comes then.
        hooks.overlapSaves = true;
        ready.procedure(engine::SplitServicesForEngine(std::move(hooks)));
        engine::SettlePendingPart();
        lastRun_.planned += ready.run.planned;
        lastRun_.files.push_back(ready.run);
        // A stop of the writer's (an answer, or a failure every later part would meet) ends
        // the run, with the files after this one not split.
        lastRun_.stopReason = engine::SaveRunStopReason();
        if (lastRun_.stopReason != engine::SaveRunStop::None) break;
    }
}

void MainDialog::TakePartOutcome(const std::string& path,
                                 const std::optional<engine::SavedPart>& saved) {
    // What the save run recorded for the part; a part that never reached it could not be copied
    // (the engine has said why), or the end of the session released the streams under it.
    using engine::PartResult;
    if (saved) {
        lastRun_.parts.push_back(*saved);
    } else {
        lastRun_.parts.push_back(
            {path, progress_->Cancelled() ? PartResult::Stopped : PartResult::Failed});
    }
    if (sessionEndPending_) DeliverSessionEnd();
}

void MainDialog::ShowRunOutcome() {
    if (!lastRun_.sourceOpened) return;  // the engine has said why
    const auto fileNames = [this](engine::PartResult result) {
        std::vector<std::string> paths = engine::PartPaths(lastRun_.parts, result);
        for (std::string& path : paths) path = split::FileNamePart(path);
        return paths;
    };
    const std::vector<std::string> written = fileNames(engine::PartResult::Written);
    const std::vector<std::string> kept = fileNames(engine::PartResult::Kept);
    const std::vector<std::string> failed = fileNames(engine::PartResult::Failed);
    const std::string folder = PartsFolder();
    const std::string where =
        folder.empty() ? std::string(res::Text(res::IDS_THE_CURRENT_FOLDER)) : folder;
    const std::string count = std::to_string(written.size());
    const std::string planned = std::to_string(lastRun_.planned);
    const bool one = lastRun_.planned == 1;
    std::string first = lastRun_.stopped ? StopWords(lastRun_) + " " : "";
    if (!written.empty() && !lastRun_.stopped) {
        first += res::Filled(one ? res::IDS_PART_WRITTEN_IN : res::IDS_PARTS_WRITTEN_IN,
                             {count, planned, where});
    } else {
        first +=
            res::Filled(one ? res::IDS_PART_WRITTEN : res::IDS_PARTS_WRITTEN, {count, planned});
    }
    if (!kept.empty())
        first += " " + res::Filled(res::IDS_COUNT_KEPT, {std::to_string(kept.size())});
    if (!failed.empty()) {
        first += " " + res::Filled(res::IDS_COUNT_FAILED, {std::to_string(failed.size())});
    }

    std::string second;
    const auto add = [&second](res::StringId line, const std::vector<std::string>& names) {
        if (names.empty()) return;
        if (!second.empty()) second += " ";
        second += res::Filled(line, {JoinNames(names)});
    };
    add(res::IDS_WRITTEN_NAMES, written);
    add(res::IDS_KEPT_NAMES, kept);
    add(res::IDS_FAILED_NAMES, failed);
    // A queue: each file's outcome, in the queue and on a line of the summary's own.
    if (const std::string each = QueueOutcome(); !each.empty()) {
        second = second.empty() ? each : each + "\n" + second;
    }
    const auto showSummary = [this, text = second.empty() ? first : first + "\n" + second] {
        SetElidedText(DlgItem<QLabel>(res::IDC_RUN_SUMMARY), text);
    };
    showSummary();
    RefillOnResize(DlgItem<QLabel>(res::IDC_RUN_SUMMARY), showSummary);
    GetDlgItem(res::IDC_OPEN_FOLDER)->setVisible(!written.empty() || !kept.empty());
}

void MainDialog::OnOpenFolder() {
    const std::string folder = PartsFolder();
    // A relative folder is the current folder's, as for the save.
    const QString local =
        QDir(folder.empty() ? QDir::currentPath() : QFile::decodeName(folder.c_str()))
            .absolutePath();
    const std::string url = QUrl::fromLocalFile(local).toString(QUrl::FullyEncoded).toStdString();
    if (!CurrentDesktopLauncher().OpenUrl(url)) {
        OwnedMessage(this, res::Filled(res::IDS_FOLDER_NOT_SHOWN, {local.toStdString()}),
                     res::Text(res::IDS_ERROR_CAPTION).data());
    }
}

void MainDialog::OnSessionEnd(SessionEndCause cause) {
    if (cause == SessionEndCause::Signal) {
        if (running_) {
            closeAfterRun_ = true;
            // The program is ending: no box of the run may hold it now.
            if (runBoxes_ != nullptr) runBoxes_->AnswerAllQuietly();
        } else {
            EndDialog(IDCANCEL);  // after the notice below, OnDestroy stops the engine
        }
        // A box or the About box open now would hold the program until someone answers it. The
        // progress dialog stays: its save is stopped below, and it closes when the run is over.
        platform::qt::DismissOpenDialogs({this, progress_->Dialog()});
    }
    if (running_) {
        // The run still uses the streams: stop it, and let the worker tell the engine between
        // two parts, or the run's end when the worker is already done.
        sessionEndPending_ = true;
        progress_->Cancel();
        return;
    }
    DeliverSessionEnd();
}

void MainDialog::DeliverSessionEnd() {
    sessionEndPending_ = false;
    engine::EngineSessionEnded();
}

}  // namespace ui
