// The system stand-ins that the engine calls, tested on their own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>

#include "file_calls.h"
#include "permissions.h"
#include "platform/code_page.h"
#include "platform/console_message_box.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/host_window.h"
#include "platform/module.h"
#include "platform/os_version.h"
#include "platform_testing.h"
#include "res/string_table.h"
#include "res/translation.h"
#include "scripted_message_box.h"
#include "temp_dir.h"

namespace {

using testsupport::TempDir;

// ---- the bounded formatter -------------------------------------------------------------------

std::string Format(std::size_t size, const char* format, ...) {
    // The filler holds no zero byte, so the string can end early only where the formatter itself
    // wrote a terminator.
    std::string buffer(size, '\x7f');
    std::va_list args;
    va_start(args, format);
    const int n = wvsprintfA(buffer.data(), size, format, args);
    va_end(args);
    // The returned count must be the characters actually stored, not the length the whole text
    // would have had. For size 6 and "abcdefgh" that is 5, where vsnprintf would return 8.
    EXPECT_EQ(static_cast<std::size_t>(n), std::strlen(buffer.c_str()));
    // Going through c_str() cuts the result at the first terminator, which drops the filler behind
    // it.
    return buffer.c_str();
}

TEST(Wvsprintf, Conversions) {
    struct Case {
        std::string got;
        std::string want;
    };
    // Format runs while this array is built, so its own check of the count covers these cases too.
    // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int and
    // would reach "%d" as a long. 5000000000 and 0x1ffffffff need more than 32 bits, so reading a
    // long as an int would show.
    const Case cases[] = {
        {Format(64, "Unable to open '%s'", "/tmp/a b.avi"), "Unable to open '/tmp/a b.avi'"},
        {Format(64, "%d %d %ld %ld", 0, -2147483647 - 1, 42L, -5000000000L),
         "0 -2147483648 42 -5000000000"},
        {Format(64, "%lu %lx %hd", 5000000000UL, 0x1ffffffffUL, 7), "5000000000 1ffffffff 7"},
        {Format(64, "%ld", std::numeric_limits<long>::min()), "-9223372036854775808"},
        {Format(64, "%u %x %X", 4294967295u, 0x8004406Du, 0xabcu), "4294967295 8004406d ABC"},
        {Format(64, "100%% %c", 'x'), "100% x"},
        {Format(64, "[%5d][%-4s][%03d][%-3d]", 42, "ab", 7, -1), "[   42][ab  ][007][-1 ]"},
        {Format(64, "%s", static_cast<const char*>(nullptr)), "(null)"},
        {Format(64, "%q%", 1), "%q%"},  // unknown conversion and a lone '%' stay as written
        {Format(64, "%s_%d.avi", "/v/clip", 3), "/v/clip_3.avi"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Wvsprintf, CutAtTheBufferSize) {
    // The size counts the terminator: 6 leaves room for five characters.
    EXPECT_EQ(Format(6, "%s", "abcdefgh"), "abcde");
    // The cut may fall inside a converted number: "ab" takes two of the five places and 12345
    // keeps its first three digits.
    EXPECT_EQ(Format(6, "ab%dcd", 12345), "ab123");
    // A size of 1 has room for the terminator alone, so the result is empty rather than
    // unterminated.
    EXPECT_EQ(Format(1, "%s", "abc"), "");
    const std::string longPath(3000, 'p');
    // The text before the path, with its opening quote, is 16 characters long. Of the 1023 that
    // fit, 1007 are left for the path, and the closing quote is lost.
    EXPECT_EQ(Format(1024, "Unable to open '%s'", longPath.c_str()),
              "Unable to open '" + std::string(1023 - 16, 'p'));
}

// ---- the string table ------------------------------------------------------------------------

TEST(StringTable, HoldsEveryNumberedText) {
    // Every entry of the table loads by its id, whole; the texts themselves are checked where the
    // user meets them.
    ASSERT_FALSE(res::StringTable().empty());
    char buffer[260];
    for (const res::StringEntry& entry : res::StringTable()) {
        // The comparison is strict because the terminator needs a place as well: a text of 260
        // characters would be cut on loading and fail the checks below for the wrong reason.
        ASSERT_LT(entry.text.size(), sizeof buffer) << entry.id;
        // The result is the length without the terminator, so it can be compared with the size of
        // the entry's text.
        EXPECT_EQ(LoadStringA(AppModuleInstance(), entry.id, buffer, sizeof buffer),
                  static_cast<int>(entry.text.size()));
        EXPECT_EQ(std::string_view(buffer), entry.text) << entry.id;
    }
}

TEST(StringTable, MissingIdsAndSmallBuffers) {
    // The buffer starts full of other text, so the empty string expected below proves that a
    // missing id clears the buffer and does not merely return 0.
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(LoadStringA(AppModuleInstance(), 103, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    // Eight bytes hold seven characters and the terminator; the value returned is the length after
    // the cut, not that of the whole entry.
    EXPECT_EQ(LoadStringA(AppModuleInstance(), 106, buffer, sizeof buffer), 7);
    EXPECT_STREQ(buffer, "Video f");
    // A null instance is the program's own module.
    EXPECT_EQ(LoadStringA(nullptr, 102, buffer, sizeof buffer), 7);
    EXPECT_STREQ(buffer, "Tessaro");
    // A module brings its own table: the same id 102 that gave "Tessaro" from the program's module
    // gives "Other" from this one.
    const res::StringEntry other[] = {{102, "Other"}};
    const ModuleInstance module{other};
    EXPECT_EQ(LoadStringA(&module, 102, buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "Other");
}

// The first argument contains "%s" and "%d" itself. If filled-in text were scanned again, the
// path's "%s" would swallow the second argument and the message would come out wrong.
TEST(StringTable, FilledTakesEachArgumentAsText) {
    // 219: "Unable to write '%s': %s"
    EXPECT_EQ(res::Filled(res::IDS_UNABLE_TO_WRITE, {"/a/%s%d.avi", "No space left on device"}),
              "Unable to write '/a/%s%d.avi': No space left on device");
    // A missing argument leaves its "%s" standing; a long one is not cut.
    EXPECT_EQ(res::Filled(res::IDS_UNABLE_TO_WRITE, {"x"}), "Unable to write 'x': %s");
    const std::string longPath(5000, 'p');
    EXPECT_EQ(res::Filled(res::IDS_CREATE_FOLDER_QUESTION, {longPath}),
              "The folder " + longPath + " does not exist. Create it?");
    // An id without an entry gives an empty text, in line with LoadStringA returning 0 for the
    // same id above.
    EXPECT_EQ(res::Text(103), "");
}

// A translation may put the placeholders in another order ("%2$s ... %1$s"); "%%" is one "%";
// anything else after a "%" stands as it is.
TEST(Translation, FormatFillsPlaceholdersInOrderOrByNumber) {
    struct Case {
        const char* format;
        std::string_view first, second;
        const char* wanted;
    };
    // The fourth case mixes what must be left alone with what must be filled: "%d" is no
    // placeholder, "%3$s" asks for more than the two arguments and "%0$s" lies below the first.
    // The last "%s" still takes the first argument, since the skipped ones use none up, and that
    // argument, itself "%s", is not filled again.
    const Case cases[] = {
        {"%s of %s parts", "2", "3", "2 of 3 parts"},
        {"%2$s Teile, davon %1$s", "2", "3", "3 Teile, davon 2"},
        {"%s: %s%%", "part", "42", "part: 42%"},
        {"%d %3$s %0$s %s", "%s", "b", "%d %3$s %0$s %s"},
        {"%s %s %s", "a", "b", "a b %s"},
        {"ends with %", "a", "b", "ends with %"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(res::Format(c.format, {c.first, c.second}), c.wanted) << c.format;
    }
}

// ---- the host window ---------------------------------------------------------------------------

std::vector<unsigned> received;
// Notes the message in the shared list, then leaves the answer to DefWindowProcA, so that
// recording does not change how a creation or a message ends.
LRESULT RecordingProc(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
    received.push_back(message);
    return DefWindowProcA(window, message, wParam, lParam);
}
// Answers -1 to WM_CREATE, by which a window procedure refuses its own creation, and 0 to the
// rest.
LRESULT RefusingProc(HWND, unsigned message, WPARAM, LPARAM) {
    return message == WM_CREATE ? -1 : 0;
}

// Registered classes, windows and the received list outlive a single test, so they are reset
// before it, and the windows and classes again after it. Without that, class 130 left by one test
// would make its registration in the next return 0.
class HostWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::testing::ResetWindows();
        received.clear();
    }
    void TearDown() override { platform::testing::ResetWindows(); }

    // The fields not set here stay zero. The class name is kept as a pointer, so the caller's
    // string must live until RegisterClassA has been called.
    static WNDCLASSA Class(const char* name, WNDPROC proc = RecordingProc) {
        WNDCLASSA c{};
        c.lpfnWndProc = proc;
        c.lpszClassName = name;
        return c;
    }
    static HWND Create(const char* className) {
        return CreateWindowExA(0, className, "title", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, 320,
                               300, nullptr, nullptr, nullptr, nullptr);
    }
};

TEST_F(HostWindowTest, IntegerAndNamedClasses) {
    const WNDCLASSA byNumber = Class(MAKEINTATOM(130));
    // A class named by an integer gets that integer back as its atom; 0 is kept for failure, as
    // the second registration shows.
    EXPECT_EQ(RegisterClassA(&byNumber), 130);
    EXPECT_EQ(RegisterClassA(&byNumber), 0) << "a class is registered once";
    std::string name = "named";
    const WNDCLASSA byName = Class(name.c_str());
    const ATOM atom = RegisterClassA(&byName);
    // Atoms for named classes start at 0xC000, above the range of integer atoms, so the two kinds
    // can't collide.
    EXPECT_GE(atom, 0xC000);
    // Both words have five letters, so the assignment writes over the very characters byName
    // points at. A registry that had kept the pointer would now find "other" and lose "named".
    name = "other";  // the registry keeps its own copy of the name
    EXPECT_TRUE(platform::testing::DescribeClass("named").has_value());
    EXPECT_FALSE(platform::testing::DescribeClass("other").has_value());
    EXPECT_FALSE(platform::testing::DescribeClass(MAKEINTATOM(131)).has_value());
}

TEST_F(HostWindowTest, CreationSendsCreateAndStartsHidden) {
    const WNDCLASSA c = Class(MAKEINTATOM(130));
    ASSERT_NE(RegisterClassA(&c), 0);
    HWND w = Create(MAKEINTATOM(130));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(received, std::vector<unsigned>{WM_CREATE});
    EXPECT_FALSE(IsWindowVisible(w));
    // ShowWindow returns whether the window was visible before the call, not whether the call
    // worked. It is false here and again for SW_SHOW below, although that call does make the
    // window visible.
    EXPECT_FALSE(ShowWindow(w, SW_HIDE));
    // Hiding a window that is already hidden must not count as having shown it.
    EXPECT_FALSE(platform::testing::DescribeWindow(w)->everShown);
    EXPECT_FALSE(ShowWindow(w, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_TRUE(platform::testing::DescribeWindow(w)->everShown);

    SendMessage(w, WM_ENDSESSION, 1, 0);
    EXPECT_EQ(received, (std::vector<unsigned>{WM_CREATE, WM_ENDSESSION}));
    EXPECT_EQ(SendMessage(nullptr, WM_DESTROY, 0, 0), 0) << "no window, no procedure";
}

TEST_F(HostWindowTest, FailuresOnDemandAndRefusedCreation) {
    const WNDCLASSA c = Class(MAKEINTATOM(130));
    platform::testing::FailNextRegisterClass();
    EXPECT_EQ(RegisterClassA(&c), 0);
    EXPECT_EQ(RegisterClassA(&c), 130) << "only the next registration fails";
    platform::testing::FailNextCreateWindow();
    // The failure asked for strikes before the window procedure is called, which is why received
    // is still empty on the next line. The same call then succeeds, as the request covers one
    // creation.
    EXPECT_EQ(Create(MAKEINTATOM(130)), nullptr);
    EXPECT_TRUE(received.empty()) << "a failed creation sends nothing";
    EXPECT_NE(Create(MAKEINTATOM(130)), nullptr);
    EXPECT_EQ(Create(MAKEINTATOM(131)), nullptr) << "unknown class";

    // Unlike the failure on demand, this creation gets as far as the window procedure, and the
    // procedure's answer ends it.
    const WNDCLASSA refusing = Class("refusing", RefusingProc);
    ASSERT_NE(RegisterClassA(&refusing), 0);
    EXPECT_EQ(Create("refusing"), nullptr) << "WM_CREATE answered -1 ends the creation";
}

TEST_F(HostWindowTest, PaintAndQuit) {
    const WNDCLASSA c = Class("paint");
    ASSERT_NE(RegisterClassA(&c), 0);
    HWND w = Create("paint");
    PAINTSTRUCT ps{};
    EXPECT_NE(BeginPaint(w, &ps), nullptr);
    EXPECT_TRUE(EndPaint(w, &ps));
    // The posted code is optional because 0 is a real exit code: an empty value means that no quit
    // was posted, and must not be taken for PostQuitMessage(0).
    EXPECT_FALSE(platform::testing::PostedQuitCode().has_value());
    PostQuitMessage(0);
    EXPECT_EQ(platform::testing::PostedQuitCode(), 0);
}

// ---- files -------------------------------------------------------------------------------------

HANDLE OpenForExistence(const std::string& path) {
    // A result other than INVALID_HANDLE_VALUE is an open handle, which the caller has to close.
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

TEST(Files, ExistenceTestAndDeletion) {
    TempDir dir;
    const std::string file = (dir / "a.avi").string();
    // The unnamed stream is closed at the end of this statement, so the byte is in the file before
    // it is opened below.
    std::ofstream(file) << "x";
    HANDLE h = OpenForExistence(file);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(OpenForExistence((dir / "absent.avi").string()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenForExistence(dir.path().string()), INVALID_HANDLE_VALUE) << "a folder";
    {
        testsupport::PermissionChecksEnforced enforced;
        // Root may read a file whatever its mode, so without enforced permission checks the mode 0
        // set below would prove nothing.
        ASSERT_TRUE(enforced.active());
        chmod(file.c_str(), 0);
        EXPECT_EQ(OpenForExistence(file), INVALID_HANDLE_VALUE) << "unreadable counts as absent";
    }
    // The file still has mode 0. Deleting it works because that takes write permission on the
    // folder, not on the file.
    EXPECT_TRUE(DeleteFileA(file.c_str()));
    EXPECT_FALSE(DeleteFileA(file.c_str()));
    EXPECT_FALSE(DeleteFileA(dir.path().c_str())) << "folders are not deleted";
    EXPECT_TRUE(std::filesystem::exists(dir.path()));
}

TEST(Files, ErrorModeIsSetAndRestored) {
    const unsigned before = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // The second call does two jobs: it puts the earlier mode back and returns the one set above,
    // 0x0001 | 0x8000 = 0x8001.
    EXPECT_EQ(SetErrorMode(before), 0x8001u);
}

// Why the system would refuse to create a file at path, in the system's words.
std::optional<std::string> OutputPathProblem(const std::string& path) {
    const std::optional<int> error = platform::OutputPathError(path);
    if (!error) return std::nullopt;
    // The text is copied at once, since a later strerror call may overwrite the buffer it points
    // to.
    return std::string(std::strerror(*error));
}

TEST(Files, OutputPathProblems) {
    TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    std::ofstream((dir / "plain").string()) << "x";
    struct Case {
        std::string path;
        std::optional<std::string> problem;
    };
    // A name of 300 characters is over the usual limit of 255 for one name. A file used as a
    // folder gives ENOTDIR, while a missing folder gives ENOENT, and a folder is refused as the
    // output with or without a slash at its end.
    const Case cases[] = {
        {(dir / "new.avi").string(), std::nullopt},
        {(dir / "plain").string(), std::nullopt},  // an existing file may be replaced
        {(dir / std::string(300, 'n')).string(), std::strerror(ENAMETOOLONG)},
        {(dir / "missing" / "a.avi").string(), std::strerror(ENOENT)},
        {(dir / "plain" / "a.avi").string(), std::strerror(ENOTDIR)},
        {(dir / "sub").string(), std::strerror(EISDIR)},
        {(dir / "sub/").string(), std::strerror(EISDIR)},
        {"", std::strerror(ENOENT)},
        {"/" + std::string(5000, 'd'), std::strerror(ENAMETOOLONG)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutputPathProblem(c.path), c.problem) << c.path.substr(0, 80);
    }
    // Long paths are fine while every name fits: there is no 259-character limit.
    std::filesystem::path deep = dir.path();
    while (deep.string().size() < 600) deep /= std::string(100, 'd');
    // The folders must really exist, or the answer would be ENOENT as for "missing" above.
    std::filesystem::create_directories(deep);
    EXPECT_EQ(OutputPathProblem((deep / "x.avi").string()), std::nullopt);
    {
        testsupport::PermissionChecksEnforced enforced;
        ASSERT_TRUE(enforced.active());
        // Mode 0500 lets the owner list and enter the folder but not add a file to it, so the
        // refusal is EACCES and not a missing path.
        chmod((dir / "sub").c_str(), 0500);
        EXPECT_EQ(OutputPathProblem((dir / "sub" / "a.avi").string()),
                  std::strerror(EACCES));
    }
}

// ---- code pages --------------------------------------------------------------------------------

std::wstring Wide(const std::string& text, unsigned flags = 0) {
    // Called twice: with no buffer the function returns the room needed, then it fills a string of
    // that size. The length -1 means up to and including the terminator, so "" needs 1 and a
    // result of 0 can only mean failure.
    const int n = MultiByteToWideChar(CP_ACP, flags, text.c_str(), -1, nullptr, 0);
    if (n == 0) return L"<failed>";
    std::wstring out(static_cast<std::size_t>(n), L'?');
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, flags, text.c_str(), -1, out.data(), n), n);
    EXPECT_EQ(out.back(), L'\0');
    // The terminator was counted and converted with the text; it is dropped so that the result
    // compares equal to a plain literal.
    out.pop_back();
    return out;
}

TEST(CodePage, Utf8ToWide) {
    struct Case {
        std::string utf8;
        unsigned flags;
        std::wstring wide;
    };
    // Bytes that form no valid sequence turn into one U+FFFD apiece: two for the overlong form,
    // three for the surrogate. With MB_ERR_INVALID_CHARS the same kind of input fails instead.
    // "a\xff" and "b" are separate literals because the hex escape would otherwise take the b as
    // another digit.
    const Case cases[] = {
        {"/videos/clip_0.avi", 0, L"/videos/clip_0.avi"},
        {"caf\xc3\xa9 \xe6\x98\xa0\xe7\x94\xbb \xf0\x9f\x8e\xac", 0,
         L"caf\u00e9 \u6620\u753b \U0001F3AC"},
        {"a\xff"
         "b",
         0, L"a\uFFFDb"},
        {"a\xc0\xaf", 0, L"a\uFFFD\uFFFD"},          // overlong '/'
        {"\xed\xa0\x80", 0, L"\uFFFD\uFFFD\uFFFD"},  // a surrogate
        {"a\xe6\x98", 0, L"a\uFFFD\uFFFD"},          // cut short
        {"a\xff"
         "b",
         MB_ERR_INVALID_CHARS, L"<failed>"},
        {"", 0, L""},
    };
    for (const auto& c : cases) EXPECT_EQ(Wide(c.utf8, c.flags), c.wide) << c.utf8;
}

TEST(CodePage, BufferTooSmallAndOtherCodePages) {
    wchar_t small[4];
    // "abcd" with its terminator needs five places and there are four. The call fails with 0 and
    // does not return a cut text.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcd", -1, small, 4), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcd", 4, small, 4), 4) << "no terminator asked";
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abcd", -1, nullptr, 0), 0);
    const std::string longPath(5000, 'x');
    // The 5000 characters and the terminator make 5001; a long text meets no fixed limit.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, longPath.c_str(), -1, nullptr, 0), 5001);
}

// ---- the version record ------------------------------------------------------------------------

TEST(OsVersion, DescribesAnNtSystemUnlessSubstituted) {
    OSVERSIONINFOA info{};
    EXPECT_FALSE(GetVersionExA(&info)) << "the size field must be set";
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwMajorVersion, 10u);
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);

    // The substitute stands in for the whole process from SetVersionSubstitute on, until another
    // one or std::nullopt replaces it.
    platform::testing::VersionSubstitute old;
    old.record.dwMajorVersion = 4;
    old.record.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
    platform::testing::SetVersionSubstitute(old);
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwMajorVersion, 4u);
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_WINDOWS);
    // 148 is the size of the record itself: five fields of four bytes and a text of 128.
    EXPECT_EQ(info.dwOSVersionInfoSize, 148u);
    // With its first member true the substitute makes the query fail, so the 4 from the query
    // before must still stand in info.
    platform::testing::SetVersionSubstitute(platform::testing::VersionSubstitute{true, {}});
    EXPECT_FALSE(GetVersionExA(&info));
    EXPECT_EQ(info.dwMajorVersion, 4u) << "a failed query leaves the record alone";
    // Taken away again so that later tests in this process see the usual version.
    platform::testing::SetVersionSubstitute(std::nullopt);
}

// ---- message boxes -----------------------------------------------------------------------------

TEST(MessageBoxService, ScriptedBackendRecordsAndAnswers) {
    testsupport::ScriptedMessageBox boxes;
    // The answer has to be queued before the box is shown. The second box below has none queued
    // and returns IDOK.
    boxes.answer(IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "q?", "Warning", MB_ICONWARNING | MB_YESNO | MB_TASKMODAL),
              IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "note", nullptr, 0x2030), IDOK);
    EXPECT_TRUE(MessageBeep(MB_ICONHAND));
    // The type is recorded in its separate parts, icon, buttons and modality, so a wrong part
    // shows by itself when the comparison fails.
    const std::vector<testsupport::RecordedBox> want = {
        {nullptr, "q?", "Warning", MB_ICONWARNING, MB_YESNO, MB_TASKMODAL},
        testsupport::EngineMessage("note"),
    };
    EXPECT_EQ(boxes.boxes(), want);
    EXPECT_EQ(boxes.beeps(), std::vector<unsigned>{MB_ICONHAND});
}

// What the console backend wrote, and what it answered.
struct ConsoleRun {
    std::string written;
    int answer;
};

ConsoleRun RunConsole(platform::QuestionAnswer setting, int inputFd, const char* text,
                      unsigned type) {
    char* data = nullptr;
    std::size_t size = 0;
    // The memory stream sets data and size for good when it is closed, and the buffer is then the
    // caller's to free. That fixes the order below: close, copy into run, free.
    std::FILE* out = open_memstream(&data, &size);
    platform::ConsoleMessageBox console(setting, out, inputFd);
    platform::SetMessageBoxBackend(&console);
    const int answer = MessageBoxA(nullptr, text, "Warning", type);
    // The backend is a pointer to the local console object, so it must be withdrawn before this
    // function returns; otherwise the next box would use a dead object.
    platform::SetMessageBoxBackend(nullptr);
    std::fclose(out);
    ConsoleRun run{std::string(data, size), answer};
    std::free(data);
    return run;
}

TEST(MessageBoxService, ConsoleBackend) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    ASSERT_EQ(write(pipeFds[1], "y\n", 2), 2);  // never read: a pipe is not a terminal
    const char* question = "/v/clip_0.avi exists. Do you want to replace it?";
    const unsigned ask = MB_ICONWARNING | MB_YESNO | MB_TASKMODAL;
    using A = platform::QuestionAnswer;
    struct Case {
        A setting;
        const char* text;
        unsigned type;
        ConsoleRun want;
    };
    // Line breaks inside a message, with the spaces around them, become one space, and one newline
    // ends it: "one\r\ntwo\n" is written as "one two\n". A question answered by the Yes setting
    // writes nothing. The No setting, or a wish to ask where there is no terminal, writes the
    // question and answers IDNO.
    const Case cases[] = {
        {A::AskAtTerminal, "AVIERR_FILEWRITE", 0x2030, {"AVIERR_FILEWRITE\n", IDOK}},
        {A::Yes, "Error copying stream", 0x2030, {"Error copying stream\n", IDOK}},
        {A::No,
         "The /v/a_1.avi has same output with previous one!\n The program does not output the "
         "file.",
         0,
         {"The /v/a_1.avi has same output with previous one! The program does not output the "
          "file.\n",
          IDOK}},
        {A::No, "one\r\ntwo\n", 0, {"one two\n", IDOK}},
        {A::Yes, question, ask, {"", IDYES}},
        {A::No, question, ask, {std::string(question) + "\n", IDNO}},
        {A::AskAtTerminal, question, ask, {std::string(question) + "\n", IDNO}},
    };
    for (const auto& c : cases) {
        // The runs can share one pipe because none of them reads from it; a run that did would
        // take the "y" and answer IDYES where IDNO is expected.
        const ConsoleRun run = RunConsole(c.setting, pipeFds[0], c.text, c.type);
        EXPECT_EQ(run.written, c.want.written) << c.text;
        EXPECT_EQ(run.answer, c.want.answer) << c.text;
    }
    close(pipeFds[0]);
    close(pipeFds[1]);
}

// What the console backend wrote and answered when `typed` waited at a terminal.
ConsoleRun AnswerAtTerminal(const char* typed, const char* text, unsigned type) {
    // A pseudo-terminal makes isatty true for the console's input. O_NOCTTY keeps it from becoming
    // the controlling terminal of the test process.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    // The terminal end can't be opened until grantpt and unlockpt have been called on the master.
    EXPECT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_TRUE(isatty(terminal));
    const auto n = static_cast<ssize_t>(std::strlen(typed));
    // The reply is typed before the question is asked and waits in the terminal until it is read.
    // It has to end in a newline, as a terminal hands over whole lines by default. The echo goes
    // to the master, not to the console's output stream, so it does not appear in written.
    EXPECT_EQ(write(master, typed, static_cast<std::size_t>(n)), n);
    const ConsoleRun run =
        RunConsole(platform::QuestionAnswer::AskAtTerminal, terminal, text, type);
    close(terminal);
    close(master);
    return run;
}

TEST(MessageBoxService, ConsoleAsksAtATerminal) {
    const char* question = "/v/clip_0.avi exists. Do you want to replace it?";
    // An empty line and an unknown word both mean No here, after a single prompt. The question
    // about many files, tested further down, asks again after an unknown word.
    const std::pair<const char*, int> replies[] = {
        {"y\n", IDYES}, {"yes\r\n", IDYES}, {"n\n", IDNO}, {"\n", IDNO}, {"maybe\n", IDNO}};
    for (const auto& [reply, answer] : replies) {
        const ConsoleRun run =
            AnswerAtTerminal(reply, question, MB_ICONWARNING | MB_YESNO | MB_TASKMODAL);
        EXPECT_EQ(run.written, std::string(question) + " [y/N] ");
        EXPECT_EQ(run.answer, answer) << reply;
    }
}

// In another language the question offers that language's letters and takes its words, and
// the English ones still; where a letter means another answer there (French "a" is "arrêter",
// stop), the language's meaning wins. The translators' words are written out here.
TEST(MessageBoxService, ConsoleAsksInTheUsersLanguage) {
    const char* question = "/v/clip_0.avi exists. Do you want to replace it?";
    struct Case {
        const char* language;
        const char* typed;
        unsigned type;
        const char* choices;
        int answer;
    };
    const unsigned many = MB_ICONWARNING | MB_YESNOTOALLSTOP | MB_TASKMODAL;
    const unsigned one = MB_ICONWARNING | MB_YESNO | MB_TASKMODAL;
    const char* german = " [j]a, ja zu [a]llen, [n]ein, alle [b]ehalten, [s]topp (Vorgabe nein) ";
    const char* french = " [o]ui, oui à [t]out, [n]on, tout [g]arder, [a]rrêter (non par défaut) ";
    // "a" is yes to all in English but stop in French, and the French meaning is expected. "k" has
    // no meaning of its own among the German letters, so it still works as the English keep all.
    // "Ja" shows that capitals do not matter.
    const Case cases[] = {
        {"de", "j\n", one, " [j/N] ", IDYES},
        {"de", "Ja\n", one, " [j/N] ", IDYES},
        {"de", "yes\n", one, " [j/N] ", IDYES},
        {"de", "b\n", many, german, IDNOTOALL},
        {"de", "alle behalten\n", many, german, IDNOTOALL},
        {"de", "k\n", many, german, IDNOTOALL},
        {"fr", "o\n", one, " [o/N] ", IDYES},
        {"fr", "a\n", many, french, IDSTOP},
        {"fr", "t\n", many, french, IDYESTOALL},
        {"fr", "non\n", many, french, IDNO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.typed);
        // LANGUAGE is set before the translations are set up again, so that both the letters
        // offered and the words accepted follow the case's language.
        setenv("LANGUAGE", c.language, 1);
        res::InitTranslations(TESSARO_LOCALE_DIR);
        const ConsoleRun run = AnswerAtTerminal(c.typed, question, c.type);
        EXPECT_EQ(run.written, std::string(question) + c.choices);
        EXPECT_EQ(run.answer, c.answer);
    }
    // The environment and the translations belong to the whole process. Without these two calls,
    // later tests would meet the French prompts of the last case.
    unsetenv("LANGUAGE");
    res::InitTranslations(TESSARO_LOCALE_DIR);
}

// The overwrite question of a run over many files: every answer has its letter and its word,
// an unknown reply asks again, and the end of the input is No.
TEST(MessageBoxService, ConsoleAsksAboutManyFilesAtATerminal) {
    const char* question = "/v/clip_0.avi exists. Do you want to replace it?";
    const std::string prompt =
        std::string(question) + " [y]es, yes to [a]ll, [n]o, [k]eep all, [s]top (default no) ";
    struct Reply {
        const char* typed;
        int answer;
        int prompts;
    };
    // For "maybe\ny\n" both lines wait in the terminal: the first is not understood and brings a
    // second prompt, the second answers it. Hence two prompts and IDYES.
    const Reply replies[] = {
        {"y\n", IDYES, 1},        {"a\n", IDYESTOALL, 1}, {"All\n", IDYESTOALL, 1},
        {"n\n", IDNO, 1},         {"k\n", IDNOTOALL, 1},  {"no to all\n", IDNOTOALL, 1},
        {"s\n", IDSTOP, 1},       {"stop\n", IDSTOP, 1},  {"\n", IDNO, 1},
        {"maybe\ny\n", IDYES, 2},
    };
    for (const auto& [typed, answer, prompts] : replies) {
        const ConsoleRun run =
            AnswerAtTerminal(typed, question, MB_ICONWARNING | MB_YESNOTOALLSTOP | MB_TASKMODAL);
        std::string want;
        // The prompts follow one another with no newline between them, because the newline the
        // user types is echoed by the terminal and not written by the console.
        for (int i = 0; i < prompts; ++i) want += prompt;
        EXPECT_EQ(run.written, want) << typed;
        EXPECT_EQ(run.answer, answer) << typed;
    }
    // Without a terminal, and with the options, the answers are those of a Yes/No question.
    using A = platform::QuestionAnswer;
    const unsigned many = MB_ICONWARNING | MB_YESNOTOALLSTOP | MB_TASKMODAL;
    // The descriptor -1 is no open file, so these three answers come from the setting alone. Yes
    // gives IDYES for this file, not IDYESTOALL.
    EXPECT_EQ(RunConsole(A::Yes, -1, question, many).answer, IDYES);
    EXPECT_EQ(RunConsole(A::No, -1, question, many).answer, IDNO);
    EXPECT_EQ(RunConsole(A::AskAtTerminal, -1, question, many).answer, IDNO);
    // With no backend at all, a question is refused.
    EXPECT_EQ(MessageBoxA(nullptr, question, "Warning", many), IDNO);
}

}  // namespace
