// The window tests run the real widgets under Qt's offscreen platform, with their settings in a
// folder of their own so that no test reads or writes the user's.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "temp_dir.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testsupport::TempDir config;
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
