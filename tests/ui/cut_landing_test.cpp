// Where the window's cuts land (before, nearest or after the time asked) and the cut list as a
// file (Import, Export), driven as a person drives them. What Start writes is compared byte for
// byte with what tessaro-split writes for the same times and rule, the distances shown with ones
// worked out here from ffprobe's key frames.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "file_contents.h"
#include "fixtures.h"
#include "platform/qt/track_bar.h"
#include "res/dialog_templates.h"
#include "same_as_command_line.h"
#include "split_output.h"
#include "ui/cut_list_panel.h"
#include "ui/main_dialog.h"
#include "ui/split_mode.h"
#include "ui/split_rule_panel.h"
#include "window_driver.h"
#include "window_fixture.h"

using namespace ui;  // the window's layer, under test

namespace fs = std::filesystem;
using uitest::RunModal;

namespace {

class CutLanding : public uitest::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        Fresh();
    }
    // Empty output folders for the window and for tessaro-split.
    void Fresh() {
        fs::remove_all(windowOut);
        fs::remove_all(cliOut);
        fs::create_directories(windowOut);
        fs::create_directories(cliOut);
    }
    static void Type(QLineEdit* edit, const std::string& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromStdString(text));
    }
    static void TypeCut(MainDialog& window, const std::string& text) {
        Type(window.Rules().cutList->typed, text);
        QTest::keyClick(window.Rules().cutList->typed, Qt::Key_Return);
    }
    void Open(MainDialog& window, const fs::path& file) {
        chooser.files.push_back(file.string());
        uitest::Click(window.GetDlgItem(res::IDC_OPEN_AVI));
        window.folderEdit->setText(QString::fromStdString(windowOut.string() + "/"));
    }
    static std::vector<std::string> Column(MainDialog& window, int column) {
        auto* table = window.DlgItem<QTreeWidget>(res::IDC_PARTS_TABLE);
        std::vector<std::string> texts;
        for (int row = 0; row < table->topLevelItemCount(); ++row) {
            texts.push_back(table->topLevelItem(row)->text(column).toStdString());
        }
        return texts;
    }
    static std::vector<std::string> Items(MainDialog& window) {
        QListWidget* list = window.Rules().cutList->list;
        std::vector<std::string> texts;
        for (int row = 0; row < list->count(); ++row)
            texts.push_back(list->item(row)->text().toStdString());
        return texts;
    }
    static void Write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // tessaro-split over the source with args writes what the window wrote.
    void ExpectSameAsTheCommandLine(const std::vector<std::string>& args) {
        std::vector<std::string> all{source.string()};
        all.insert(all.end(), args.begin(), args.end());
        uitest::ExpectSameAsTheCommandLine(windowOut, cliOut, all);
    }
    // The frame a cut asked at frame lands on by rule, over ffprobe's key frames: the start and
    // the end count as places to land.
    std::int64_t Landing(const std::string& rule, std::int64_t frame) const {
        std::int64_t before = 0, after = frames;
        for (std::int64_t key : keys) {
            if (key <= frame) before = key;
            if (key >= frame && after == frames) after = key;
        }
        if (rule == "before") return before;
        if (rule == "after") return after;
        return after - frame < frame - before ? after : before;
    }
    // The time frame's picture starts, at 25 fps: 40 ms a frame.
    static std::string Clock(std::int64_t frame) {
        char text[32];
        std::snprintf(text, sizeof text, "0:00:%02lld.%03lld",
                      static_cast<long long>(frame * 40 / 1000),
                      static_cast<long long>(frame * 40 % 1000));
        return text;
    }
    static std::string Offset(double seconds) {
        if (std::abs(seconds) < 0.005) seconds = 0;
        char text[32];
        std::snprintf(text, sizeof text, "%+.2f s", seconds);
        return text;
    }

    const fs::path source = testsupport::FixturePath("mpeg4_mp3");  // 25 fps, a key frame a second
    const std::vector<std::int64_t> keys = clitest::KeyFrameNumbers(source);
    const std::int64_t frames = clitest::FrameCount(source);
    const fs::path windowOut = dir / "window";
    const fs::path cliOut = dir / "cli";
};

TEST_F(CutLanding, EachRuleWritesWhatTessaroSplitWritesAndShowsHowFarEachCutLanded) {
    ASSERT_GE(keys.size(), 4u);
    // With a key frame about a second, 1.3 s (frame 32) is nearer the key frame before it, 2.8 s
    // (frame 70) nearer the one after.
    const std::vector<std::pair<std::string, double>> times = {{"1.3", 1.3}, {"2.8", 2.8}};
    struct Row {
        std::string rule;
        int choice;  // in the list: before, nearest, after
    };
    for (const Row& row : std::vector<Row>{{"before", 0}, {"nearest", 1}, {"after", 2}}) {
        SCOPED_TRACE(row.rule);
        Fresh();
        MainDialog window;
        RunModal(window, [&] {
            Open(window, source);
            uitest::Click(window.Rules().atTimes);
            ASSERT_TRUE(window.Rules().snapChoice->isVisible());
            window.Rules().snapChoice->setCurrentIndex(row.choice);
            for (const auto& [text, seconds] : times) TypeCut(window, text);

            std::vector<std::string> starts{"0:00:00.000"}, items;
            for (const auto& [text, seconds] : times) {
                const auto asked = static_cast<std::int64_t>(seconds * 25);
                const std::int64_t landed = Landing(row.rule, asked);
                const std::string offset = Offset(static_cast<double>(landed) / 25 - seconds);
                starts.push_back(Clock(landed) + " (" + offset + ")");
                items.push_back(Clock(asked) + ": frame " + std::to_string(asked) +
                                ", cut at key frame " + std::to_string(landed) + " (" + offset +
                                ")");
            }
            EXPECT_EQ(Column(window, 1), starts);
            EXPECT_EQ(Items(window), items);
            uitest::Click(window.GetDlgItem(res::IDC_START));
        });
        ExpectSameAsTheCommandLine({"--snap", row.rule, "--at", "1.3,2.8"});
    }
    // The last choice is kept: the next window starts with it.
    MainDialog next;
    RunModal(next, [&] { EXPECT_EQ(next.Rules().snapChoice->currentIndex(), 2); });
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
}

// 2 segments and equal parts take the choice too: each rule writes what tessaro-split writes with
// --snap and --cut or --parts, and a window whose choice was never touched writes what
// tessaro-split writes without --snap.
TEST_F(CutLanding, TheOriginalModesLandByTheChoiceAsTessaroSplitDoes) {
    // Slider positions 186 and 240 aim at frames 31 and 40, three equal parts at 33 and 66: over
    // key frames a second apart, the three rules land them differently.
    struct Case {
        std::string name;
        int position;  // 2 segments; 0 for equal parts
        std::vector<std::int64_t> aimed;
    };
    const std::vector<Case> cases = {
        {"2 segments at 186", 186, {186 * frames / 600}},
        {"2 segments at 240", 240, {240 * frames / 600}},
        {"3 equal parts", 0, {frames / 3, 2 * frames / 3}},
    };
    std::set<std::vector<std::int64_t>> landings;
    for (const std::string rule : {"before", "nearest", "after"}) {
        std::vector<std::int64_t> lands;
        for (const Case& c : cases)
            for (std::int64_t aimed : c.aimed) lands.push_back(Landing(rule, aimed));
        landings.insert(lands);
    }
    ASSERT_EQ(landings.size(), 3u) << "the fixture's key frames make the rules differ";

    struct Row {
        std::string rule;  // "" for a choice never touched
        int choice;
    };
    // The untouched window first: the choice is kept from one window to the next.
    for (const Row& row : std::vector<Row>{{"", -1}, {"before", 0}, {"nearest", 1}, {"after", 2}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE((row.rule.empty() ? std::string("untouched") : row.rule) + ", " + c.name);
            Fresh();
            MainDialog window;
            RunModal(window, [&] {
                Open(window, source);
                if (c.position == 0) uitest::Click(window.GetDlgItem(res::IDC_EQUAL_SEGMENTS));
                ASSERT_TRUE(window.Rules().snapChoice->isVisible());
                if (row.choice >= 0) {
                    window.Rules().snapChoice->setCurrentIndex(row.choice);
                } else {
                    EXPECT_EQ(window.Rules().snapChoice->currentIndex(), 0) << "at or before";
                }
                const std::string rule = row.rule.empty() ? "before" : row.rule;
                if (c.position > 0) {
                    window.cutSlider->setValue(c.position);
                    const std::int64_t aimed = c.aimed.front();
                    const std::int64_t landed = Landing(rule, aimed);
                    EXPECT_EQ(window.ShownParts().cut, landed);
                    // Where the cut lands by another rule, the line says how far from the time
                    // asked (the start of the frame aimed at).
                    const std::string line =
                        window.DlgItem<QLabel>(res::IDC_CUT_LINE)->text().toStdString();
                    const std::string far =
                        "Cut at key frame " + std::to_string(landed) + " (" + Clock(landed) + ", " +
                        Offset(static_cast<double>(landed - aimed) / 25) + " from the time asked)";
                    const std::string plain =
                        "Cut at key frame " + std::to_string(landed) + " (" + Clock(landed) + "):";
                    EXPECT_EQ(line.rfind(rule == "before" ? plain : far, 0), 0u) << line;
                } else {
                    window.DlgItem<QLineEdit>(res::IDC_SEGMENT_COUNT)->setText("3");
                    std::vector<std::string> starts{"0:00:00.000"};
                    for (std::int64_t aimed : c.aimed) starts.push_back(Clock(Landing(rule, aimed)));
                    std::vector<std::string> shown = Column(window, 1);
                    for (std::string& start : shown) start = start.substr(0, 11);
                    EXPECT_EQ(shown, starts);
                }
                uitest::Click(window.GetDlgItem(res::IDC_START));
            });
            std::vector<std::string> args;
            if (!row.rule.empty()) args = {"--snap", row.rule};
            if (c.position > 0) {
                args.insert(args.end(), {"--cut", std::to_string(c.position)});
            } else {
                args.insert(args.end(), {"--parts", "3"});
            }
            ExpectSameAsTheCommandLine(args);
        }
    }
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
}

TEST_F(CutLanding, EveryLandsByTheChoiceAndAtMostSaysItHasNone) {
    RunModal(dialog, [&] {
        Open(dialog, source);
        EXPECT_TRUE(dialog.Rules().snapChoice->isVisible()) << "2 segments, as the window starts";
        uitest::Click(dialog.Rules().every);
        dialog.Rules().snapChoice->setCurrentIndex(2);  // after
        Type(dialog.Rules().everyEdit, "1.4");
        // The cuts at 1.4 s and 2.8 s land on the key frames after them.
        EXPECT_EQ(Column(dialog, 1),
                  (std::vector<std::string>{
                      "0:00:00.000",
                      Clock(Landing("after", 35)) + " (" +
                          Offset(static_cast<double>(Landing("after", 35)) / 25 - 1.4) + ")",
                      Clock(Landing("after", 70)) + " (" +
                          Offset(static_cast<double>(Landing("after", 70)) / 25 - 2.8) + ")"}));
        uitest::Click(dialog.GetDlgItem(res::IDC_START));
        ExpectSameAsTheCommandLine({"--snap", "after", "--every", "1.4"});

        uitest::Click(dialog.Rules().atMost);
        dialog.Rules().sizeChoice->setCurrentIndex(3);
        Type(dialog.Rules().sizeEdit, std::to_string(fs::file_size(source) / 2));
        const std::vector<std::string> starts = Column(dialog, 1);
        ASSERT_GE(starts.size(), 2u);
        for (const std::string& start : starts) {
            EXPECT_THAT(start, ::testing::Not(::testing::HasSubstr(" s)")))
                << "no time was asked for a cut by size";
        }
        EXPECT_FALSE(dialog.Rules().snapChoice->isVisible());
        EXPECT_TRUE(dialog.Rules().snapNote->isVisible());
        EXPECT_THAT(dialog.Rules().snapNote->text().toStdString(),
                    ::testing::HasSubstr("last key frame"));
        // The window's own modes take the choice again, with the note of At most gone.
        uitest::Click(dialog.GetDlgItem(res::IDC_TWO_SEGMENTS));
        EXPECT_TRUE(dialog.Rules().snapChoice->isVisible());
        EXPECT_FALSE(dialog.Rules().snapNote->isVisible());
    });
}

TEST_F(CutLanding, AnImportedChapterListOrCsvGivesThePartsOfAtFileWithTheirNames) {
    struct Row {
        std::string file;
        std::string text;
        std::size_t cuts;
    };
    const std::vector<Row> rows = {
        {"chapters.txt", "0:00 Intro\n0:01.2 The second\n# a comment\n0:02.5 - Third one\n", 2},
        // An end that is not the next start is a cut too: the stretch after it has no name.
        {"list.csv",
         "start,end,name\n0:00:01.100,,One\n\"0:00:02.200\",0:00:03.200,\"Two, \"\"b\"\"\"\n", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        Fresh();
        const fs::path list = dir / row.file;
        Write(list, row.text);
        MainDialog window;
        RunModal(window, [&] {
            Open(window, source);
            uitest::Click(window.Rules().atTimes);
            chooser.files.push_back(list.string());
            uitest::Click(window.Rules().cutList->importList);
            EXPECT_EQ(window.Rules().cutList->list->count(), static_cast<int>(row.cuts));
            EXPECT_THAT(window.Rules().cutList->fileLine->text().toStdString(),
                        ::testing::HasSubstr(row.file));
            // Names without {title} in the template: the window says how to use them.
            EXPECT_THAT(window.Rules().nameLine->text().toStdString(),
                        ::testing::HasSubstr("{title}"));
            Type(window.Rules().nameEdit, "{k:02} {title}");
            EXPECT_THAT(window.Rules().nameLine->text().toStdString(),
                        ::testing::Not(::testing::HasSubstr("put {title}")));
            uitest::Click(window.GetDlgItem(res::IDC_START));
        });
        ExpectSameAsTheCommandLine({"--at", "@" + list.string(), "--name", "{k:02} {title}"});
    }
    const auto names = testsupport::FolderContents(windowOut);
    std::vector<std::string> written;
    for (const auto& [name, bytes] : names) written.push_back(name);
    EXPECT_THAT(written, ::testing::Contains("02 Two, \"b\".avi"));
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
}

TEST_F(CutLanding, ExportWritesEachFormThatImportAndTessaroSplitReadBack) {
    struct Row {
        std::string file;
        std::string form;  // as the window says it
    };
    const std::vector<Row> rows = {
        {"cuts.txt", "a plain list"}, {"cuts.CSV", "CSV"}, {"cuts.chapters.txt", "chapter lines"}};
    RunModal(dialog, [&] {
        Open(dialog, source);
        uitest::Click(dialog.Rules().atTimes);
        CutListPanel& cuts = *dialog.Rules().cutList;
        TypeCut(dialog, "1.5");
        TypeCut(dialog, "f80");
        TypeCut(dialog, "0:02.04");
        std::vector<std::int32_t> given;
        for (int row = 0; row < cuts.list->count(); ++row) {
            cuts.list->setCurrentRow(row);
            given.push_back(*cuts.ChosenFrame());
        }
        EXPECT_EQ(given, (std::vector<std::int32_t>{37, 51, 80}));
        uitest::Click(dialog.GetDlgItem(res::IDC_START));
        for (const Row& row : rows) {
            SCOPED_TRACE(row.file);
            const fs::path file = dir / row.file;
            chooser.files.push_back(file.string());
            uitest::Click(cuts.exportList);
            EXPECT_EQ(cuts.fileLine->text().toStdString(),
                      "3 cuts exported to " + row.file + " as " + row.form + ".");
            // tessaro-split cuts by the file as the window cut by the list.
            fs::remove_all(cliOut);
            fs::create_directories(cliOut);
            ExpectSameAsTheCommandLine({"--at", "@" + file.string()});
            // Imported, it is the same list.
            TypeCut(dialog, "3.5");
            chooser.files.push_back(file.string());
            uitest::Click(cuts.importList);
            std::vector<std::int32_t> again;
            for (int r = 0; r < cuts.list->count(); ++r) {
                cuts.list->setCurrentRow(r);
                again.push_back(*cuts.ChosenFrame());
            }
            EXPECT_EQ(again, given);
        }
    });
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
}

TEST_F(CutLanding, ExportAsksBeforeItReplacesAFile) {
    const fs::path file = dir / "kept.txt";
    Write(file, "what was there\n");
    RunModal(dialog, [&] {
        Open(dialog, source);
        uitest::Click(dialog.Rules().atTimes);
        TypeCut(dialog, "1.5");
        boxes.answer(IDNO);
        chooser.files.push_back(file.string());
        uitest::Click(dialog.Rules().cutList->exportList);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes().back().buttons, static_cast<unsigned>(MB_YESNO));
        EXPECT_THAT(boxes.boxes().back().text, ::testing::HasSubstr("exists already"));
        EXPECT_EQ(Read(file), "what was there\n");

        boxes.answer(IDYES);
        chooser.files.push_back(file.string());
        uitest::Click(dialog.Rules().cutList->exportList);
        EXPECT_EQ(boxes.boxes().size(), 2u);
        EXPECT_EQ(Read(file), "0:00:01.5\n");

        // A file that can't be written is said so, and nothing is left beside it.
        chooser.files.push_back((dir / "no such folder" / "cuts.txt").string());
        uitest::Click(dialog.Rules().cutList->exportList);
        ASSERT_EQ(boxes.boxes().size(), 3u);
        EXPECT_THAT(boxes.boxes().back().text, ::testing::HasSubstr("can't be written"));
        EXPECT_FALSE(fs::exists(dir / "no such folder"));
    });
}

TEST_F(CutLanding, AFileThatCantBeImportedIsRefusedWithItsLineAndTheListStays) {
    struct Row {
        std::string name;
        std::string text;
        std::string said;  // in the box
    };
    const std::vector<Row> rows = {
        {"not a time", "0:01\nsoon\n", "line 2"},
        {"mixed forms", "0:01\n0:02,0:03,x\n", "line 2"},
        {"open quote", "start,end,name\n0:01,,\"no end\n", "line 2"},
        {"beyond the end", "0:01\n\n0:09 Late\n", "(line 3)"},
        {"decreasing", "0:02\n0:01\n", "(line 2)"},
        {"a name that is a path", "0:01 a/b\n", "line 1"},
        {"only the start", "0:00 Intro\n", "no cut"},
        {"empty", "", ""},
    };
    RunModal(dialog, [&] {
        Open(dialog, source);
        uitest::Click(dialog.Rules().atTimes);
        CutListPanel& cuts = *dialog.Rules().cutList;
        TypeCut(dialog, "1.5");
        const std::vector<std::string> before = Items(dialog);
        const std::vector<std::string> table = Column(dialog, 5);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            const fs::path file = dir / "bad.txt";
            Write(file, row.text);
            const std::size_t shown = boxes.boxes().size();
            chooser.files.push_back(file.string());
            uitest::Click(cuts.importList);
            ASSERT_EQ(boxes.boxes().size(), shown + 1);
            EXPECT_THAT(boxes.boxes().back().text,
                        ::testing::AllOf(::testing::HasSubstr("bad.txt can't be imported"),
                                         ::testing::HasSubstr(row.said),
                                         ::testing::HasSubstr("The list is as it was.")));
            EXPECT_EQ(Items(dialog), before);
            EXPECT_EQ(Column(dialog, 5), table);
        }
        // A cancelled chooser changes nothing either.
        uitest::Click(cuts.importList);
        EXPECT_EQ(Items(dialog), before);
    });
    EXPECT_TRUE(testsupport::FolderContents(windowOut).empty());
}

}  // namespace
