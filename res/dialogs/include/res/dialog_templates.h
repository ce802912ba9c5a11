// The program's two dialog templates: 100, the About box, and 102, the main window.
#pragma once

#include "res/dialog_template.h"

namespace res {

constexpr int IDD_ABOUTBOX = 100;
constexpr int IDD_TESSARO_DIALOG = 102;
constexpr int IDR_MAINFRAME = 128;  // the program icon

// Control ids of the main window.
constexpr int IDC_START = 1000;
constexpr int IDC_OPEN_AVI = 1001;
constexpr int IDC_SOURCE_LABEL = 1002;
constexpr int IDC_CUT_SLIDER = 1003;
constexpr int IDC_OUTPUT_FOLDER = 1004;
constexpr int IDC_BROWSE = 1005;
constexpr int IDC_FIRST_ESTIMATE = 1006;
constexpr int IDC_SECOND_ESTIMATE = 1007;
constexpr int IDC_SEGMENT_COUNT = 1008;
constexpr int IDC_SEGMENT_SPIN = 1010;
constexpr int IDC_TWO_SEGMENTS = 1011;
constexpr int IDC_EQUAL_SEGMENTS = 1012;
constexpr int IDC_SEGMENT_ESTIMATE = 1013;
constexpr int IDC_HOMEPAGE = 1015;
constexpr int IDC_HELP = 1016;
constexpr int IDC_SPLIT_NUMBER_LABEL = 1020;
constexpr int IDC_FIRST_OUTPUT = 1021;  // the first output path, under the folder box
constexpr int IDC_RUN_SUMMARY = 1022;   // what the last run wrote, kept and failed
constexpr int IDC_OPEN_FOLDER = 1023;   // opens the folder of the last run
constexpr int IDC_SOURCE_FACTS = 1024;  // the source's duration, picture, codecs, key frames
constexpr int IDC_CUT_LINE = 1025;      // two segments: where the cut lands, the exact sizes
constexpr int IDC_PREVIOUS_KEY = 1026;  // moves the cut one key frame back
constexpr int IDC_NEXT_KEY = 1027;      // and on
constexpr int IDC_CUT_AT_LABEL = 1028;
constexpr int IDC_CUT_AT = 1029;        // the cut typed as a time or a frame
constexpr int IDC_PARTS_TABLE = 1030;   // equal segments: every part's frames and exact size
constexpr int IDC_FOLDER_LABEL = 1031;  // "Output directory"
constexpr int IDC_RECENT_FILES = 1040;  // beside Open AVI: a menu of the files opened last
constexpr int IDC_TIMELINE = 1045;      // under the slider: the film, its key frames, cuts and parts

// The about box's OK button, and the dialog result of OK.
constexpr int IDC_OK = 1;

// The template with that id; nullptr when there is none.
const DialogTemplate* FindDialogTemplate(int id);

}  // namespace res
