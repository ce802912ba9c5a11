/*
 * Turns a dialog template into live Qt widgets and runs the result as a modal dialog. Build
 * creates the controls in template order and records them by id; their signals then go through the
 * routes set by SetMessageMap, with OK and Cancel as fallbacks for unmapped buttons. Field data
 * passes through a DataExchange made by UpdateData, whose failure flag keeps OnOK from closing the
 * dialog. The message map must be set before events arrive, and DoModal refuses to run a dialog
 * that was never built.
 */
#include "platform/qt/dialog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QTreeWidget>
#include <QWindow>
#include <cctype>
#include <charconv>

#include "platform/message_box.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/track_bar.h"
#include "platform/qt/up_down.h"
#include "res/dialog_templates.h"
#include "res/program_icon.h"
#include "res/string_table.h"
#include "res/translation.h"

namespace platform::qt {

// The menu is a child of the dialog, so Qt deletes it with the dialog. This runs while the Dialog
// is still being constructed, so it may use the dialog as a parent widget but not its virtual
// functions.
WindowMenu::WindowMenu(Dialog& dialog) : dialog_(dialog), menu_(new QMenu(&dialog)) {
    AppendMenu(MF_STRING, SC_MOVE, "&Move");
    // QMenu shows the text after the tab in the shortcut column; it does not register a shortcut.
    AppendMenu(MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
}

// A separator ignores the id and the text. Other items go through SendSysCommand to the virtual
// OnSysCommand, so a derived dialog that overrides it also receives the commands it appended
// itself.
bool WindowMenu::AppendMenu(unsigned flags, unsigned id, const std::string& text) {
    if ((flags & MF_SEPARATOR) != 0) {
        menu_->addSeparator();
        return true;
    }
    QAction* action = menu_->addAction(QString::fromStdString(text));
    action->setData(id);
    QObject::connect(action, &QAction::triggered, &dialog_,
                     [this, id] { dialog_.SendSysCommand(id); });
    return true;
}

// The flag is never cleared, so after one failure the remaining DDX_Text and DDV_MinMaxInt calls
// of this exchange do nothing and the user sees a single message. If the last id does not name an
// edit box, the focus stays where it is.
void DataExchange::Fail() {
    failed_ = true;
    if (auto* edit = dialog_.DlgItem<QLineEdit>(lastEdit_)) {
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
    }
}

std::string AppName() {
    return QCoreApplication::applicationName().toStdString();
}

int AfxMessageBox(QWidget* owner, const std::string& text, unsigned type) {
    // The default icon is added only when the type has no icon bits; buttons and other flags are
    // kept.
    if ((type & MB_ICONMASK) == 0) type |= MB_ICONEXCLAMATION;
    const std::string caption = AppName();
    return MessageBoxA(owner, text.c_str(), caption.c_str(), type);
}

// " +42px" gives 42. "px42" gives nullopt for lack of leading digits, and "99999999999" because
// from_chars reports it as out of range.
std::optional<int> LeadingInteger(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const char* begin = text.data() + i;
    const char* end = text.data() + text.size();
    if (begin != end && *begin == '+') ++begin;  // from_chars takes '-' only
    int value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop == begin) return std::nullopt;
    return value;
}

namespace {

// The templates were drawn for a narrower font than most desktops use: a fixed text that would be
// cut at its box's edge is set a little smaller instead, down to four fifths of the size.
void FitText(QLabel* label) {
    if (label->text().isEmpty()) return;
    QFont font = label->font();
    const qreal full = font.pointSizeF();
    // Qt reports a point size of -1 for a font set in pixels, and there is then nothing to scale.
    if (full <= 0) return;
    // A 10-point font is tried at 10, 9.75 and so on down to 8. If even the smallest is too wide,
    // the label keeps its original font and the text is cut.
    for (qreal size = full; size >= full * 0.8; size -= 0.25) {
        font.setPointSizeF(size);
        if (QFontMetrics(font).horizontalAdvance(label->text()) <= label->width()) {
            if (size < full) label->setFont(font);
            return;
        }
    }
}

}  // namespace

void DDX_Text(DataExchange& exchange, int id, int& value) {
    // Recorded before the early returns, so that a DDV_MinMaxInt that follows refers to this edit
    // box. Each range check therefore belongs directly after the DDX_Text of its value.
    exchange.PrepareEditCtrl(id);
    auto* edit = exchange.dialog().DlgItem<QLineEdit>(id);
    if (edit == nullptr || exchange.failed()) return;
    if (!exchange.saveAndValidate()) {
        edit->setText(QString::number(value));
        return;
    }
    const std::string text = edit->text().left(63).toStdString();
    const std::optional<int> number = LeadingInteger(text);
    if (!number) {
        AfxMessageBox(&exchange.dialog(), std::string(res::Text(res::IDS_ENTER_AN_INTEGER)));
        // Comes after the message box has closed, so that the focus and the selection land in the
        // edit box last. The caller's value is left unchanged.
        exchange.Fail();
        return;
    }
    value = *number;
}

void DDV_MinMaxInt(DataExchange& exchange, int value, int minimum, int maximum) {
    if (!exchange.saveAndValidate() || exchange.failed()) return;
    // Both limits are allowed: for 1 to 10, the value 10 passes and 0 is refused. Nothing is
    // checked when fields are written into the controls.
    if (value >= minimum && value <= maximum) return;
    AfxMessageBox(&exchange.dialog(),
                  res::Filled(res::IDS_ENTER_AN_INTEGER_BETWEEN,
                              {std::to_string(minimum), std::to_string(maximum)}));
    exchange.Fail();
}

Dialog::Dialog(int templateId, QWidget* parent) : QDialog(parent), windowMenu_(*this) {
    if (const res::DialogTemplate* dialogTemplate = res::FindDialogTemplate(templateId)) {
        Build(*dialogTemplate);
    }
    // The shortcut is made even when the template was not found; the menu then opens at the top
    // left corner of the client area.
    auto* menuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(menuKey, &QShortcut::activated, this,
            [this] { windowMenu_.Menu()->popup(mapToGlobal(QPoint(0, 0))); });
}

Dialog::~Dialog() = default;

// Item order matters here: it sets the order in which the child widgets are created, and an
// up-down control takes the item just before it as its buddy.
void Dialog::Build(const res::DialogTemplate& dialogTemplate) {
    using res::ControlKind;
    setWindowTitle(QString::fromUtf8(dialogTemplate.caption.data(),
                                     static_cast<qsizetype>(dialogTemplate.caption.size())));
    // A fixed frame with caption, window menu and close box; no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The template names a font of its home platform; the system's UI font stands in for it, and
    // dialog units make the layout follow that font's metrics.
    setFont(QApplication::font(this));
    // Must follow setFont, because the units measure the font that the controls will inherit.
    const QSize units = DialogBaseUnits(font());
    auto place = [units](const res::DialogItem& item) {
        return MapDialogRect(QRect(item.x, item.y, item.width, item.height), units);
    };
    // In the user's language (res/translation.h); the template's text is the source.
    auto text = [](const res::DialogItem& item) {
        return QString::fromStdString(res::Translated(std::string(item.text)));
    };

    QWidget* previous = nullptr;
    for (const res::DialogItem& item : dialogTemplate.items) {
        QWidget* widget = nullptr;
        switch (item.kind) {
            case ControlKind::PushButton:
            case ControlKind::DefaultPushButton: {
                auto* button = new QPushButton(text(item), this);
                // Enter belongs to the dialog (OnOK) unless the template names a default button.
                button->setAutoDefault(false);
                button->setDefault(item.kind == ControlKind::DefaultPushButton);
                // The lambda outlives this loop pass, so it captures a copy of the id rather than
                // the item reference.
                const int id = item.id;
                connect(button, &QPushButton::clicked, this, [this, id] { OnButtonClicked(id); });
                widget = button;
                break;
            }
            case ControlKind::StaticText: {
                auto* label = new QLabel(text(item), this);
                label->setTextFormat(Qt::PlainText);  // file names are shown as they are
                label->setAlignment(
                    ((item.style & res::kCentred) != 0 ? Qt::AlignHCenter : Qt::AlignLeft) |
                    Qt::AlignTop);
                widget = label;
                break;
            }
            case ControlKind::Icon: {
                auto* label = new QLabel(this);
                const int size = style()->pixelMetric(QStyle::PM_LargeIconSize);
                label->setPixmap(res::ProgramIcon().pixmap(QSize(size, size)));
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                widget = label;
                break;
            }
            case ControlKind::Edit:
                widget = new QLineEdit(text(item), this);
                break;
            case ControlKind::RadioButton:
                widget = new QRadioButton(text(item), this);
                // Qt emits clicked for a user's action but not for setChecked, so filling in the
                // fields does not set off the handlers.
                connect(static_cast<QRadioButton*>(widget), &QRadioButton::clicked, this,
                        [this, id = item.id] { OnButtonClicked(id); });
                break;
            case ControlKind::GroupBox:
                widget = new QGroupBox(text(item), this);
                break;
            case ControlKind::Slider: {
                auto* slider = new TrackBar(item.id, this);
                // Capturing this is sound because the slider is a child of the dialog and goes
                // with it.
                slider->notifyParent = [this](NMHDR& header) { return SendNotify(header); };
                widget = slider;
                break;
            }
            case ControlKind::UpDown: {
                auto* upDown = new UpDownControl(item.id, this);
                upDown->notifyParent = [this](NMHDR& header) { return SendNotify(header); };
                widget = upDown;
                break;
            }
            case ControlKind::ListView: {
                // Rows in columns, without a tree's decoration; the window fills them.
                auto* list = new QTreeWidget(this);
                list->setRootIsDecorated(false);
                list->setUniformRowHeights(true);
                list->setAllColumnsShowFocus(true);
                // The item's text holds the column titles separated by bars: "Name|Size" makes two
                // columns. It is split after translation, so a translation must keep the same
                // number of bars.
                list->setHeaderLabels(text(item).split('|'));
                widget = list;
                break;
            }
        }
        // Every kind needs a case above that sets widget, since it is used here without a null
        // check.
        widget->setGeometry(place(item));
        // Has to come after setGeometry, because FitText compares the text with the label's width.
        if (item.kind == ControlKind::StaticText) FitText(static_cast<QLabel*>(widget));
        if (item.kind == ControlKind::Icon) {
            // The icon's box can grow but not shrink: a 20 by 20 box with a 32 by 32 hint becomes
            // 32 by 32.
            widget->resize(widget->sizeHint().expandedTo(widget->size()));
        }
        if (item.kind == ControlKind::UpDown) {
            // The automatic buddy is the control just before it in window order.
            auto* upDown = static_cast<UpDownControl*>(widget);
            if (auto* buddy = qobject_cast<QLineEdit*>(previous)) {
                upDown->SetBuddy(buddy, (item.style & res::kArrowKeys) != 0);
                if ((item.style & res::kAlignRight) != 0) {
                    // The spin takes its own width from the buddy's right edge and its height.
                    const QRect b = buddy->geometry();
                    // With a buddy at x = 10 that is 60 wide and a spin 16 wide, the buddy shrinks
                    // to 44 and the spin sits at x = 54. The lower limit of 1 keeps the buddy from
                    // getting a zero or negative width.
                    const int width = upDown->width();
                    buddy->setGeometry(b.x(), b.y(), std::max(1, b.width() - width), b.height());
                    upDown->setGeometry(b.x() + b.width() - width, b.y(), width, b.height());
                }
            }
        }
        // Items without an id cannot be found with GetDlgItem. If two items share an id, the later
        // one replaces the earlier in the map.
        if (item.id != res::kNoId) controls_[item.id] = widget;
        previous = widget;
    }
    const QRect client =
        MapDialogRect(QRect(0, 0, dialogTemplate.width, dialogTemplate.height), units);
    setFixedSize(client.size());
    built_ = true;
}

int Dialog::DoModal() {
    if (!built_) return -1;
    // Reset on each run, so the same dialog object can be run again.
    ended_ = false;
    OnInitDialog();
    // OnInitDialog may already have called EndDialog. Entering exec would then show a dialog that
    // was meant to be over. OnDestroy still runs, and result() holds the code passed to EndDialog.
    if (!ended_) exec();
    OnDestroy();
    return result();
}

void Dialog::EndDialog(int result) {
    ended_ = true;
    done(result);
}

QWidget* Dialog::GetDlgItem(int id) const {
    const auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

bool Dialog::UpdateData(bool saveAndValidate) {
    DataExchange exchange(*this, saveAndValidate);
    DoDataExchange(exchange);
    return !exchange.failed();
}

// The first matching route wins. The result starts at 0 and stays 0 if the handler does not set it
// or none matches, which for UDN_DELTAPOS lets the step happen.
LRESULT Dialog::SendNotify(NMHDR& header) {
    for (auto& [key, route] : routes_) {
        if (key.first == header.code && key.second == static_cast<int>(header.idFrom)) {
            LRESULT result = 0;
            route(&header, &result);
            return result;
        }
    }
    return 0;
}

void Dialog::OnButtonClicked(int id) {
    NMHDR header{GetDlgItem(id), static_cast<std::uintptr_t>(id), BN_CLICKED};
    for (auto& [key, route] : routes_) {
        if (key.first == BN_CLICKED && key.second == id) {
            // A click has no result, so the pointer is null: a BN_CLICKED handler registered with
            // OnNotify must not write through it.
            route(&header, nullptr);
            return;
        }
    }
    // Reached only when no route took the click. A dialog that maps IDOK or IDCANCEL itself must
    // call OnOK or OnCancel from its handler if it still wants to end.
    if (id == IDOK) OnOK();
    if (id == IDCANCEL) OnCancel();
}

bool Dialog::OnInitDialog() {
    // Calls the derived DoDataExchange to load the controls. An override that skips this base
    // version has to do so itself.
    UpdateData(false);
    return true;
}

void Dialog::OnOK() {
    // A failed validation leaves the dialog open, with the focus in the offending edit box if
    // there is one. Fields exchanged before the failure already hold their new values.
    if (!UpdateData(true)) return;
    EndDialog(IDOK);
}

void Dialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void Dialog::OnSysCommand(unsigned id, LPARAM) {
    // The platform reserves the low four bits of a system command, so 0xF063 is still treated as
    // SC_CLOSE.
    switch (id & 0xFFF0u) {
        case SC_CLOSE:
            // For a visible dialog QDialog's close handling calls reject, which leads to OnCancel,
            // so a derived dialog's override is honoured here as well.
            close();
            break;
        case SC_MOVE:
            // The native window handle is null until the window has been created.
            if (QWindow* window = windowHandle()) window->startSystemMove();
            break;
        default:
            break;
    }
}

void Dialog::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is masked out so that Enter on the numeric pad counts as plain. With Shift,
    // Ctrl or Alt held, the key goes to QDialog.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // A push button with the focus is the default button while it has it, as the
        // platform's dialogs do: Enter presses the button the user is on.
        if (auto* focused = qobject_cast<QPushButton*>(focusWidget());
            focused != nullptr && focused->window() == this && focused->isVisible()) {
            // A disabled button still uses up the key, so Enter does not fall through to OnOK.
            if (focused->isEnabled()) focused->click();
            return;
        }
        // Elsewhere the template's default button takes Enter when it has one; otherwise Enter
        // is OK.
        for (auto* button : findChildren<QPushButton*>()) {
            // Hidden buttons are skipped, since findChildren returns them too. A visible but
            // disabled default button swallows Enter.
            if (button->isDefault() && button->isVisible()) {
                if (button->isEnabled()) button->click();
                return;
            }
        }
        OnOK();
        return;
    }
    if (plain && event->key() == Qt::Key_Escape) {
        OnCancel();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Dialog::contextMenuEvent(QContextMenuEvent* event) {
    // The window menu belongs to the background and to static texts and frames, not to controls.
    // A plain widget that only holds others (a layout's panel, a scroll area's page) is
    // background too.
    QWidget* under = childAt(event->pos());
    // The meta-object is compared exactly because a cast to QWidget would succeed for any control.
    // A null result means that the click hit the dialog itself.
    if (under == nullptr || qobject_cast<QLabel*>(under) || qobject_cast<QGroupBox*>(under) ||
        under->metaObject() == &QWidget::staticMetaObject) {
        windowMenu_.Menu()->popup(event->globalPos());
        return;
    }
    QDialog::contextMenuEvent(event);
}

}  // namespace platform::qt
