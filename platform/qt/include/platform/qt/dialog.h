// The dialog base: builds a window from a dialog template (res/dialogs) with dialog units taken
// from its font, reaches its controls by id, routes control events through one message map, and
// gives the dialog's life its platform shape: OnInitDialog before it shows, Enter to OnOK, Escape
// and the close box to OnCancel, OnDestroy after the modal run, and a window menu.
#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/qt/notify.h"
#include "res/dialog_template.h"

class QMenu;

namespace platform::qt {

class Dialog;

// The dialog's window menu: right-click on the dialog's background or Alt+Space opens it; every
// item sends OnSysCommand with its command id.
class WindowMenu {
public:
    explicit WindowMenu(Dialog& dialog);
    bool AppendMenu(unsigned flags, unsigned id, const std::string& text);
    QMenu* Menu() const { return menu_; }

private:
    Dialog& dialog_;
    QMenu* menu_;
};

// One row of a message map: a control's event and the member function that handles it.
template <class D>
struct MessageMapEntry {
    unsigned code;  // BN_CLICKED, or a WM_NOTIFY code
    int controlId;
    void (D::*onCommand)() = nullptr;
    void (D::*onNotify)(NMHDR* header, LRESULT* result) = nullptr;
};

template <class D>
constexpr MessageMapEntry<D> OnCommand(unsigned code, int id, void (D::*handler)()) {
    return {code, id, handler, nullptr};
}
template <class D>
constexpr MessageMapEntry<D> OnNotify(unsigned code, int id, void (D::*handler)(NMHDR*, LRESULT*)) {
    return {code, id, nullptr, handler};
}

// Moves data between controls and fields; with saveAndValidate it stops at the first bad value.
class DataExchange {
public:
    DataExchange(Dialog& dialog, bool saveAndValidate)
        : dialog_(dialog), saveAndValidate_(saveAndValidate) {}
    Dialog& dialog() const { return dialog_; }
    bool saveAndValidate() const { return saveAndValidate_; }
    bool failed() const { return failed_; }
    // The edit box that the next validation concerns.
    void PrepareEditCtrl(int id) { lastEdit_ = id; }
    // After a validation message: the edit box gets the focus with its text selected.
    void Fail();

private:
    Dialog& dialog_;
    bool saveAndValidate_;
    bool failed_ = false;
    int lastEdit_ = res::kNoId;
};

// The integer at the start of text: blanks, an optional sign, digits; anything may follow.
// nullopt when there is none or it does not fit an int.
std::optional<int> LeadingInteger(const std::string& text);

// The integer of an edit box: saving reads the first 63 characters, which must begin with a
// decimal integer (leading blanks allowed; what follows is ignored).
void DDX_Text(DataExchange& exchange, int id, int& value);
void DDV_MinMaxInt(DataExchange& exchange, int value, int minimum, int maximum);
template <class T>
void DDX_Control(DataExchange& exchange, int id, T*& control);

// A box of the application: its name as caption, exclamation icon unless type names one.
int AfxMessageBox(QWidget* owner, const std::string& text, unsigned type = 0);

// The application's name: the executable's file name without extension.
std::string AppName();

class Dialog : public QDialog {
    Q_OBJECT
public:
    // Builds every control of the template; an unknown template id gives an empty dialog
    // (DoModal then returns -1).
    explicit Dialog(int templateId, QWidget* parent = nullptr);
    ~Dialog() override;

    // OnInitDialog, the modal run, then OnDestroy; returns the end code.
    int DoModal();
    void EndDialog(int result);

    // The control with that id; nullptr when there is none.
    QWidget* GetDlgItem(int id) const;
    template <class T>
    T* DlgItem(int id) const {
        return qobject_cast<T*>(GetDlgItem(id));
    }
    WindowMenu* GetSystemMenu() { return &windowMenu_; }

    // false after a validation message.
    bool UpdateData(bool saveAndValidate = true);

    // Runs the window menu's command (what choosing its item does).
    void SendSysCommand(unsigned id, LPARAM lParam = 0) { OnSysCommand(id, lParam); }
    // Routes a control's notification through the message map; returns its result.
    LRESULT SendNotify(NMHDR& header);

    // QDialog's accept and reject lead to OnOK and OnCancel, so every way of ending is the same.
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

protected:
    // Binds controls and writes the fields into them; the dialog shows after it returns.
    virtual bool OnInitDialog();
    virtual void DoDataExchange(DataExchange&) {}
    virtual void OnOK();
    virtual void OnCancel();
    // Move and Close behave as the window manager's; other commands are the dialog's.
    virtual void OnSysCommand(unsigned id, LPARAM lParam);
    virtual void OnDestroy() {}

    template <class D>
    void SetMessageMap(std::span<const MessageMapEntry<D>> entries);
    // A control that the dialog makes itself, beside the template's, reached by id as they are.
    void AddDlgItem(int id, QWidget* control) { controls_[id] = control; }

    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Build(const res::DialogTemplate& dialogTemplate);
    void OnButtonClicked(int id);

    bool built_ = false;
    bool ended_ = false;
    std::map<int, QWidget*> controls_;
    std::vector<std::pair<std::pair<unsigned, int>, std::function<void(NMHDR*, LRESULT*)>>> routes_;
    WindowMenu windowMenu_;
};

template <class T>
void DDX_Control(DataExchange& exchange, int id, T*& control) {
    control = exchange.dialog().template DlgItem<T>(id);
}

template <class D>
void Dialog::SetMessageMap(std::span<const MessageMapEntry<D>> entries) {
    routes_.clear();
    D* self = static_cast<D*>(this);
    for (const MessageMapEntry<D>& entry : entries) {
        std::function<void(NMHDR*, LRESULT*)> route;
        if (entry.onCommand != nullptr) {
            auto handler = entry.onCommand;
            route = [self, handler](NMHDR*, LRESULT*) { (self->*handler)(); };
        } else {
            auto handler = entry.onNotify;
            route = [self, handler](NMHDR* header, LRESULT* result) {
                (self->*handler)(header, result);
            };
        }
        routes_.push_back({{entry.code, entry.controlId}, std::move(route)});
    }
}

}  // namespace platform::qt
