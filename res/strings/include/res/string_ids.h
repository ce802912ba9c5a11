// The names of the string table's ids (res/string_table.h holds the texts). The numbers are the
// table's keys and never change: a new text takes a free number, in the range of its layer.
#pragma once

namespace res {

enum StringId : unsigned {
    // 101-121: the program's original numbered texts.
    IDS_ABOUT_ITEM = 101,          // the window menu's item
    IDS_TITLE = 102,               // the program's name, the engine's window title
    IDS_ERROR_CAPTION = 105,       // caption of the library-version box
    IDS_LIBRARY_TOO_OLD = 106,
    IDS_TOO_MANY_STREAMS = 107,
    IDS_UNABLE_TO_OPEN = 109,      // %s: the source's path
    IDS_UNKNOWN_SAVE_ERROR = 113,
    IDS_COPY_FAILED = 116,
    IDS_CLIPBOARD_REFUSED = 118,
    IDS_CANNOT_OVERWRITE = 121,
};

}  // namespace res
