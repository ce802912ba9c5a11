// The tree that `cmake --install` made in a fresh prefix (test desktop_install_tree), checked the
// way a desktop reads it: the entry and the metainfo through the freedesktop validators, the icon
// at every hicolor size, and the help where the window looks for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "file_contents.h"
#include "process.h"
#include "res/help_location.h"
#include "res/product_info.h"

namespace fs = std::filesystem;
using testsupport::RunCommand;

namespace {

// Width and height from a PNG's IHDR chunk, which always comes first; {0, 0} when it is no PNG.
std::pair<int, int> PngSize(const fs::path& path) {
    std::string bytes = testsupport::FileBytes(path);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0) {
        return {0, 0};
    }
    auto be32 = [&](size_t at) {
        int value = 0;
        for (size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    return {be32(16), be32(20)};
}

class InstalledTree : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fs::is_directory(Prefix() / "bin")) << Prefix(); }
    static fs::path Prefix() { return TESSARO_INSTALL_PREFIX; }
    static fs::path DesktopEntry() {
        return Prefix() / "share/applications" / (std::string(res::product::kAppId) + ".desktop");
    }
    static fs::path Metainfo() {
        return Prefix() / "share/metainfo" / (std::string(res::product::kAppId) + ".metainfo.xml");
    }
};

TEST_F(InstalledTree, PutsTheProgramsInBin) {
    for (const char* program : {TESSARO_INSTALLED_PROGRAMS}) {
        fs::path path = Prefix() / "bin" / program;
        EXPECT_TRUE(fs::is_regular_file(path)) << path;
        EXPECT_NE(fs::status(path).permissions() & fs::perms::owner_exec, fs::perms::none) << path;
    }
}

TEST_F(InstalledTree, DesktopEntryValidatesAndOffersTessaroForAviFiles) {
    testsupport::CommandResult check =
        RunCommand({"desktop-file-validate", DesktopEntry().string()});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_EQ(check.out + check.err, "");

    std::string entry = testsupport::FileBytes(DesktopEntry());
    const char* wanted[] = {
        "\nMimeType=video/x-msvideo;\n",
        "\nCategories=AudioVideo;Video;",
        // %f: one local file; a file manager passes the AVI file the user picked.
        "\nExec=tessaro %f\n",
        "\nIcon=" TESSARO_ICON_NAME "\n",
    };
    for (const char* line : wanted) EXPECT_NE(entry.find(line), std::string::npos) << line;
}

TEST_F(InstalledTree, MetainfoValidatesAndNamesTheEntryAndTheProductPage) {
    testsupport::CommandResult check =
        RunCommand({"appstreamcli", "validate", "--no-net", "--explain", Metainfo().string()});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;

    std::string metainfo = testsupport::FileBytes(Metainfo());
    std::string launchable = std::string("<launchable type=\"desktop-id\">") +
                             res::product::kAppId + ".desktop</launchable>";
    EXPECT_NE(metainfo.find(launchable), std::string::npos);
    EXPECT_NE(metainfo.find(std::string("<url type=\"homepage\">") + res::product::kProductPageUrl),
              std::string::npos);
}

TEST_F(InstalledTree, IconAtEveryHicolorSizeAndScalable) {
    for (int size : {TESSARO_ICON_SIZES}) {
        std::string dir = std::to_string(size) + "x" + std::to_string(size);
        fs::path png = Prefix() / "share/icons/hicolor" / dir / "apps" / TESSARO_ICON_NAME ".png";
        EXPECT_EQ(PngSize(png), std::make_pair(size, size)) << png;
    }
    fs::path svg = Prefix() / "share/icons/hicolor/scalable/apps" / TESSARO_ICON_NAME ".svg";
    EXPECT_NE(testsupport::FileBytes(svg).find("<svg"), std::string::npos) << svg;
}

// OnHelp goes from the executable's folder to the help; that path must hold in the installed tree.
TEST_F(InstalledTree, HelpLiesWhereTheWindowLooksFromItsExecutable) {
    fs::path help = Prefix() / "bin" / res::help::kFolderFromExecutable;
    EXPECT_TRUE(fs::is_regular_file(help / res::help::kEntryTopic)) << help;
    if (TESSARO_HAVE_CHMCMD) {
        const std::string chm = testsupport::FileBytes(help / res::help::kChmFile);
        EXPECT_EQ(chm.compare(0, 4, "ITSF"), 0) << "no compiled help in " << help;
        // The archive's directory names every topic, the entry topic among them.
        EXPECT_NE(chm.find(std::string("/") + res::help::kEntryTopic), std::string::npos);
    }
}

TEST_F(InstalledTree, EveryHelpLinkReachesAnInstalledTopic) {
    fs::path help = Prefix() / "bin" / res::help::kFolderFromExecutable;
    std::regex link(R"re((?:href|src)="([^"#:]+)")re");
    std::set<std::string> topics;
    for (const auto& file : fs::directory_iterator(help)) {
        if (file.path().extension() != ".htm") continue;
        topics.insert(file.path().filename().string());
        std::string page = testsupport::FileBytes(file.path());
        for (std::sregex_iterator it(page.begin(), page.end(), link), end; it != end; ++it) {
            EXPECT_TRUE(fs::is_regular_file(help / (*it)[1].str()))
                << file.path().filename() << " links to missing " << (*it)[1];
        }
    }
    EXPECT_TRUE(topics.count(res::help::kEntryTopic));
    EXPECT_GE(topics.size(), 2u);
}

}  // namespace
