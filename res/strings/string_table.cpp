/*
 * Keeps the English texts of the programs under numeric ids and hands them out in the user's
 * language. FindString bisects a table sorted by id, Text sends what it finds through the gettext
 * catalogue, and Filled puts run-time values into that result, so each builds on the one before.
 * StringTable gives the rows themselves, untranslated. The table is constant and nothing is cached
 * here: the language is settled at each call by what InitTranslations set up, and until that has
 * run the texts come out in English. An id without an entry gives an empty text, not an error.
 */
#include "res/string_table.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "res/translation.h"

namespace res {
namespace {

// The rows stand in ascending order of the ids' numeric values, whatever their names suggest,
// because lookups bisect them. The size is written out: a row too many does not compile, and a row
// too few leaves a last entry with id zero, which breaks the order checked below. Each English
// text is also the key of its translation, so changing even a comma here loses the translation
// until the catalogues carry the new text. Callers pass their values by position, so the number
// and order of the "%s" in a text are part of its contract with them.
constexpr std::array<StringEntry, 194> kStrings{{
    {IDS_ABOUT_ITEM, "&About Tessaro..."},
    {IDS_TITLE, "Tessaro"},
    {IDS_PROGRAM_ERROR_CAPTION, "Tessaro Error"},
    {IDS_LIBRARY_TOO_OLD, "Video for Windows version is too old"},
    {IDS_TOO_MANY_STREAMS, "Exceeded maximum number of streams"},
    {IDS_UNABLE_TO_OPEN, "Unable to open '%s'"},
    {IDS_UNKNOWN_SAVE_ERROR, "Error saving AVI file with unknown error"},
    {IDS_COPY_FAILED, "Error copying stream"},
    {IDS_CLIPBOARD_REFUSED, "Couldn't put streams on clipboard"},
    {IDS_CANNOT_OVERWRITE, "Overwriting an AVI file is not possible"},
    {IDS_WARNING_CAPTION, "Warning"},
    {IDS_ERROR_CAPTION, "Error"},
    {IDS_ENDS_EARLY,
     "The file ends early: %d of %d frames are there; the parts hold what is there."},
    {IDS_EDITABLE_STREAM_FAILED, "CreateEditableStream is wrong!"},
    {IDS_ONE_STREAM,
     "The avi file has one stream(audio or video), the program may not process it."},
    {IDS_DURATIONS_DIFFER,
     "The audio stream and video stream have different duration, may not synchronize!"},
    {IDS_SOURCE_UNREADABLE, "Unable to read the source '%s' while saving '%s': %s"},
    {IDS_FOLDER_MOVED,
     "The folder '%s' was moved or removed while saving '%s'; the part is not written"},
    {IDS_PART_IS_THE_SOURCE,
     "Unable to write '%s': it is the source file '%s' itself, which is left as it is"},
    {IDS_UNABLE_TO_WRITE, "Unable to write '%s': %s"},
    {IDS_RUN_STOPS, "The run stops here: the parts after this one are not written."},
    {IDS_REPLACE_QUESTION, "%s exists. Do you want to replace it?"},
    {IDS_PART_IS_A_LINK,
     "It is a symbolic link to '%s'; the link is replaced, the file it points to is not changed."},
    {IDS_PART_IS_OTHER_KIND, "It is %s, not a regular file."},
    {IDS_PART_IS_HARD_LINK,
     "It is another name (a hard link) of the source file '%s'; replacing it leaves the source as "
     "it is."},
    {IDS_PART_APPEARED, "It appeared while this part was being saved."},
    {IDS_FILE_CANNOT_BE_READ, "The file cannot be read."},
    {IDS_REASON_NOT_KNOWN, "the reason is not known"},
    {IDS_DURATIONS_NOTE,
     "Note: the streams run for different times (%s). Each part's sound is cut where its first "
     "picture plays, so every part plays in sync; a stream that ends early is missing from the "
     "last parts, and one that runs on goes into the last part."},
    {IDS_STREAM_ENDS_EARLY,
     "The file ends early: stream %d (%s) stops at %s of its %s; the parts hold what is there."},
    {IDS_CANNOT_OPEN_AVI, "Can not open the avi file!"},
    {IDS_NOT_AN_AVI_FILE, "Can not open the avi file!\n%s: %s"},
    {IDS_NO_SYSTEM_VERSION, "Can get Windows Version"},
    {IDS_OPEN_A_FILE_FIRST, "Please open an avi file first!"},
    {IDS_CREATE_FOLDER_QUESTION, "The folder %s does not exist. Create it?"},
    {IDS_CANNOT_CREATE_FOLDER, "Can not create the folder %s: %s"},
    {IDS_FOLDER_NOT_SHOWN, "The folder %s could not be opened: no file manager took it."},
    {IDS_NO_FOLDER_SERVICE, "Can not get SHGetFolderPathA!"},
    {IDS_NO_VIDEOS_FOLDER, "Can not get My Video directory!"},
    {IDS_HELP_NOT_SHOWN,
     "The help could not be shown: no CHM viewer (kchmviewer or xchm) and no web browser "
     "could be started.\nThe manual is at %s"},
    {IDS_BROWSER_NOT_STARTED,
     "The Program does not launch your web browser to access %s ,\nPlease launch your web "
     "browser and input the URL manually."},
    {IDS_UNKNOWN_ERRORS_CAPTION, "unknown errors"},
    {IDS_OPEN_AVI_TITLE, "Select an AVI file"},
    {IDS_AVI_FILTER, "AVI Files(*.avi)"},
    {IDS_CHOOSE_FOLDER_TITLE, "Choose a folder"},
    {IDS_SIZE_IN_MB, "%s  %sMB"},
    {IDS_EACH_SEGMENT_ABOUT, "Each segment is approximately %sMB"},
    {IDS_FIRST_FILE, "First file: %s"},
    {IDS_NEW_FOLDER_MARK, " (new folder)"},
    {IDS_NOT_AN_AVI_FILE_REASON, "not an AVI file"},
    {IDS_RUN_STOPPED, "Stopped."},
    {IDS_RUN_STOPPED_BECAUSE, "Stopped: %s."},
    {IDS_RUN_STOPPED_BY_FAILURE,
     "Stopped: a part failed in a way that every later part would meet."},
    {IDS_PARTS_WRITTEN, "%s of %s parts written."},
    {IDS_PART_WRITTEN, "%s of %s part written."},
    {IDS_PARTS_WRITTEN_IN, "%s of %s parts written in %s."},
    {IDS_PART_WRITTEN_IN, "%s of %s part written in %s."},
    {IDS_THE_CURRENT_FOLDER, "the current folder"},
    {IDS_COUNT_KEPT, "%s kept."},
    {IDS_COUNT_FAILED, "%s failed."},
    {IDS_WRITTEN_NAMES, "Written: %s."},
    {IDS_KEPT_NAMES, "Kept: %s."},
    {IDS_FAILED_NAMES, "Failed: %s."},
    {IDS_PROGRESS_CANCEL, "Cancel"},
    {IDS_PROGRESS_STOPPING, "Stopping..."},
    {IDS_PROGRESS_OPENING, "Opening %s"},
    {IDS_PROGRESS_SAVING, "Saving %s"},
    {IDS_FACTS_FPS, "%s fps"},
    {IDS_FACTS_UNCOMPRESSED, "uncompressed"},
    {IDS_FACTS_AUDIO_FORMAT, "audio format %s"},
    {IDS_FACTS_MONO, "mono"},
    {IDS_FACTS_STEREO, "stereo"},
    {IDS_FACTS_CHANNELS, "%s channels"},
    {IDS_FACTS_NO_AUDIO, "no audio"},
    {IDS_FACTS_ONE_KEY_FRAME, "1 key frame"},
    {IDS_FACTS_KEY_FRAMES, "%s key frames"},
    {IDS_CUT_AT_KEY_FRAME, "Cut at key frame %s (%s): %s and %s"},
    {IDS_CUT_AT_END, "Cut at the end (%s): %s and %s"},
    {IDS_CUT_TARGET,
     "Asked for: frame %s (%s); the cut is the key frame at or before it. Sizes are exact, "
     "headers and index included."},
    {IDS_PART_EMPTY, "empty, not written"},
    {IDS_PART_NOT_WRITTEN, "not written"},
    {IDS_SIZE_UNKNOWN, "size unknown"},
    {IDS_EXACT_MB, "%s MB"},
    {IDS_BYTES, "%s bytes"},
    {IDS_PART_DETAIL, "%s: frames %s to %s (%s to %s), %s audio samples, %s"},
    {IDS_PART_EMPTY_DETAIL, "%s: empty, not written"},
    {IDS_PART_SAME_DETAIL,
     "%s: not written, it would end where the part before it ends (too few key frames)"},
    {IDS_PART_UNKNOWN_DETAIL, "%s: its size could not be worked out; Start will say why"},
    {IDS_CUT_AT_MALFORMED,
     "\"%s\" is not a time or a frame number. Type a time as h:mm:ss.mmm (0:01:30.500) or a "
     "frame number (2250). The cut stays where it was."},
    {IDS_CUT_AT_BEYOND_END,
     "%s is beyond the end of the video, which ends at %s (frame %s). The cut stays where it "
     "was."},
    {IDS_PREVIOUS_KEY_TIP, "Moves the cut to the key frame before it (Alt+P, Ctrl+Left)"},
    {IDS_NEXT_KEY_TIP, "Moves the cut to the key frame after it (Alt+X, Ctrl+Right)"},
    {IDS_CUT_AT_TIP,
     "Where to cut: a time, h:mm:ss.mmm, or a frame number; Enter sets it. The cut is the key "
     "frame at or before it."},
    {IDS_PART_OFFSETS, "Sound begins against the picture: %s"},
    {IDS_AUDIO_CUT_ITEM, "Cut the sound where each part's picture begins"},
    {IDS_RECENT_FILES_TIP, "The files opened last"},
    {IDS_RECENT_FILES_NONE, "No file opened yet"},
    {IDS_ENTER_AN_INTEGER, "Please enter an integer."},
    {IDS_ENTER_AN_INTEGER_BETWEEN, "Please enter an integer between %s and %s."},
    {IDS_PART_SIZE_ZERO, "The program does not output %s because the size is 0"},
    {IDS_SAME_AS_PREVIOUS_PART,
     "The %s has same output with previous one!\n The program does not output the file."},
    {IDS_PART_TOO_SMALL, "Can not output %s because split size is too small."},
    {IDS_SUMMARY_KEPT, ", %s kept"},
    {IDS_SUMMARY_SKIPPED, ", %s skipped"},
    {IDS_SUMMARY_FAILED, ", %s failed"},
    {IDS_PREVIEW_CUT, "Cut: key frame %s, %s"},
    {IDS_PREVIEW_AIMED, "Aimed at: frame %s, %s"},
    {IDS_PREVIEW_NO_KEY_FRAME, "No key frame at or before frame %s, %s: no cut"},
    {IDS_PREVIEW_AT_END, "At the end, %s: no cut"},
    {IDS_PREVIEW_NO_PICTURE, "No picture: %s"},
    {IDS_PREVIEW_CUT_SHOWN_LATER, "Cut: key frame %s, its picture at %s"},
    {IDS_PREVIEW_NEED_PART_BEFORE,
     "Frames %s to %s need the part before: shown broken or not at all"},
    {IDS_PREVIEW_NEEDS_PART_BEFORE, "Frame %s needs the part before: shown broken or not at all"},
    {IDS_MODE_AT_TIMES, "At these t&imes"},
    {IDS_MODE_EVERY, "E&very"},
    {IDS_MODE_AT_MOST, "At mos&t"},
    {IDS_CUT_LIST_ADD, "A&dd cut"},
    {IDS_CUT_LIST_REMOVE, "Remove &cut"},
    {IDS_CUT_LIST_EARLIER, "Earlier key"},
    {IDS_CUT_LIST_LATER, "Later key"},
    {IDS_CUT_LIST_TYPED, "Ne&w cut at:"},
    {IDS_CUT_LIST_ITEM, "%s: frame %s, cut at key frame %s (%s)"},
    {IDS_CUT_LIST_ADD_TIP, "Adds a cut where the slider stands"},
    {IDS_CUT_LIST_TWICE, "%s is frame %s, where there is a cut already."},
    {IDS_EVERY_LABEL, "A part every:"},
    {IDS_AT_MOST_LABEL, "Each part at most:"},
    {IDS_SIZE_FAT32, "4 GiB - 1 byte (FAT32)"},
    {IDS_SIZE_2GIB, "2 GiB"},
    {IDS_SIZE_700MB, "700 MB"},
    {IDS_SIZE_OTHER, "Other size:"},
    {IDS_NAME_LABEL, "Pa&rt names:"},
    {IDS_NAME_TIP,
     "{name} the source's name, {k} the part's number, {k:03} the number in three digits, {title} "
     "the part's name from an imported list; empty: name_k.avi"},
    {IDS_NAME_EXAMPLES, "%s, %s, ..."},
    {IDS_NAME_EXAMPLE, "%s"},
    {IDS_NAME_CLASH, "Parts %s and %s would both be named %s: put {k} in the names."},
    {IDS_NAME_MALFORMED, "These names can't be made: %s"},
    {IDS_RULE_NO_CUTS, "Add a cut to the list: without one there is nothing to split."},
    {IDS_TIMES_BEYOND_END, "%s is not inside the video, which ends at %s (%s frames)."},
    {IDS_TIMES_SAME_FRAME, "%s and %s are the same frame (%s)."},
    {IDS_TIMES_NOT_INCREASING, "%s comes before %s: the cuts must increase."},
    {IDS_NO_FRAME_RATE, "The video has no frame rate in its header: give frame numbers (f250)."},
    {IDS_EVERY_MALFORMED, "Not a duration: %s"},
    {IDS_EVERY_TOO_SHORT, "%s is shorter than one frame."},
    {IDS_SIZE_MALFORMED, "Not a size: %s"},
    {IDS_SIZE_TOO_BIG_STRETCH,
     "The frames from %s to %s have no key frame between them to cut at; as one part they take %s, "
     "more than %s."},
    {IDS_SIZE_CANNOT_LAY_OUT, "The frames from %s to %s can't be laid out as a part."},
    {IDS_RULE_REFUSED, "%s can't be split so: %s Nothing was written."},
    {IDS_SKIP_EMPTY, "it would hold no frame"},
    {IDS_SKIP_SAME, "it would end where the part before it ends"},
    {IDS_SKIP_TOO_SMALL, "its cuts fall on one key frame"},
    {IDS_SKIP_UNKNOWN, "its layout can't be worked out now"},
    {IDS_QUEUE_COLUMNS, "File|Facts|Parts|Outcome"},
    {IDS_QUEUE_LABEL, "Files to split, in turn:"},
    {IDS_QUEUE_REMOVE, "Remove fi&le"},
    {IDS_QUEUE_PARTS, "%s parts, %s"},
    {IDS_QUEUE_NOT_SPLIT, "not split: %s"},
    {IDS_QUEUE_WAITING, "waiting"},
    {IDS_QUEUE_NOT_OPENED, "not opened"},
    {IDS_PROGRESS_FILE, "%s, file %s of %s"},
    {IDS_PROGRESS_PART, "Part %s of %s (numbered %s)"},
    {IDS_PROGRESS_BYTES, "%s of %s written, about %s left"},
    {IDS_PROGRESS_BYTES_START, "%s of %s written"},
    {IDS_FILE_SUMMARY, "%s: %s"},
    {IDS_NAMES_REFUSED, "The names of the parts can't be used: %s Nothing was written."},
    {IDS_RULE_TOO_MANY_PARTS,
     "This gives %s parts, more than the %s a split may have: choose a longer duration or a larger "
     "size."},
    {IDS_QUEUE_SAME_FILE, "%s and %s would both write %s."},
    {IDS_QUEUE_REPLACES_SOURCE, "%s of %s would replace %s, a file to split."},
    {IDS_QUEUE_CLASHES, "The files can't be split together:\n%s\nNothing was written."},
    {IDS_CUT_LIST_IMPORT, "Import..."},
    {IDS_CUT_LIST_IMPORT_TIP,
     "Reads the cuts from a file in place of the list: a time a line, chapter lines (0:00 Intro) "
     "or CSV (start,end,name)"},
    {IDS_CUT_LIST_EXPORT, "Export..."},
    {IDS_CUT_LIST_EXPORT_TIP,
     "Writes the list to a file: a name ending .csv as CSV, .chapters.txt as chapter lines, any "
     "other as a plain list"},
    {IDS_CUT_LIST_ITEM_NAMED, "%s, part named %s"},
    {IDS_CUT_LIST_FILE_LINE, "line %s: %s"},
    {IDS_CUT_LIST_FILE_NO_CUT,
     "the list makes no cut (a line at the video's start begins the first part: it is no cut)."},
    {IDS_CUT_LIST_IMPORT_REFUSED, "%s can't be imported: %s The list is as it was."},
    {IDS_CUT_LIST_IMPORTED, "%s cuts imported from %s."},
    {IDS_CUT_LIST_IMPORTED_NAMED, "%s cuts and the parts' names imported from %s."},
    {IDS_CUT_LIST_EXPORTED, "%s cuts exported to %s as %s."},
    {IDS_CUT_FORM_PLAIN, "a plain list"},
    {IDS_CUT_FORM_CHAPTERS, "chapter lines"},
    {IDS_CUT_FORM_CSV, "CSV"},
    {IDS_CUT_LIST_REPLACE_QUESTION, "%s exists already. Replace it with the list?"},
    {IDS_CUT_LIST_CANNOT_WRITE, "%s can't be written: %s"},
    {IDS_CUT_LIST_IMPORT_TITLE, "Import a cut list"},
    {IDS_CUT_LIST_EXPORT_TITLE, "Export the cut list"},
    {IDS_CUT_LIST_FILTER, "Cut lists (*.txt *.csv)"},
    {IDS_SNAP_LABEL, "Cut at the &key frame:"},
    {IDS_SNAP_BEFORE, "at or before the time"},
    {IDS_SNAP_NEAREST, "nearest the time"},
    {IDS_SNAP_AFTER, "at or after the time"},
    {IDS_SNAP_AT_MOST,
     "At most cuts at the last key frame before a part would grow too big: there is no other place "
     "to choose."},
    {IDS_NAME_TITLE_HINT,
     "The list names its parts: put {title} in the part names to use them, as in {k:02} {title}."},
    {IDS_PART_START_OFFSET, "%s (%s)"},
}};

// Two checks are needed because is_sorted lets equal neighbours pass: ids 5, 7, 7 count as sorted.
// adjacent_find then finds the pair of sevens, and in a sorted table it is enough to compare
// neighbours, since equal ids can't stand apart. A misplaced or doubled entry so stops the build,
// where at run time the bisection could miss a text or return just one of the two.
static_assert(std::ranges::is_sorted(kStrings, std::ranges::less{}, &StringEntry::id) &&
                  std::ranges::adjacent_find(kStrings, std::ranges::equal_to{}, &StringEntry::id) ==
                      kStrings.end(),
              "string ids must be ascending and unique, so that lookups can bisect");

}  // namespace

// The span looks into the constant array above, which lives as long as the program, so a caller
// may keep it and any view taken from it. The texts are the source language's; a caller that shows
// one to the user has to translate it first, as Text does.
std::span<const StringEntry> StringTable() {
    return kStrings;
}

// The table is a parameter, so this also works on tables other than the one above, but the caller
// must give one in ascending order of id: that is not checked here, and in an unsorted one an
// existing id may not be found. The view returned points to the table's own text and is not
// translated.
std::string_view FindString(std::span<const StringEntry> table, unsigned id) {
    // Finds the first entry whose id is not less than the one asked for, in about eight
    // comparisons for the table above. With ids 10, 20 and 30, asking for 20 stops at 20, asking
    // for 25 stops at 30, and asking for 40 gives the end.
    const auto it = std::ranges::lower_bound(table, id, std::ranges::less{}, &StringEntry::id);
    // A result of the bisection is not yet a match: the end must be ruled out first, as it can't
    // be dereferenced, and then a neighbour found in place of a missing id. The empty text of a
    // miss is a literal and not a default view, whose data() would be null.
    return it == table.end() || it->id != id ? std::string_view("") : it->text;
}

// Looks the text up anew at each call, so it follows a later InitTranslations, while a view taken
// earlier keeps the language it had. The view is made from a plain C string, so its length is
// measured up to the terminator. An unknown id arrives at Translate as an empty string and comes
// back as it is; gettext is not asked, which would answer an empty key with the catalogue's
// header.
std::string_view Text(unsigned id) {
    // Every text is a literal, terminated, which the catalogue's translation is too.
    return Translate(FindString(kStrings, id).data());
}

// Puts args into the translated text from left to right, one for each "%s". With the English text
// of IDS_PARTS_WRITTEN, "%s of %s parts written.", and the args "2" and "3", the result is "2 of 3
// parts written.". A plain "%s" is the one placeholder known here: a "%d" or "%%" is copied as it
// stands, which is where this differs from Format. Too few args leave the remaining "%s" visible
// in the result, and args left over are dropped without a word.
std::string Filled(unsigned id, std::initializer_list<std::string_view> args) {
    // The view can be held through the loop because Text returns a literal or the catalogue's own
    // memory, not a temporary. The translation comes before the filling: the catalogue knows the
    // text with its placeholders, not the filled one.
    const std::string_view format = Text(id);
    std::string text;
    // Moves on by one for each placeholder filled. The list's elements live until the call ends,
    // so a plain pointer is enough.
    const auto* arg = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        // The length is tested before the next character is read, so a "%" at the very end is
        // copied as text. An "s" directly after the "%" is enough whatever follows it: in "%s
        // %sMB" both places are filled and the "MB" stays.
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' &&
            arg != args.end()) {
            // The argument goes straight into the result, and the loop walks over format alone, so
            // a file name that itself contains "%s" is kept as it is and takes no further
            // argument.
            text += *arg++;
            // Steps over the "s"; the loop's own increment steps over the "%". For a placeholder
            // at index 5 the next character looked at is the one at index 7.
            ++i;
        } else {
            // Copying byte by byte keeps translations in UTF-8 whole: the bytes of a multi-byte
            // character are all above the ASCII range, so none is mistaken for "%" or "s".
            text += format[i];
        }
    }
    return text;
}

}  // namespace res
