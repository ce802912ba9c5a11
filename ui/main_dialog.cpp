#include "ui/main_dialog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressDialog>
#include <QRadioButton>
#include <QUrl>
#include <array>

#include "app/about_dialog.h"
#include "engine/engine.h"
#include "platform/message_box.h"
#include "platform/module.h"
#include "platform/os_version.h"
#include "platform/qt/file_chooser.h"
#include "platform/qt/track_bar.h"
#include "platform/qt/up_down.h"
#include "platform/qt/wait_cursor.h"
#include "res/dialog_templates.h"
#include "res/program_icon.h"
#include "split/estimates.h"
#include "split/naming.h"
#include "split/split_run.h"
#include "ui/output_folder.h"
#include "ui/save_progress.h"
#include "ui/split_mode.h"

using namespace platform::qt;

SplitMode splitMode = TwoSegments;

namespace {

constexpr std::int64_t kMB = 1048576;

// OnBrowse lives with the output folder (ui/output_folder.cpp), OnHomepage and OnHelp with the
// help (ui/homepage.cpp, ui/help.cpp).
const std::array<MessageMapEntry<MainDialog>, 9> kMessageMap{{
    OnCommand<MainDialog>(BN_CLICKED, res::IDC_START, &MainDialog::OnStart),
    OnCommand<MainDialog>(BN_CLICKED, res::IDC_OPEN_AVI, &MainDialog::OnOpenAvi),
    OnNotify<MainDialog>(NM_RELEASEDCAPTURE, res::IDC_CUT_SLIDER, &MainDialog::OnSliderReleased),
    OnCommand<MainDialog>(BN_CLICKED, res::IDC_BROWSE, &MainDialog::OnBrowse),
    OnCommand<MainDialog>(BN_CLICKED, res::IDC_TWO_SEGMENTS, &MainDialog::OnTwoSegments),
    OnCommand<MainDialog>(BN_CLICKED, res::IDC_EQUAL_SEGMENTS, &MainDialog::OnEqualSegments),
    OnNotify<MainDialog>(UDN_DELTAPOS, res::IDC_SEGMENT_SPIN, &MainDialog::OnSpinDelta),
    OnCommand<MainDialog>(BN_CLICKED, res::IDC_HOMEPAGE, &MainDialog::OnHomepage),
    OnCommand<MainDialog>(BN_CLICKED, res::IDC_HELP, &MainDialog::OnHelp),
}};

constexpr int kSliderGroup[] = {res::IDC_CUT_SLIDER, res::IDC_FIRST_ESTIMATE,
                                res::IDC_SECOND_ESTIMATE};
constexpr int kCountGroup[] = {res::IDC_SEGMENT_COUNT, res::IDC_SEGMENT_SPIN,
                               res::IDC_SPLIT_NUMBER_LABEL, res::IDC_SEGMENT_ESTIMATE};

// A dialog-owned box: one OK button, no icon.
void OwnedMessage(QWidget* owner, const std::string& text, const char* caption) {
    MessageBoxA(owner, text.c_str(), caption, MB_OK);
}

// The stream that every key-frame search uses; nullptr once the streams are released.
PAVISTREAM VideoStream() {
    const std::int32_t i = engineState.videoIndex;
    if (engineState.streamCount <= 0 || i < 0 || i >= kMaxStreams) return nullptr;
    return engineState.streams[i];
}

std::string WithMB(const std::string& name, std::int64_t megabytes) {
    return name + "  " + std::to_string(megabytes) + "MB";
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

}  // namespace

MainDialog::MainDialog(QWidget* parent)
    : Dialog(res::IDD_TESSARO_DIALOG, parent),
      appIcon(res::ProgramIcon()),
      progress_(std::make_unique<SaveProgress>(this)) {
    SetMessageMap<MainDialog>(kMessageMap);
    setAcceptDrops(true);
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
        if (LoadStringA(AppModuleInstance(), 101, about, sizeof about) > 0) {
            menu->AppendMenu(MF_SEPARATOR, 0, "");
            menu->AppendMenu(MF_STRING, IDM_ABOUTBOX, about);
        }
    }
    setWindowIcon(appIcon);

    osVersion = {};
    osVersion.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    if (!GetVersionExA(&osVersion)) {
        OwnedMessage(this, "Can get Windows Version", "Error");
        osVersion = {};
    }

    EngineInit(AppModuleInstance(), SW_HIDE);
    sessionWatcher_ =
        std::make_unique<SessionEndWatcher>([this](SessionEndCause cause) { OnSessionEnd(cause); });

    splitMode = TwoSegments;
    DlgItem<QRadioButton>(res::IDC_TWO_SEGMENTS)->setChecked(true);
    OnTwoSegments();

    cutSlider->SetRange(0, 600);
    cutSlider->setValue(0);

    outputFolder = InitialOutputFolder(this);
    folderEdit->setText(QString::fromStdString(outputFolder));

    segmentSpin->SetRange(2, 360);
    sourcePath.clear();
    DisableSplitControls();
    return true;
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
    SendMessage(engineState.hostWindow, WM_DESTROY, 0, 0);
    sessionWatcher_.reset();
}

void MainDialog::SetItemText(int id, const std::string& text) {
    if (auto* label = DlgItem<QLabel>(id)) label->setText(QString::fromStdString(text));
}

void MainDialog::OnOpenAvi() {
    UpdateData(true);  // an invalid split number has shown its message; choosing goes on
    const std::optional<std::string> chosen =
        CurrentFileChooser().OpenFile({this, "Select an AVI file", "AVI Files(*.avi)", sourcePath});
    if (!chosen) return;
    sourcePath = *chosen;
    TakeChosenFile();
}

void MainDialog::TakeChosenFile() {
    const std::optional<std::int64_t> size = ReadableFileSize(sourcePath);
    if (!size) {
        AfxMessageBox(this, "Can not open the avi file!");
        return;
    }
    sourceSize = *size;
    EnableSplitControls();
    outputFolder = folderEdit->text().toStdString();
    for (int k = 0; k < 2; ++k) previewNames[k] = OutputPath(sourcePath, outputFolder, k);
    SetItemText(res::IDC_SOURCE_LABEL, WithMB(FileNamePart(sourcePath), sourceSize / kMB));
    sliderPos = 300;
    cutSlider->setValue(300);
    UpdateEstimates(300);
}

void MainDialog::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() == 1 && urls.front().isLocalFile()) event->acceptProposedAction();
}

void MainDialog::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return;
    event->acceptProposedAction();
    OpenPassedFile(QFile::encodeName(urls.front().toLocalFile()).toStdString());
}

void MainDialog::OpenPassedFile(const std::string& path) {
    sourcePath = path;
    TakeChosenFile();
}

void MainDialog::OnTwoSegments() {
    splitMode = TwoSegments;
    ShowModeGroup(TwoSegments);
}

void MainDialog::OnEqualSegments() {
    splitMode = EqualSegments;
    ShowModeGroup(EqualSegments);
}

void MainDialog::ShowModeGroup(SplitMode mode) {
    // The two groups share one area; exactly one of them is visible.
    for (int id : kSliderGroup) GetDlgItem(id)->setVisible(mode == TwoSegments);
    for (int id : kCountGroup) GetDlgItem(id)->setVisible(mode == EqualSegments);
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
}

void MainDialog::OnSpinDelta(NMHDR* header, LRESULT* result) {
    *result = 0;  // the step always happens
    if (sourcePath.empty()) return;
    const auto* upDown = reinterpret_cast<const NMUPDOWN*>(header);
    const int n = upDown->iPos + upDown->iDelta;
    if (n < 1) return;
    SetItemText(res::IDC_SEGMENT_ESTIMATE, "Each segment is approximately " +
                                               std::to_string(EstimateEachSegment(sourceSize, n)) +
                                               "MB");
}

void MainDialog::OnSliderReleased(NMHDR*, LRESULT* result) {
    sliderPos = cutSlider->value();
    UpdateEstimates(sliderPos);
    *result = 0;
}

void MainDialog::UpdateEstimates(int position) {
    if (sourcePath.empty()) return;
    const TwoSegmentEstimate estimate = EstimateTwoSegments(sourceSize, position);
    SetItemText(res::IDC_FIRST_ESTIMATE, WithMB(FileNamePart(previewNames[0]), estimate.firstMB));
    SetItemText(res::IDC_SECOND_ESTIMATE, WithMB(FileNamePart(previewNames[1]), estimate.secondMB));
}

void MainDialog::OnStart() {
    if (sourcePath.empty()) {
        OwnedMessage(this, "Please open an avi file first!", "Error");
        return;
    }
    if (!UpdateData(true)) return;
    outputFolder = folderEdit->text().toStdString();

    {
        WaitCursor wait;
        running_ = true;
        runCancelled_ = false;
        RunSplit();
        running_ = false;
    }
    if (closeAfterRun_) EndDialog(IDCANCEL);  // the session ended during the run
}

void MainDialog::RunSplit() {
    if (!OpenSourceFile(sourcePath)) return;
    SplitServices services;
    services.videoLength = engineState.videoLength;
    services.findKeyFrame = [](std::int32_t target) {
        return AVIStreamFindSample(VideoStream(), target, FIND_KEY);
    };
    services.extract = [this](const std::string& path, std::int32_t start, std::int32_t length) {
        ExtractWithProgress(path, start, length);
    };
    services.warn = [this](const std::string& text, const std::string& title) {
        OwnedMessage(this, text, title.c_str());
    };
    // Cancel ends the run; so does the end of the session, which releases the streams.
    // So does a Stop, a cancel or a failure that every later part would meet.
    services.streamsAvailable = [this] {
        return !runCancelled_ && VideoStream() != nullptr &&
               SaveRunStopReason() == SaveRunStop::None;
    };
    if (splitMode == TwoSegments) {
        RunTwoSegments(sourcePath, outputFolder, cutSlider->value(), services, previewNames);
    } else {
        RunEqualSegments(sourcePath, outputFolder, segmentCount, services);
    }
}

void MainDialog::ExtractWithProgress(const std::string& path, std::int32_t start,
                                     std::int32_t length) {
    progress_->Begin(path);
    ExtractSegment(path, start, length);
    if (progress_->Cancelled()) runCancelled_ = true;
    progress_->End();
    if (sessionEndPending_) DeliverSessionEnd();
}

void MainDialog::OnSessionEnd(SessionEndCause cause) {
    if (cause == SessionEndCause::Signal) {
        if (running_) {
            closeAfterRun_ = true;
        } else {
            EndDialog(IDCANCEL);  // after the notice below, OnDestroy stops the engine
        }
        // A box or the About box open now would hold the program until someone answers it. The
        // progress dialog stays: its save is aborted below, and it closes when the save is off.
        platform::qt::DismissOpenDialogs({this, progress_->Dialog()});
    }
    if (progress_->Active()) {
        // The save in hand still uses the streams: abort it, and tell the engine once it is off.
        sessionEndPending_ = true;
        progress_->Cancel();
        return;
    }
    DeliverSessionEnd();
}

void MainDialog::DeliverSessionEnd() {
    sessionEndPending_ = false;
    SendMessage(engineState.hostWindow, WM_ENDSESSION, 1, 0);
}
