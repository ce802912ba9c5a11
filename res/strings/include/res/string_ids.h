// The names of the string table's ids (res/string_table.h holds the texts). The numbers are the
// table's keys and never change: a new text takes a free number, in the range of its layer.
#pragma once

namespace res {

enum StringId : unsigned {
    // 101-121: the program's first numbered texts.
    IDS_ABOUT_ITEM = 101,             // the window menu's item
    IDS_TITLE = 102,                  // the program's name, the engine's window title
    IDS_PROGRAM_ERROR_CAPTION = 105,  // caption of the library-version box
    IDS_LIBRARY_TOO_OLD = 106,
    IDS_TOO_MANY_STREAMS = 107,
    IDS_UNABLE_TO_OPEN = 109,  // %s: the source's path
    IDS_UNKNOWN_SAVE_ERROR = 113,
    IDS_COPY_FAILED = 116,
    IDS_CLIPBOARD_REFUSED = 118,
    IDS_CANNOT_OVERWRITE = 121,

    // 201-209: message captions.
    IDS_WARNING_CAPTION = 201,
    IDS_ERROR_CAPTION = 202,

    // 210-299: the engine's messages.
    IDS_ENDS_EARLY = 211,  // %d frames there, %d expected
    IDS_EDITABLE_STREAM_FAILED = 212,
    IDS_ONE_STREAM = 214,
    IDS_DURATIONS_DIFFER = 215,
    IDS_SOURCE_UNREADABLE = 216,   // source, part, why
    IDS_FOLDER_MOVED = 217,        // folder, part
    IDS_PART_IS_THE_SOURCE = 218,  // part, source
    IDS_UNABLE_TO_WRITE = 219,     // part, why
    IDS_RUN_STOPS = 220,
    IDS_REPLACE_QUESTION = 221,    // part
    IDS_PART_IS_A_LINK = 222,      // link target
    IDS_PART_IS_OTHER_KIND = 223,  // what it is ("a folder", ...)
    IDS_PART_IS_HARD_LINK = 224,   // source
    IDS_PART_APPEARED = 225,
    IDS_FILE_CANNOT_BE_READ = 226,
    IDS_REASON_NOT_KNOWN = 227,
    IDS_DURATIONS_NOTE = 228,  // each stream and how long it runs
    IDS_STREAM_ENDS_EARLY = 229,  // stream, its kind, time there, time expected

    // 301-399: the window's messages.
    IDS_CANNOT_OPEN_AVI = 301,
    IDS_NOT_AN_AVI_FILE = 302,     // path, why
    IDS_NO_SYSTEM_VERSION = 304,
    IDS_OPEN_A_FILE_FIRST = 305,
    IDS_CREATE_FOLDER_QUESTION = 306,  // folder
    IDS_CANNOT_CREATE_FOLDER = 307,    // folder, why
    IDS_FOLDER_NOT_SHOWN = 308,        // folder
    IDS_NO_FOLDER_SERVICE = 309,
    IDS_NO_VIDEOS_FOLDER = 310,
    IDS_HELP_NOT_SHOWN = 311,       // the manual's page
    IDS_BROWSER_NOT_STARTED = 312,  // the site
    IDS_UNKNOWN_ERRORS_CAPTION = 313,
    IDS_OPEN_AVI_TITLE = 314,       // the open-file chooser's title
    IDS_AVI_FILTER = 315,           // and its filter
    IDS_CHOOSE_FOLDER_TITLE = 316,  // the folder chooser's title

    // 320-359: the window's labels.
    IDS_SIZE_IN_MB = 320,          // name or label, megabytes
    IDS_EACH_SEGMENT_ABOUT = 321,  // megabytes
    IDS_FIRST_FILE = 322,          // path
    IDS_NEW_FOLDER_MARK = 323,
    IDS_NOT_AN_AVI_FILE_REASON = 324,
    IDS_RUN_STOPPED = 325,
    IDS_RUN_STOPPED_BECAUSE = 326,  // the system's words for the failure
    IDS_RUN_STOPPED_BY_FAILURE = 327,
    IDS_PARTS_WRITTEN = 328,     // written, planned
    IDS_PART_WRITTEN = 329,      // written, planned (planned is 1)
    IDS_PARTS_WRITTEN_IN = 330,  // written, planned, folder
    IDS_PART_WRITTEN_IN = 331,   // written, planned (1), folder
    IDS_THE_CURRENT_FOLDER = 332,
    IDS_COUNT_KEPT = 333,     // count
    IDS_COUNT_FAILED = 334,   // count
    IDS_WRITTEN_NAMES = 335,  // names
    IDS_KEPT_NAMES = 336,     // names
    IDS_FAILED_NAMES = 337,   // names
    IDS_PROGRESS_CANCEL = 340,
    IDS_PROGRESS_STOPPING = 341,
    IDS_PROGRESS_OPENING = 342,  // source name
    IDS_PROGRESS_SAVING = 343,   // part name

    // 360-399: the source's facts, the planned cut and parts, and the cut typed in.
    IDS_FACTS_FPS = 360,  // frames per second
    IDS_FACTS_UNCOMPRESSED = 361,
    IDS_FACTS_AUDIO_FORMAT = 362,  // format tag
    IDS_FACTS_MONO = 363,
    IDS_FACTS_STEREO = 364,
    IDS_FACTS_CHANNELS = 365,  // count
    IDS_FACTS_NO_AUDIO = 366,
    IDS_FACTS_ONE_KEY_FRAME = 367,
    IDS_FACTS_KEY_FRAMES = 368,  // count
    IDS_CUT_AT_KEY_FRAME = 370,  // frame, time, first size, second size
    IDS_CUT_AT_END = 371,        // time, first size, second size
    IDS_CUT_TARGET = 372,        // frame, time
    IDS_PART_EMPTY = 373,
    IDS_PART_NOT_WRITTEN = 374,
    IDS_SIZE_UNKNOWN = 375,
    IDS_EXACT_MB = 376,             // megabytes
    IDS_BYTES = 377,                // count
    IDS_PART_DETAIL = 378,          // name, first, last frame, start, end time, samples, bytes
    IDS_PART_EMPTY_DETAIL = 379,    // name
    IDS_PART_SAME_DETAIL = 380,     // name
    IDS_PART_UNKNOWN_DETAIL = 381,  // name
    IDS_CUT_AT_MALFORMED = 385,     // the text typed
    IDS_CUT_AT_BEYOND_END = 386,    // the text typed, the video's end time, its frame count
    IDS_PREVIOUS_KEY_TIP = 387,
    IDS_NEXT_KEY_TIP = 388,
    IDS_CUT_AT_TIP = 389,
    IDS_PART_OFFSETS = 390,       // each stream beside the video and its offset
    IDS_AUDIO_CUT_ITEM = 391,     // the window menu's item of the instant rule
    IDS_TIMELINE_CUT = 392,       // the chosen cut's frame, its time
    IDS_RECENT_FILES_TIP = 395,
    IDS_RECENT_FILES_NONE = 396,
    IDS_TIMELINE_NAME = 397,
    IDS_TIMELINE_FRAME = 398,         // frame, its time, the key frame a cut lands on, its time
    IDS_TIMELINE_FRAME_NO_KEY = 399,  // frame, its time

    // 401-499: the dialog base's checks of typed values.
    IDS_ENTER_AN_INTEGER = 401,
    IDS_ENTER_AN_INTEGER_BETWEEN = 402,  // lowest, highest

    // 501-599: the split runs' warnings.
    IDS_PART_SIZE_ZERO = 501,         // part
    IDS_SAME_AS_PREVIOUS_PART = 502,  // part
    IDS_PART_TOO_SMALL = 503,         // part
    // The counts a run's summary adds to IDS_PART(S)_WRITTEN_IN, before its closing period.
    IDS_SUMMARY_KEPT = 510,     // count
    IDS_SUMMARY_SKIPPED = 511,  // count
    IDS_SUMMARY_FAILED = 512,   // count

    // 601-619: the pictures of the cut, under the window's controls.
    IDS_PREVIEW_CUT = 601,           // key frame number, its time
    IDS_PREVIEW_AIMED = 602,         // frame number, its time
    IDS_PREVIEW_NO_KEY_FRAME = 603,  // frame number, its time
    IDS_PREVIEW_AT_END = 604,        // time
    IDS_PREVIEW_NO_PICTURE = 605,    // why
    // The key frame's own picture shown after B-frames coded behind it (an open group).
    IDS_PREVIEW_CUT_SHOWN_LATER = 606,    // key frame number, the time its picture is shown
    IDS_PREVIEW_NEED_PART_BEFORE = 607,   // first and last frame number
    IDS_PREVIEW_NEEDS_PART_BEFORE = 608,  // frame number

    // 701-799: the window's further splits: cut lists, durations, sizes, names, queue, progress.
    IDS_MODE_AT_TIMES = 701,
    IDS_MODE_EVERY = 702,
    IDS_MODE_AT_MOST = 703,
    IDS_CUT_LIST_ADD = 704,
    IDS_CUT_LIST_REMOVE = 705,
    IDS_CUT_LIST_EARLIER = 706,
    IDS_CUT_LIST_LATER = 707,
    IDS_CUT_LIST_TYPED = 708,
    IDS_CUT_LIST_ITEM = 709,  // time, frame, key frame, distance from the time asked
    IDS_CUT_LIST_ADD_TIP = 710,
    IDS_CUT_LIST_TWICE = 711,  // time, frame
    IDS_EVERY_LABEL = 712,
    IDS_AT_MOST_LABEL = 713,
    IDS_SIZE_FAT32 = 714,
    IDS_SIZE_2GIB = 715,
    IDS_SIZE_700MB = 716,
    IDS_SIZE_OTHER = 717,
    IDS_NAME_LABEL = 718,
    IDS_NAME_TIP = 719,
    IDS_NAME_EXAMPLES = 720,  // first name, second name
    IDS_NAME_EXAMPLE = 721,  // the one name
    IDS_NAME_CLASH = 722,  // part, part, name
    IDS_NAME_MALFORMED = 723,  // why
    IDS_RULE_NO_CUTS = 724,
    IDS_TIMES_BEYOND_END = 725,  // time, end, frames
    IDS_TIMES_SAME_FRAME = 726,  // time, time, frame
    IDS_TIMES_NOT_INCREASING = 727,  // time, time
    IDS_NO_FRAME_RATE = 728,
    IDS_EVERY_MALFORMED = 729,  // why
    IDS_EVERY_TOO_SHORT = 730,  // duration
    IDS_SIZE_MALFORMED = 731,  // why
    IDS_SIZE_TOO_BIG_STRETCH = 732,  // first frame, end, bytes, limit
    IDS_SIZE_CANNOT_LAY_OUT = 733,  // first frame, end
    IDS_RULE_REFUSED = 734,  // source, why
    IDS_SKIP_EMPTY = 735,
    IDS_SKIP_SAME = 736,
    IDS_SKIP_TOO_SMALL = 737,
    IDS_SKIP_UNKNOWN = 738,
    IDS_QUEUE_COLUMNS = 739,
    IDS_QUEUE_LABEL = 740,
    IDS_QUEUE_REMOVE = 741,
    IDS_QUEUE_PARTS = 742,  // count, size
    IDS_QUEUE_NOT_SPLIT = 743,  // why
    IDS_QUEUE_WAITING = 744,
    IDS_QUEUE_NOT_OPENED = 745,
    IDS_PROGRESS_FILE = 746,  // source name, its number, files
    IDS_PROGRESS_PART = 747,  // its place, parts, its number
    IDS_PROGRESS_BYTES = 748,  // written, total, time
    IDS_PROGRESS_BYTES_START = 749,  // written, total
    IDS_FILE_SUMMARY = 750,  // source name, its outcome
    IDS_NAMES_REFUSED = 752,
    IDS_RULE_TOO_MANY_PARTS = 753,  // parts, the most
    IDS_QUEUE_SAME_FILE = 754,        // source, source, part
    IDS_QUEUE_REPLACES_SOURCE = 755,  // part, its source, the source it replaces
    IDS_QUEUE_CLASHES = 756,          // each clash on a line  // why
    IDS_CUT_LIST_IMPORT = 757,
    IDS_CUT_LIST_IMPORT_TIP = 758,
    IDS_CUT_LIST_EXPORT = 759,
    IDS_CUT_LIST_EXPORT_TIP = 760,
    IDS_CUT_LIST_ITEM_NAMED = 761,  // item, name
    IDS_CUT_LIST_FILE_LINE = 762,  // line, why
    IDS_CUT_LIST_FILE_NO_CUT = 763,
    IDS_CUT_LIST_IMPORT_REFUSED = 764,  // file, why
    IDS_CUT_LIST_IMPORTED = 765,  // count, file
    IDS_CUT_LIST_IMPORTED_NAMED = 766,  // count, file
    IDS_CUT_LIST_EXPORTED = 767,  // count, file, form
    IDS_CUT_FORM_PLAIN = 768,
    IDS_CUT_FORM_CHAPTERS = 769,
    IDS_CUT_FORM_CSV = 770,
    IDS_CUT_LIST_REPLACE_QUESTION = 771,  // file
    IDS_CUT_LIST_CANNOT_WRITE = 772,  // file, why
    IDS_CUT_LIST_IMPORT_TITLE = 773,
    IDS_CUT_LIST_EXPORT_TITLE = 774,
    IDS_CUT_LIST_FILTER = 775,
    IDS_SNAP_LABEL = 776,
    IDS_SNAP_BEFORE = 777,
    IDS_SNAP_NEAREST = 778,
    IDS_SNAP_AFTER = 779,
    IDS_SNAP_AT_MOST = 780,
    IDS_NAME_TITLE_HINT = 781,
    IDS_PART_START_OFFSET = 782,  // start, distance from the time asked
    IDS_CUT_AT_KEY_FRAME_OFFSET = 783,  // frame, time, distance from the time asked, sizes
    IDS_CUT_AT_END_OFFSET = 784,        // time, distance from the time asked, sizes
    IDS_CUT_TARGET_NEAREST = 785,       // frame, time
    IDS_CUT_TARGET_AFTER = 786,         // frame, time
    IDS_TIMELINE_FRAME_NO_KEY_AFTER = 787,  // frame, time
    IDS_PREVIEW_NO_KEY_FRAME_AFTER = 788,   // frame, time
};

}  // namespace res
