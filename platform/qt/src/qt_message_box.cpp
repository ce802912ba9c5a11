/*
 * Shows a message request as a modal QMessageBox and turns the clicked button into the platform's
 * answer number. show picks the thread: it calls showHere directly, or has the application's
 * thread run it and blocks until the answer is back. showHere takes the box apart from the type's
 * bit groups: the button set, the icon and the modality. The table from ButtonsOf serves twice,
 * first to add the buttons and then to translate the clicked one back.
 */
#include "platform/qt/qt_message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QThread>
#include <vector>

#include "res/string_table.h"

namespace platform::qt {
namespace {

// The order of the entries matters: showHere makes the first one the default button.
struct ButtonSet {
    std::vector<std::pair<QMessageBox::StandardButton, int>> buttons;  // Qt button, answer
    int escapeAnswer;  // what Escape or the close box answers
};

// The platform's button sets (the low four bits of the type).
ButtonSet ButtonsOf(unsigned type) {
    using B = QMessageBox;
    // Only the button bits decide: 0x2034 (MB_TASKMODAL, MB_ICONEXCLAMATION, MB_YESNO) masks to 4
    // and gives Yes and No. An unlisted value gets a lone OK, so the list is never empty, which
    // showHere's front() relies on.
    switch (type & MB_TYPEMASK) {
        case 1:  // MB_OKCANCEL
            return {{{B::Ok, IDOK}, {B::Cancel, IDCANCEL}}, IDCANCEL};
        case 2:  // MB_ABORTRETRYIGNORE
            return {{{B::Abort, 3}, {B::Retry, 4}, {B::Ignore, 5}}, 3};
        case 3:  // MB_YESNOCANCEL
            return {{{B::Yes, IDYES}, {B::No, IDNO}, {B::Cancel, IDCANCEL}}, IDCANCEL};
        case MB_YESNO:
            return {{{B::Yes, IDYES}, {B::No, IDNO}}, IDNO};
        case MB_YESNOTOALLSTOP:  // Abort is shown as "Stop"
            return {{{B::Yes, IDYES},
                     {B::YesToAll, IDYESTOALL},
                     {B::No, IDNO},
                     {B::NoToAll, IDNOTOALL},
                     {B::Abort, IDSTOP}},
                    IDNO};
        case 5:  // MB_RETRYCANCEL
            return {{{B::Retry, 4}, {B::Cancel, IDCANCEL}}, IDCANCEL};
        default:
            return {{{B::Ok, IDOK}}, IDOK};
    }
}

QMessageBox::Icon IconOf(unsigned type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONEXCLAMATION:
            return QMessageBox::Warning;
        case MB_ICONASTERISK:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

}  // namespace

int QtMessageBoxBackend::show(const MessageBoxRequest& request) {
    // A box belongs to the user-interface thread; a caller on another thread (a save running
    // beside the window) waits there for the answer.
    if (QCoreApplication::instance() != nullptr &&
        QThread::currentThread() != QCoreApplication::instance()->thread()) {
        int answer = IDCANCEL;
        // The lambda may write to the local answer by reference because this call returns only
        // after it has run. The thread test above is needed too: a blocking call to one's own
        // thread would deadlock.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { answer = showHere(request); },
            Qt::BlockingQueuedConnection);
        return answer;
    }
    return showHere(request);
}

int QtMessageBoxBackend::showHere(const MessageBoxRequest& request) {
    auto* owner = static_cast<QWidget*>(request.owner);
    QMessageBox box(IconOf(request.type),
                    QString::fromStdString(
                        request.caption.value_or(std::string(res::Text(res::IDS_ERROR_CAPTION)))),
                    QString::fromStdString(request.text), QMessageBox::NoButton, owner);
    box.setTextFormat(Qt::PlainText);  // paths and names are shown as they are
    const bool taskModal = (request.type & MB_MODEMASK) == MB_TASKMODAL;
    // Window modality blocks the owner's windows, so a box without an owner has to block the whole
    // application instead.
    box.setWindowModality(taskModal || owner == nullptr ? Qt::ApplicationModal : Qt::WindowModal);
    const ButtonSet set = ButtonsOf(request.type);
    for (const auto& [button, answer] : set.buttons) box.addButton(button);
    // Abort also occurs in set 2, where it keeps its own caption, hence the test of the type.
    if (QAbstractButton* stop = box.button(QMessageBox::Abort);
        stop != nullptr && (request.type & MB_TYPEMASK) == MB_YESNOTOALLSTOP) {
        stop->setText(QObject::tr("Stop"));
    }
    box.setDefaultButton(set.buttons.front().first);
    if (set.buttons.size() == 1) box.setEscapeButton(set.buttons.front().first);
    // Left to itself, Qt would pick Abort, the only button here with the reject role, and Escape
    // would answer Stop.
    if ((request.type & MB_TYPEMASK) == MB_YESNOTOALLSTOP) box.setEscapeButton(QMessageBox::No);
    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    // A box closed from code, as by DismissOpenDialogs, can end with no clicked button; nothing
    // matches then and the escape answer is returned.
    for (const auto& [button, answer] : set.buttons) {
        if (clicked != nullptr && clicked == box.button(button)) return answer;
    }
    return set.escapeAnswer;
}

void QtMessageBoxBackend::beep(unsigned) {
    QApplication::beep();
}

}  // namespace platform::qt
