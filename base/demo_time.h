// Demo times as the scripts, the command line and quarn-tool write them: minutes:seconds:milliseconds
// (value ms + 1000 s + 60000 m) or, where a use allows it, plain milliseconds; one table of what each
// use accepts.
#pragma once

#include <cstdint>
#include <string_view>

enum DemoTimeUse {
    kTimeScript,                          // the timeline script's times (read token by token there)
    kTimeClip,                            // the clip script's start and end times
    kTimeOption,                          // --shot T on the command line
    kTimeTool,                            // quarn-tool's TIME arguments
    kDemoTimeUseCount
};

struct DemoTimeRule {
    bool plainMs;                         // a lone whole number of milliseconds is a time too
    bool sign;                            // a part may start with "+" or "-"
    long long minimum;                    // ms, the earliest time the use takes
    long long maximum;                    // ms, the latest
};

inline constexpr DemoTimeRule kDemoTimeRules[kDemoTimeUseCount] = {
    /* kTimeScript */ {false, true, -2147483647LL, 2147483647LL},
    /* kTimeClip   */ {false, true, 0, 2147483647LL},
    /* kTimeOption */ {true, false, 0, 24LL * 3600 * 1000},
    /* kTimeTool   */ {true, true, -2147483647LL, 2147483647LL},
};

// Every part stays below this in size, far past any demo's time: the sum then never overflows, and
// a part beyond it is no time at all.
inline constexpr long long kDemoTimePartLimit = 1LL << 40;

enum class DemoTimeResult {
    kOk,
    kNotATime,                            // not in a form the use accepts, or a part beyond kDemoTimePartLimit
    kTooEarly,                            // before the use's minimum
    kTooLate,                             // past the use's maximum
};

// The time of three parts already read. *time is written only for kOk; *total, when given, gets
// the composed milliseconds whenever the parts make a time, in range or not (for the messages).
DemoTimeResult ComposeDemoTime (long long m, long long s, long long ms, DemoTimeUse use, int32_t* time,
                                long long* total = nullptr);

// The time a whole text writes: three parts joined by ":" (no white space anywhere), or one part
// where the use takes plain milliseconds. Each part is decimal digits, after one sign where the use
// allows signs. *time and *total as for ComposeDemoTime.
DemoTimeResult ParseDemoTime (std::string_view text, DemoTimeUse use, int32_t* time, long long* total = nullptr);
