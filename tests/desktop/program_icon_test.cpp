#include "res/program_icon.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

namespace {

// The window, the taskbar and the About box pick a size from this icon at 100% and 200% scale;
// each rendered size must be in the linked resource, exactly that large and not blank.
TEST(ProgramIcon, HoldsEveryRenderedSizeFromTheLinkedResource) {
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        QImage image = res::ProgramIcon().pixmap(QSize(size, size)).toImage();
        ASSERT_EQ(image.size(), QSize(size, size));
        // The blue tile below the left film piece.
        QColor edge = image.pixelColor(size * 3 / 10, size * 9 / 10);
        EXPECT_GT(edge.alpha(), 200);
        EXPECT_GT(edge.blue(), edge.red());
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
