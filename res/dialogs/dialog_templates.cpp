#include "res/dialog_templates.h"

#include <array>
#include <string>

#include "res/product_info.h"

namespace res {
namespace {

constexpr std::string_view kDialogFont = "MS Sans Serif";

using K = ControlKind;

// The main window, in window and tab order. The slider with its two labels and the split-number
// group share one area; the window shows one set at a time.
constexpr DialogItem kMainItems[] = {
    {IDC_SOURCE_LABEL, K::StaticText, "", 67, 9, 190, 11, kStyleNone},
    {IDC_START, K::PushButton, "&Start", 7, 184, 50, 14, kTabStop},
    {IDC_OPEN_AVI, K::PushButton, "&Open AVI", 7, 7, 50, 14, kTabStop},
    {IDC_RECENT_FILES, K::PushButton, "", 57, 7, 9, 14, kTabStop},
    {IDC_CUT_SLIDER, K::Slider, "Slider1", 7, 78, 250, 14, kTabStop},
    {IDC_OUTPUT_FOLDER, K::Edit, "", 64, 155, 148, 13, kBorder | kAutoHScroll | kTabStop},
    {IDC_BROWSE, K::PushButton, "&Browse", 215, 154, 42, 13, kTabStop},
    {IDC_FIRST_ESTIMATE, K::StaticText, "", 14, 97, 125, 9, kStyleNone},
    {IDC_SECOND_ESTIMATE, K::StaticText, "", 142, 97, 111, 10, kStyleNone},
    {IDC_SEGMENT_COUNT, K::Edit, "", 73, 78, 40, 14, kBorder | kAutoHScroll | kTabStop},
    {IDC_SEGMENT_SPIN, K::UpDown, "Spin1", 111, 77, 11, 14,
     kSetBuddyInt | kAlignRight | kArrowKeys},
    {kNoId, K::GroupBox, "Split mode", 7, 40, 251, 29, kStyleNone},
    {IDC_TWO_SEGMENTS, K::RadioButton, "&2 segments ", 23, 52, 63, 9, kStyleNone},
    {IDC_EQUAL_SEGMENTS, K::RadioButton, "&More than 2 segments equally", 91, 52, 155, 10,
     kStyleNone},
    {IDC_SEGMENT_ESTIMATE, K::StaticText, "", 14, 97, 172, 9, kStyleNone},
    {IDC_HOMEPAGE, K::PushButton, "Hom&epage", 141, 184, 50, 14, kTabStop},
    {IDC_HELP, K::PushButton, "&Help", 208, 184, 50, 14, kTabStop},
    {IDC_SPLIT_NUMBER_LABEL, K::StaticText, "Split &number", 7, 80, 52, 11, kCentred},
    {IDC_FOLDER_LABEL, K::StaticText, "O&utput directory", 7, 156, 54, 11, kStyleNone},
    // Where the first file goes, under the folder box, and what the last run did.
    {IDC_FIRST_OUTPUT, K::StaticText, "", 64, 170, 193, 9, kStyleNone},
    {IDC_RUN_SUMMARY, K::StaticText, "", 7, 204, 196, 20, kStyleNone},
    {IDC_OPEN_FOLDER, K::PushButton, "Open &folder", 208, 205, 50, 14, kTabStop},
    // What the source is, under its name; where the cut lands and what each part gets, under
    // the controls of each mode.
    {IDC_SOURCE_FACTS, K::StaticText, "", 7, 22, 251, 17, kStyleNone},
    {IDC_CUT_LINE, K::StaticText, "", 14, 108, 243, 9, kStyleNone},
    {IDC_PREVIOUS_KEY, K::PushButton, "&Previous key frame", 7, 120, 78, 14, kTabStop},
    {IDC_NEXT_KEY, K::PushButton, "Ne&xt key frame", 88, 120, 78, 14, kTabStop},
    {IDC_CUT_AT_LABEL, K::StaticText, "Cut &at", 170, 123, 24, 9, kStyleNone},
    {IDC_CUT_AT, K::Edit, "", 195, 120, 62, 14, kBorder | kAutoHScroll | kTabStop},
    {IDC_PARTS_TABLE, K::ListView, "Part|Start|Length|Frames|Size|File|Not written because", 7, 108,
     251, 41, kTabStop},
};

constexpr DialogTemplate kMainDialog{IDD_TESSARO_DIALOG, "Tessaro", 265,       227,
                                     kDialogFont,        8,         kMainItems};

const DialogTemplate& AboutDialogTemplate() {
    // The maker's lines are build settings, so they are joined once at run time.
    static const std::string website = std::string("Website: ") + product::kWebSiteUrl;
    static const std::string support = std::string("Support: ") + product::kSupportUrl;
    static const std::array<DialogItem, 7> items{{
        {kNoId, K::Icon, "128", 11, 17, 20, 20, kStyleNone},
        {kNoId, K::StaticText, "Tessaro Version 1.13", 40, 10, 119, 8, kNoPrefix},
        {kNoId, K::StaticText, product::kLegalNoticeLine1, 40, 24, 132, 8, kStyleNone},
        {IDC_OK, K::DefaultPushButton, "OK", 178, 7, 50, 14, kGroup | kTabStop},
        {kNoId, K::StaticText, product::kLegalNoticeLine2, 40, 39, 114, 10, kStyleNone},
        {kNoId, K::StaticText, website, 40, 53, 129, 10, kStyleNone},
        {kNoId, K::StaticText, support, 40, 67, 154, 14, kStyleNone},
    }};
    static const DialogTemplate about{IDD_ABOUTBOX, "About Tessaro", 235, 90, kDialogFont, 8,
                                      items};
    return about;
}

}  // namespace

const DialogTemplate* FindDialogTemplate(int id) {
    switch (id) {
        case IDD_ABOUTBOX:
            return &AboutDialogTemplate();
        case IDD_TESSARO_DIALOG:
            return &kMainDialog;
        default:
            return nullptr;
    }
}

}  // namespace res
