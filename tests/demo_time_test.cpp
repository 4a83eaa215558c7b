// Demo times as each use reads them: the forms it takes and the limits it keeps.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "base/demo_time.h"

namespace {

using R = DemoTimeResult;
constexpr int32_t kUntouched = -7;

const char* Name (R result)
{
    switch (result) {
    case R::kOk: return "ok";
    case R::kNotATime: return "not a time";
    case R::kTooEarly: return "too early";
    case R::kTooLate: return "too late";
    }
    return "?";
}

struct TextCase {
    DemoTimeUse use;
    const char* text;
    R result;
    long long ms;                         // the time for kOk, the composed total for too early / too late
};

TEST (DemoTime, FormsAndLimitsOfEachUse)
{
    const TextCase cases[] = {
        // The clip script: three parts, signs allowed, from 0 to the longest demo time.
        {kTimeClip, "0:0:0", R::kOk, 0},
        {kTimeClip, "1:05:250", R::kOk, 65250},
        {kTimeClip, "0:90:0", R::kOk, 90000},
        {kTimeClip, "+1:-5:0", R::kOk, 55000},
        {kTimeClip, "35791:23:647", R::kOk, 2147483647},
        {kTimeClip, "0:0:2000000000", R::kOk, 2000000000},
        {kTimeClip, "0:0:-5", R::kTooEarly, -5},
        {kTimeClip, "0:0:2147483648", R::kTooLate, 2147483648LL},
        {kTimeClip, "40000:0:0", R::kTooLate, 2400000000LL},
        {kTimeClip, "-1099511627775:0:0", R::kTooEarly, -1099511627775LL * 60000},
        {kTimeClip, "5000", R::kNotATime, 0},
        {kTimeClip, "0:0", R::kNotATime, 0},
        {kTimeClip, "0:x:0", R::kNotATime, 0},
        {kTimeClip, "0:0:0:0", R::kNotATime, 0},
        {kTimeClip, "1::0", R::kNotATime, 0},
        {kTimeClip, ":0:0", R::kNotATime, 0},
        {kTimeClip, "0:0:", R::kNotATime, 0},
        {kTimeClip, "", R::kNotATime, 0},
        {kTimeClip, "0:0:1.5", R::kNotATime, 0},
        {kTimeClip, "0:0:0x10", R::kNotATime, 0},
        {kTimeClip, "1:+:0", R::kNotATime, 0},
        {kTimeClip, "1:+-5:0", R::kNotATime, 0},      // one sign per part, not "+" before a negative number
        {kTimeClip, "--5:0:0", R::kNotATime, 0},
        {kTimeClip, "1099511627776:0:0", R::kNotATime, 0},  // a part at the part limit
        {kTimeClip, "0:0:99999999999999999999", R::kNotATime, 0},
        // The command line: plain milliseconds too, no signs, at most 24 hours.
        {kTimeOption, "0:05:0", R::kOk, 5000},
        {kTimeOption, "12345", R::kOk, 12345},
        {kTimeOption, "0", R::kOk, 0},
        {kTimeOption, "1440:0:0", R::kOk, 86400000},
        {kTimeOption, "0000000000005", R::kOk, 5},      // leading zeros count for nothing
        {kTimeOption, "1440:0:1", R::kTooLate, 86400001},
        {kTimeOption, "86400001", R::kTooLate, 86400001},
        {kTimeOption, "-5", R::kNotATime, 0},
        {kTimeOption, "+5", R::kNotATime, 0},
        {kTimeOption, "0:-1:0", R::kNotATime, 0},
        {kTimeOption, "1:2", R::kNotATime, 0},
        {kTimeOption, "5s", R::kNotATime, 0},
        {kTimeOption, " 5", R::kNotATime, 0},
        {kTimeOption, "", R::kNotATime, 0},
        // quarn-tool: plain milliseconds too, signs allowed, the whole int range but its lowest value.
        {kTimeTool, "500", R::kOk, 500},
        {kTimeTool, "-250", R::kOk, -250},
        {kTimeTool, "+250", R::kOk, 250},
        {kTimeTool, "0:01:000", R::kOk, 1000},
        {kTimeTool, "1:02:500", R::kOk, 62500},
        {kTimeTool, "-1:0:0", R::kOk, -60000},
        {kTimeTool, "2147483647", R::kOk, 2147483647},
        {kTimeTool, "-2147483647", R::kOk, -2147483647},
        {kTimeTool, "2147483648", R::kTooLate, 2147483648LL},
        {kTimeTool, "-2147483648", R::kTooEarly, -2147483648LL},
        {kTimeTool, "-35791:-23:-648", R::kTooEarly, -2147483648LL},
        {kTimeTool, " 5", R::kNotATime, 0},             // no white space before a part
        {kTimeTool, "1: 2:3", R::kNotATime, 0},
        {kTimeTool, "0:10000000:9223372036854775807", R::kNotATime, 0},  // a part past the limit cannot overflow the sum
        {kTimeTool, "5:", R::kNotATime, 0},
        {kTimeTool, "1:2", R::kNotATime, 0},
        // The timeline script's rule, written as text: three parts only, the int range but its lowest value.
        {kTimeScript, "0:90:0", R::kOk, 90000},
        {kTimeScript, "-1:0:0", R::kOk, -60000},
        {kTimeScript, "12", R::kNotATime, 0},
    };
    for (const TextCase& c : cases) {
        int32_t time = kUntouched;
        long long total = 0;
        const R result = ParseDemoTime (c.text, c.use, &time, &total);
        EXPECT_STREQ (Name (result), Name (c.result)) << "use " << c.use << " \"" << c.text << "\"";
        // A refused time leaves the caller's value alone.
        EXPECT_EQ (time, c.result == R::kOk ? c.ms : kUntouched) << c.text;
        if (c.result != R::kNotATime) {
            EXPECT_EQ (total, c.ms) << c.text;
        }
    }
}

// The timeline script reads its three parts as tokens and composes them here.
TEST (DemoTime, ScriptPartsCompose)
{
    const struct {
        long long m, s, ms;
        R result;
        int32_t time;
    } cases[] = {
        {1, 5, 250, R::kOk, 65250},
        {0, 90, 0, R::kOk, 90000},
        {0, 0, 90000, R::kOk, 90000},
        {-1, 30, 0, R::kOk, -30000},
        {35791, 23, 647, R::kOk, 2147483647},
        {-35791, -23, -647, R::kOk, -2147483647},
        {35791, 23, 648, R::kTooLate, 0},
        {-35791, -23, -648, R::kTooEarly, 0},
        {4294967296LL, 0, 0, R::kTooLate, 0},
        {0, 0, -(1LL << 40) + 1, R::kTooEarly, 0},
        {1LL << 40, 0, 0, R::kNotATime, 0},
        {0, -(1LL << 40), 0, R::kNotATime, 0},
        {0, 0, 9223372036854775807LL, R::kNotATime, 0},
    };
    for (const auto& c : cases) {
        int32_t time = kUntouched;
        const R result = ComposeDemoTime (c.m, c.s, c.ms, kTimeScript, &time);
        EXPECT_STREQ (Name (result), Name (c.result)) << c.m << ":" << c.s << ":" << c.ms;
        EXPECT_EQ (time, c.result == R::kOk ? c.time : kUntouched) << c.m << ":" << c.s << ":" << c.ms;
    }
    // Parts that no use's sign rule allows are no time for that use, composed or written.
    int32_t time = kUntouched;
    EXPECT_EQ (ComposeDemoTime (0, -1, 5000, kTimeOption, &time), R::kNotATime);
    EXPECT_EQ (ComposeDemoTime (0, 1, 5000, kTimeOption, &time), R::kOk);
    EXPECT_EQ (time, 6000);
}

// quarn-tool refuses a bad time as bad usage, before it looks for the file.
TEST (DemoTime, ToolRefusesTimesItCannotRead)
{
    for (const char* time : {"' 5'", "1:2", "0:10000000:9223372036854775807", "2147483648"}) {
        const std::string command =
            std::string (QUARN_BINARY_DIR) + "/quarn-tool envelope no-such-file.env " + time + " 2>&1";
        FILE* pipe = popen (command.c_str (), "r");
        ASSERT_NE (pipe, nullptr);
        char output[512] = {};
        const size_t length = std::fread (output, 1, sizeof output - 1, pipe);
        const int status = pclose (pipe);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 2) << time << ": " << output;
        EXPECT_NE (std::string (output, length).find ("is not a time (MINUTES:SECONDS:MS or milliseconds)"),
                   std::string::npos)
            << time << ": " << output;
    }
}

}  // namespace
