// Dialog templates as data: each control's id, kind, text, place and style, in window (and tab)
// order. Places are in dialog units: x units are a quarter of the dialog font's average character
// width, y units an eighth of its height, so a dialog keeps its proportions with any UI font.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace res {

enum class ControlKind {
    PushButton,
    DefaultPushButton,
    StaticText,
    Icon,  // text holds the icon resource id
    Edit,
    RadioButton,  // automatic: the check mark moves by itself
    GroupBox,
    Slider,  // trackbar: horizontal, both-sides thumb, no tick marks
    UpDown,  // spin: automatic buddy (the control before it), sets the buddy's integer text
    ListView,  // a list of rows in columns; text holds the column headings, split by '|'
};

// Style bits that change how a control of a kind behaves.
enum ControlStyle : std::uint32_t {
    kStyleNone = 0,
    kTabStop = 1u << 0,
    kGroup = 1u << 1,
    kCentred = 1u << 2,      // static text
    kNoPrefix = 1u << 3,     // static text: '&' is shown, not a mnemonic
    kAutoHScroll = 1u << 4,  // edit
    kBorder = 1u << 5,       // edit
    kAlignRight = 1u << 6,   // up-down: sits at the right edge of its buddy
    kArrowKeys = 1u << 7,    // up-down: Up and Down in the buddy step it
    kSetBuddyInt = 1u << 8,  // up-down: writes its position into the buddy
};

constexpr int kNoId = -1;

struct DialogItem {
    int id;  // kNoId for controls nothing refers to
    ControlKind kind;
    std::string_view text;
    int x, y, width, height;
    std::uint32_t style;
};

struct DialogTemplate {
    int id;
    std::string_view caption;
    int width, height;  // client area
    std::string_view fontName;
    int pointSize;
    std::span<const DialogItem> items;
};

}  // namespace res
