// The settings file: where it lies, what a round trip keeps, the lines it leaves out with a warning,
// and a write that never goes through a link and leaves the old file whole on failure.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/report.h"
#include "shell/settings_file.h"

namespace {

namespace fs = std::filesystem;

std::string FileText (const fs::path& path)
{
    std::ifstream in (path);
    std::stringstream text;
    text << in.rdbuf ();
    return text.str ();
}

bool SameSettings (const QuarnSavedSettings& a, const QuarnSavedSettings& b)
{
    return a.width == b.width && a.height == b.height && a.samples == b.samples && a.anisotropy == b.anisotropy &&
           a.shadowMapSize == b.shadowMapSize && a.windowed == b.windowed && a.noMusic == b.noMusic &&
           a.loop == b.loop;
}

class SettingsFileTest : public testing::Test {
protected:
    fs::path folder = fs::temp_directory_path () / ("quarn-settings-test-" + std::to_string (getpid ()));
    void SetUp () override
    {
        fs::remove_all (folder);
        fs::create_directories (folder);
    }
    void TearDown () override { fs::remove_all (folder); }

    // Reads the text as a settings file: what it holds and the warnings it gave.
    QuarnSavedSettings Read (const std::string& text, std::string* err)
    {
        const fs::path path = folder / "settings";
        std::ofstream (path) << text;
        QuarnSavedSettings saved;
        testing::internal::CaptureStderr ();
        ReadSettingsFile (path.c_str (), &saved);
        *err = testing::internal::GetCapturedStderr ();
        return saved;
    }
};

TEST_F (SettingsFileTest, TheFileLiesInTheConfigurationHome)
{
    const char* xdg = std::getenv ("XDG_CONFIG_HOME");
    const char* home = std::getenv ("HOME");
    const std::string keptXdg = xdg != nullptr ? xdg : "", keptHome = home != nullptr ? home : "";
    struct Case {
        const char* xdg;                  // null: unset
        const char* home;
        const char* path;                 // null: no path
    };
    const Case cases[] = {
        {"/tmp/config", "/home/ann", "/tmp/config/quarn/settings"},
        {nullptr, "/home/ann", "/home/ann/.config/quarn/settings"},
        {"", "/home/ann", "/home/ann/.config/quarn/settings"},
        // A relative configuration home is no configuration home.
        {"config", "/home/ann", "/home/ann/.config/quarn/settings"},
        {nullptr, nullptr, nullptr},
        {"config", "home", nullptr},
    };
    for (const Case& c : cases) {
        c.xdg != nullptr ? setenv ("XDG_CONFIG_HOME", c.xdg, 1) : unsetenv ("XDG_CONFIG_HOME");
        c.home != nullptr ? setenv ("HOME", c.home, 1) : unsetenv ("HOME");
        char path[kSettingsPathLength] = "";
        const bool found = SettingsFilePath (path);
        const std::string what = std::string (c.xdg != nullptr ? c.xdg : "(unset)") + " " +
                                 (c.home != nullptr ? c.home : "(unset)");
        EXPECT_EQ (found, c.path != nullptr) << what;
        if (found && c.path != nullptr) {
            EXPECT_STREQ (path, c.path) << what;
        }
    }
    xdg != nullptr ? setenv ("XDG_CONFIG_HOME", keptXdg.c_str (), 1) : unsetenv ("XDG_CONFIG_HOME");
    home != nullptr ? setenv ("HOME", keptHome.c_str (), 1) : unsetenv ("HOME");
}

TEST_F (SettingsFileTest, WhatIsWrittenIsReadBack)
{
    // The folders are made as needed, for the user alone.
    const fs::path path = folder / "config/quarn/settings";
    const QuarnSavedSettings cases[] = {
        {800, 600, 4, 8, 1024, 1, 0, 1},
        {640, 480, 0, 0, 256, 0, 1, 0},
        // What is not known is not written, and comes back unknown.
        {-1, -1, -1, 16, -1, -1, -1, 1},
    };
    for (const QuarnSavedSettings& written : cases) {
        ASSERT_TRUE (WriteSettingsFile (path.c_str (), &written));
        QuarnSavedSettings read;
        ReadSettingsFile (path.c_str (), &read);
        EXPECT_TRUE (SameSettings (read, written)) << FileText (path);
    }
    EXPECT_EQ (fs::status (folder / "config/quarn").permissions () & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ (FileText (path), "# The settings dialog's last choices; options on quarn's command line win over them.\n"
                                "anisotropy 16\nloop 1\n");
    // Only the file itself is left: no temporary file beside it.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator (folder / "config/quarn"))
        ++files;
    EXPECT_EQ (files, 1);
}

TEST_F (SettingsFileTest, LinesItCannotReadAreLeftOutWithAWarning)
{
    struct Case {
        const char* text;
        QuarnSavedSettings read;
        const char* warning;              // null: none
    };
    const std::string longLine = "mode " + std::string (400, '9') + "\nloop 1\n";
    const Case cases[] = {
        {"# a comment\n\nmode 1024x768\nsamples 2\n", {1024, 768, 2, -1, -1, -1, -1, -1}, nullptr},
        // The last line needs no newline; lines may end in CR LF.
        {"loop 1", {-1, -1, -1, -1, -1, -1, -1, 1}, nullptr},
        {"mode 800x600\r\nwindowed 1\r\n", {800, 600, -1, -1, -1, 1, -1, -1}, nullptr},
        {"mode 1024x768\nmode big\n", {1024, 768, -1, -1, -1, -1, -1, -1}, "line 2: \"mode big\" is not a setting"},
        {"mode 0x768\n", NoSavedSettings (), "line 1: \"mode 0x768\""},
        {"mode 1024x768x\n", NoSavedSettings (), "line 1"},
        {"samples 99\n", NoSavedSettings (), "line 1: \"samples 99\""},
        {"shadow-map 300\n", NoSavedSettings (), "line 1: \"shadow-map 300\""},
        {"windowed 2\n", NoSavedSettings (), "line 1: \"windowed 2\""},
        {"windowed 1\nno-music yes\n", {-1, -1, -1, -1, -1, 1, -1, -1}, "line 2: \"no-music yes\""},
        {"anisotropy 4 \n", NoSavedSettings (), "line 1"},
        {"volume 11\nloop 0\n", {-1, -1, -1, -1, -1, -1, -1, 0}, "line 1: \"volume 11\""},
        {"loop\n", NoSavedSettings (), "line 1: \"loop\""},
        {longLine.c_str (), {-1, -1, -1, -1, -1, -1, -1, 1},
         "line 1: longer than"},
    };
    for (const Case& c : cases) {
        std::string err;
        const int warnings = WarningCount ();
        const QuarnSavedSettings read = Read (c.text, &err);
        EXPECT_TRUE (SameSettings (read, c.read)) << c.text;
        EXPECT_EQ (WarningCount () - warnings, c.warning != nullptr ? 1 : 0) << c.text << err;
        if (c.warning != nullptr) {
            EXPECT_NE (err.find ((folder / "settings").string () + " " + c.warning), std::string::npos) << err;
        }
    }
}

TEST_F (SettingsFileTest, AMissingOrStrangeFileHoldsNothing)
{
    QuarnSavedSettings read;
    const int warnings = WarningCount ();
    ReadSettingsFile ((folder / "none").c_str (), &read);
    EXPECT_TRUE (SameSettings (read, NoSavedSettings ()));
    EXPECT_EQ (WarningCount (), warnings);
    // A folder or a pipe where the file should be is not read (a pipe would never end).
    fs::create_directories (folder / "dir");
    ASSERT_EQ (mkfifo ((folder / "pipe").c_str (), 0600), 0);
    for (const char* name : {"dir", "pipe"}) {
        testing::internal::CaptureStderr ();
        ReadSettingsFile ((folder / name).c_str (), &read);
        const std::string err = testing::internal::GetCapturedStderr ();
        EXPECT_TRUE (SameSettings (read, NoSavedSettings ())) << name;
        EXPECT_NE (err.find ("not a plain file"), std::string::npos) << name << err;
    }
}

TEST_F (SettingsFileTest, AWriteNeverGoesThroughALinkAndLeavesTheOldFileWholeOnFailure)
{
    // A link at the file's name is refused with a warning: the link and what it points to stay.
    const fs::path other = folder / "other";
    std::ofstream (other) << "someone else's file\n";
    const fs::path linked = folder / "linked";
    fs::create_symlink (other, linked);
    const QuarnSavedSettings written {800, 600, 0, 0, 512, 1, 0, 0};
    testing::internal::CaptureStderr ();
    EXPECT_FALSE (WriteSettingsFile (linked.c_str (), &written));
    const std::string linkWarning = testing::internal::GetCapturedStderr ();
    EXPECT_NE (linkWarning.find ("cannot be kept"), std::string::npos) << linkWarning;
    EXPECT_TRUE (fs::is_symlink (linked));
    EXPECT_EQ (FileText (other), "someone else's file\n");

    const fs::path path = folder / "settings";
    ASSERT_TRUE (WriteSettingsFile (path.c_str (), &written));
    QuarnSavedSettings read;
    ReadSettingsFile (path.c_str (), &read);
    EXPECT_TRUE (SameSettings (read, written));

    // A disk that takes only part of the file (a file size limit stands in for a full disk): a
    // warning, the old file as it was, and no temporary file left.
    const std::string before = FileText (path);
    struct rlimit limit {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &limit), 0);
    const struct rlimit small {40, limit.rlim_max};
    void (*kept) (int) = signal (SIGXFSZ, SIG_IGN);
    const QuarnSavedSettings changed {1024, 768, 2, 2, 256, 0, 1, 1};
    const int warnings = WarningCount ();
    SetWarningsQuiet (true);
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);
    const bool refused = !WriteSettingsFile (path.c_str (), &changed);
    setrlimit (RLIMIT_FSIZE, &limit);
    SetWarningsQuiet (false);
    signal (SIGXFSZ, kept);
    EXPECT_TRUE (refused);
    EXPECT_EQ (WarningCount (), warnings + 1);
    EXPECT_EQ (FileText (path), before);
    // A folder where the file should be: the write fails and leaves no temporary file.
    const fs::path taken = folder / "taken";
    fs::create_directories (taken / "inside");
    testing::internal::CaptureStderr ();
    EXPECT_FALSE (WriteSettingsFile (taken.c_str (), &written));
    const std::string err = testing::internal::GetCapturedStderr ();
    EXPECT_NE (err.find ("cannot be kept"), std::string::npos) << err;
    EXPECT_TRUE (fs::is_directory (taken / "inside"));
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator (folder))
        ++files;
    EXPECT_EQ (files, 4);  // other, linked, settings and taken
}

}  // namespace
