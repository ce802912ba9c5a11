/*
 * Translates an AVI result code into its symbolic name and two plain phrases, one for a failed
 * read and one for a failed save. The lookup walks a constant table and returns a copy of the
 * matching row's words. The strings are literals, so the pointers stay valid for the whole run and
 * the caller must not free them.
 */
#include <algorithm>
#include <iterator>

#include "avifile/vfw.h"

namespace {

constexpr const char* kCannotRead = "cannot read the file";

struct Row {
    HRESULT result;
    AVIResultWords words;
};

// The three words are the name, the read phrase and the save phrase. The save phrase is null for
// AVIERR_OK and AVIERR_USERABORT, so a caller has to test it before printing.
constexpr Row kRows[] = {
    {AVIERR_OK, {"AVIERR_OK", kCannotRead, nullptr}},
    {AVIERR_UNSUPPORTED,
     {"AVIERR_UNSUPPORTED", "not an AVI file this tool reads",
      "the streams hold something this program can not write"}},
    {AVIERR_BADFORMAT,
     {"AVIERR_BADFORMAT", "not a valid AVI file",
      "a stream's format is damaged or differs from its options"}},
    {AVIERR_MEMORY, {"AVIERR_MEMORY", "not enough memory", "there is not enough memory"}},
    {AVIERR_INTERNAL, {"AVIERR_INTERNAL", kCannotRead, "the AVI library failed inside"}},
    {AVIERR_BADFLAGS, {"AVIERR_BADFLAGS", kCannotRead, "the save was given flags it does not know"}},
    {AVIERR_BADPARAM, {"AVIERR_BADPARAM", kCannotRead, "the save was given a wrong path or stream"}},
    {AVIERR_BADSIZE, {"AVIERR_BADSIZE", kCannotRead, "a size is out of range"}},
    {AVIERR_BADHANDLE, {"AVIERR_BADHANDLE", kCannotRead, "a stream or file was no longer valid"}},
    // A save that could not read its source has failed like any other.
    {AVIERR_FILEREAD, {"AVIERR_FILEREAD", "read error", "the source could not be read"}},
    {AVIERR_FILEWRITE, {"AVIERR_FILEWRITE", kCannotRead, "the file could not be written"}},
    {AVIERR_FILEOPEN, {"AVIERR_FILEOPEN", "cannot open the file", "the file could not be created"}},
    {AVIERR_COMPRESSOR, {"AVIERR_COMPRESSOR", kCannotRead, "the compressor failed"}},
    {AVIERR_NOCOMPRESSOR,
     {"AVIERR_NOCOMPRESSOR", kCannotRead, "the options ask for a compressor; parts are only copied"}},
    {AVIERR_READONLY, {"AVIERR_READONLY", kCannotRead, "the file is read-only"}},
    {AVIERR_NODATA, {"AVIERR_NODATA", kCannotRead, "the part holds no frames and no samples"}},
    {AVIERR_BUFFERTOOSMALL, {"AVIERR_BUFFERTOOSMALL", kCannotRead, "a buffer was too small"}},
    {AVIERR_CANTCOMPRESS, {"AVIERR_CANTCOMPRESS", kCannotRead, "the data can not be compressed"}},
    {AVIERR_USERABORT, {"AVIERR_USERABORT", kCannotRead, nullptr}},
    {AVIERR_ERROR, {"AVIERR_ERROR", kCannotRead, "the save failed"}},
};

}  // namespace

AVIResultWords AVIResultWordsOf(HRESULT result) {
    // Compares the result field of each row in turn; the first match wins, so a second row for the
    // same code would never be reached.
    const auto* row = std::ranges::find(kRows, result, &Row::result);
    // A code without a row gets a null name but still a read phrase, so the name needs a test too.
    if (row == std::end(kRows)) return {nullptr, kCannotRead, nullptr};
    return row->words;
}
