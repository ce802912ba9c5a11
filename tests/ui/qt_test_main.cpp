// The window tests run the real widgets under Qt's offscreen platform, with a home folder and
// settings of their own so that no test reads or writes the user's. The settings folder names the
// desktop's videos folder as the home folder (as users who have no Videos folder do), so the output
// folder starts at home without a lookup message unless a test sets its own folders.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "res/translation.h"
#include "temp_dir.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The offscreen screen is one users have: 1366 x 768 at 100 %, 2560 x 1440 at 200 %, or
    // what TESSARO_TEST_SCREEN asks for ("1600x1000@2": its pixels and its scale; with
    // ",en@pseudo" after it, in that language too, as TESSARO_TEST_LANGUAGE would ask).
    testsupport::TempDir screen;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform == nullptr || std::string(platform) == "offscreen") {
        const char* asked = std::getenv("TESSARO_TEST_SCREEN");
        const char* scale = std::getenv("QT_SCALE_FACTOR");
        int width = 1366, height = 768;
        double factor = 1;
        if (asked != nullptr && std::sscanf(asked, "%dx%d@%lf", &width, &height, &factor) == 3) {
            setenv("QT_SCALE_FACTOR", std::to_string(factor).c_str(), 1);
            if (const char* language = std::strchr(asked, ',')) {
                setenv("TESSARO_TEST_LANGUAGE", language + 1, 1);
            }
        } else if (scale != nullptr && std::atof(scale) >= 2) {
            width = 2560;
            height = 1440;
        }
        std::ofstream(screen / "screen.json")
            << "{\"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, \"width\": " << width
            << ", \"height\": " << height
            << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n";
        setenv("QT_QPA_PLATFORM",
               ("offscreen:configfile=" + (screen / "screen.json").string()).c_str(), 1);
    }
    testsupport::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    testsupport::TempDir config;
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    testsupport::TempDir data;  // the desktop's recently-used list
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    std::ofstream(config / "user-dirs.dirs") << "XDG_VIDEOS_DIR=\"$HOME\"\n";
    // The source language, whatever the user's is, unless the run asks for another: the
    // pseudo-translation's run (TESSARO_TEST_LANGUAGE=en@pseudo) finds texts that are cut or
    // that do not go through the translation layer.
    if (const char* language = std::getenv("TESSARO_TEST_LANGUAGE")) {
        setenv("LANGUAGE", language, 1);
    } else {
        unsetenv("LANGUAGE");
        setenv("LC_MESSAGES", "C.UTF-8", 1);
    }
    QApplication application(argc, argv);
    res::InitTranslations(TESSARO_LOCALE_DIR);
    return RUN_ALL_TESTS();
}
