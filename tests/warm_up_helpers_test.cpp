// The warm-up's helpers: on which drivers and machines a start shares its warm-up, how a helper
// finds its tickets, and a first start of the sample on empty caches against the next one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/warm_up_helpers.h"
#include "tests/run_command.h"

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the scope, putting back what was there.
struct ScopedVariable {
    ScopedVariable (const char* name, const char* value) : name (name)
    {
        const char* old = std::getenv (name);
        had = old != nullptr;
        if (had)
            before = old;
        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }
    ~ScopedVariable ()
    {
        if (had)
            setenv (name, before.c_str (), 1);
        else
            unsetenv (name);
    }
    const char* name;
    bool had = false;
    std::string before;
};

TEST (WarmUpHelpersTest, OnlyADriverThatBuildsItsCodeOnTheCpuWithACacheOnDiskSharesItsWarmUp)
{
    const char* llvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";
    const struct {
        const char* renderer;
        int cores;
        const char* cacheDisabled;        // MESA_SHADER_CACHE_DISABLE
        int parts;
    } cases[] = {
        {llvmpipe, 1, nullptr, 1},        // one core: nothing beside the player
        {llvmpipe, 2, nullptr, 2},
        {llvmpipe, 4, nullptr, 4},
        {llvmpipe, 15, nullptr, kMaxWarmUpParts},
        {llvmpipe, 8, "true", 1},         // no cache on disk: a helper's code would be lost
        {llvmpipe, 8, "1", 1},
        {llvmpipe, 8, "false", 4},
        {"softpipe", 8, nullptr, 1},      // interprets, builds nothing per state
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 8, nullptr, 1},
        {nullptr, 8, nullptr, 1},
    };
    for (const auto& c : cases) {
        const ScopedVariable disabled ("MESA_SHADER_CACHE_DISABLE", c.cacheDisabled);
        EXPECT_EQ (WarmUpPartsFor (c.renderer, c.cores), c.parts)
            << (c.renderer != nullptr ? c.renderer : "(none)") << ", " << c.cores << " cores, disabled "
            << (c.cacheDisabled != nullptr ? c.cacheDisabled : "(unset)");
    }
}

TEST (WarmUpHelpersTest, AHelperTakesItsTicketsOnlyFromAPipe)
{
    int ends[2] = {-1, -1};
    ASSERT_EQ (pipe (ends), 0);
    const fs::path file = fs::path (QUARN_BINARY_DIR) / "warm-up-tickets-file";
    const int regular = open (file.c_str (), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE (regular, 0);
    const std::string pipeFd = std::to_string (ends[0]), fileFd = std::to_string (regular);
    const struct {
        const char* value;
        bool helper;
    } cases[] = {
        {nullptr, false},                 // the player itself
        {pipeFd.c_str (), true},
        {fileFd.c_str (), false},         // not a pipe
        {"999", false},                   // no such descriptor
        {"", false},
        {"3x", false},
        {"-1", false},
    };
    for (const auto& c : cases) {
        const ScopedVariable tickets (kWarmUpTicketsVariable, c.value);
        QuarnWarmUpHelpers helpers {};
        EXPECT_EQ (ReadWarmUpTickets (&helpers), c.helper) << (c.value != nullptr ? c.value : "(unset)");
        EXPECT_EQ (helpers.tickets, c.helper ? ends[0] : -1);
        EXPECT_EQ (helpers.parts, 1);
    }
    close (ends[0]);
    close (ends[1]);
    close (regular);
    fs::remove (file);
}

// The cores this test may use, as the player counts them.
int UsableCores ()
{
    cpu_set_t cores;
    CPU_ZERO (&cores);
    return sched_getaffinity (0, sizeof cores, &cores) == 0 ? CPU_COUNT (&cores) : 1;
}

// The player on the sample, headless, for one frame, with the driver's cache and the player's in
// the given folders; its output.
CommandRun FirstFrame (const fs::path& cache, const fs::path& driverCache, const char* helpers = "on")
{
    const fs::path production = fs::path (QUARN_BINARY_DIR) / "production";
    return RunCommand ("cd / && QUARN_WARM_UP_HELPERS=" + std::string (helpers) + " XDG_CACHE_HOME=" +
                       cache.string () + " MESA_SHADER_CACHE_DIR=" + driverCache.string () + " " +
                       (fs::path (QUARN_BINARY_DIR) / "quarn").string () +
                       " --headless --no-music --verbose --frames 1 " + (production / "demo.dat").string ());
}

int WarmUpProcesses (const CommandRun& run)
{
    const size_t at = run.out.find ("\nwarm_up_processes ");
    return at == std::string::npos ? -1 : std::stoi (run.out.substr (at + 19));
}

// A first start with empty caches shares its warm-up; once the driver's cache holds a whole
// warm-up of the production, the next start draws it alone, as does one told not to share.
TEST (WarmUpHelpersTest, AFirstStartSharesItsWarmUpAndTheNextDrawsItAlone)
{
    if (!fs::exists (fs::path (QUARN_BINARY_DIR) / "production" / "demo.dat"))
        GTEST_SKIP () << "the sample production is not built";
    const fs::path folder = fs::path (QUARN_BINARY_DIR) / ("warm-up-helpers-" + std::to_string (getpid ()));
    fs::remove_all (folder);
    // The driver makes its cache's folder, not the folders above it.
    fs::create_directories (folder);
    const int cores = UsableCores ();
    const int shared = cores < 2 ? 1 : cores < kMaxWarmUpParts ? cores : kMaxWarmUpParts;

    const CommandRun first = FirstFrame (folder / "cache", folder / "driver");
    ASSERT_EQ (first.status, 0) << first.out;
    EXPECT_EQ (first.out.find ("warning"), std::string::npos) << first.out;
    EXPECT_NE (first.out.find ("\nframes 1\n"), std::string::npos) << first.out;
    // The renderer the tests run on builds its code on the CPU.
    EXPECT_EQ (WarmUpProcesses (first), shared) << first.out;

    const struct {
        const char* what;
        fs::path driverCache;
        const char* helpers;
        int processes;
    } cases[] = {
        {"the driver's cache holds the warm-up", folder / "driver", "on", 1},
        {"helpers turned off", folder / "empty-driver", "off", 1},
        {"another, empty, driver cache", folder / "other-driver", "on", shared},
    };
    for (const auto& c : cases) {
        const CommandRun run = FirstFrame (folder / "cache", c.driverCache, c.helpers);
        ASSERT_EQ (run.status, 0) << c.what << "\n" << run.out;
        EXPECT_EQ (WarmUpProcesses (run), c.processes) << c.what << "\n" << run.out;
    }
    fs::remove_all (folder);
}

}  // namespace
