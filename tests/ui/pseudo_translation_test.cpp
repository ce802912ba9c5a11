// Run in the pseudo-translation only (TESSARO_TEST_LANGUAGE=en@pseudo, see CMakeLists.txt): every
// text the window shows comes through the translation layer, which marks each "[!...!]".
#include <QAbstractButton>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>

#include "fixtures.h"
#include "window_fixture.h"

using namespace ui;  // the window's layer, under test

namespace fs = std::filesystem;

namespace {

// Walks the visible widgets of the dialog and collects each text that lacks the translation mark.
// The walk is repeated after a source is chosen and again after equal segments are selected,
// because hidden widgets are skipped and texts can change with the state. Failures are gathered in
// one list and reported together at the end.
class PseudoTranslation : public uitest::WindowTest {};

TEST_F(PseudoTranslation, EveryTextOfTheWindowIsTranslated) {
    // Under any other language the marks would be missing and every text would be reported, so the
    // test stops here.
    ASSERT_STREQ(std::getenv("LANGUAGE"), "en@pseudo");
    const fs::path source = testsupport::FixturePath("mpeg4_mp3");
    std::vector<std::string> untranslated;
    const auto check = [&](const QString& text, const QWidget* widget) {
        // Blank texts pass. The mark may stand anywhere, so a text put together from marked and
        // plain pieces passes too.
        if (!text.trimmed().isEmpty() && !text.contains(QStringLiteral("[!"))) {
            untranslated.push_back(widget->metaObject()->className() + std::string(": ") +
                                   text.toStdString());
        }
    };
    const auto checkAll = [&] {
        for (QWidget* widget : dialog.findChildren<QWidget*>()) {
            if (!widget->isVisible()) continue;
            if (auto* label = qobject_cast<QLabel*>(widget)) check(label->text(), widget);
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                check(button->text(), widget);
            }
            if (auto* box = qobject_cast<QGroupBox*>(widget)) check(box->title(), widget);
            if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
                for (int c = 0; c < tree->columnCount(); ++c) {
                    check(tree->headerItem()->text(c), widget);
                }
            }
        }
    };
    uitest::RunModal(dialog, [&] {
        checkAll();
        Choose(source);
        checkAll();
        uitest::Click(dialog.GetDlgItem(res::IDC_EQUAL_SEGMENTS));
        checkAll();
    });
    EXPECT_TRUE(untranslated.empty()) << ::testing::PrintToString(untranslated);
}

}  // namespace
