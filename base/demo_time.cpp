// The one reader of demo times: the form of each part, the composition and the use's limits.
#include "base/demo_time.h"

#include <charconv>

namespace {

// One part: a sign where the use allows it, then at least one decimal digit and nothing else.
bool ReadPart (std::string_view text, bool sign, long long* value)
{
    bool negative = false;
    if (sign && !text.empty () && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix (1);
    }
    // The digit test also keeps a second sign out, which from_chars would take.
    if (text.empty () || text[0] < '0' || text[0] > '9')
        return false;
    long long magnitude = 0;
    const auto result = std::from_chars (text.data (), text.data () + text.size (), magnitude);
    if (result.ec != std::errc () || result.ptr != text.data () + text.size ())
        return false;  // too many digits for any part counts as not a time, as a part past the limit does
    *value = negative ? -magnitude : magnitude;
    return true;
}

DemoTimeResult CheckLimits (long long value, DemoTimeUse use, int32_t* time, long long* total)
{
    if (total != nullptr)
        *total = value;
    const DemoTimeRule& rule = kDemoTimeRules[use];
    if (value < rule.minimum)
        return DemoTimeResult::kTooEarly;
    if (value > rule.maximum)
        return DemoTimeResult::kTooLate;
    *time = int32_t (value);
    return DemoTimeResult::kOk;
}

bool PartFits (long long part, DemoTimeUse use)
{
    if (part < 0 && !kDemoTimeRules[use].sign)
        return false;
    return part > -kDemoTimePartLimit && part < kDemoTimePartLimit;
}

}  // namespace

DemoTimeResult ComposeDemoTime (long long m, long long s, long long ms, DemoTimeUse use, int32_t* time,
                                long long* total)
{
    if (!PartFits (m, use) || !PartFits (s, use) || !PartFits (ms, use))
        return DemoTimeResult::kNotATime;
    return CheckLimits (ms + 1000 * s + 60000 * m, use, time, total);
}

DemoTimeResult ParseDemoTime (std::string_view text, DemoTimeUse use, int32_t* time, long long* total)
{
    const DemoTimeRule& rule = kDemoTimeRules[use];
    const size_t first = text.find (':');
    if (first == std::string_view::npos) {
        long long ms = 0;
        if (!rule.plainMs || !ReadPart (text, rule.sign, &ms) || !PartFits (ms, use))
            return DemoTimeResult::kNotATime;
        return CheckLimits (ms, use, time, total);
    }
    const size_t second = text.find (':', first + 1);
    if (second == std::string_view::npos)
        return DemoTimeResult::kNotATime;
    long long m = 0, s = 0, ms = 0;
    // A third colon leaves "ms:more" as the last part, which is no number.
    if (!ReadPart (text.substr (0, first), rule.sign, &m) ||
        !ReadPart (text.substr (first + 1, second - first - 1), rule.sign, &s) ||
        !ReadPart (text.substr (second + 1), rule.sign, &ms))
        return DemoTimeResult::kNotATime;
    return ComposeDemoTime (m, s, ms, use, time, total);
}
