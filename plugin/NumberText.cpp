#include "NumberText.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace gravlok
{
namespace
{
const char* skipWhitespace (const char* p) noexcept
{
    while (*p == ' ' || (*p >= 9 && *p <= 13))
        ++p;
    return p;
}

bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

// True when p starts with the three lower-case letters of `word`, in any case.
bool startsWithWord (const char* p, const char* word) noexcept
{
    for (int i = 0; i < 3; ++i)
        if ((p[i] | 0x20) != word[i])
            return false;
    return true;
}

// Enough digits to round any double correctly; further digits only matter by being non-zero.
constexpr std::size_t kMaxSignificantDigits = 800;
// Far past every double, and small enough that adding a text's own length cannot overflow.
constexpr std::int64_t kExponentLimit = 1'000'000'000'000;
} // namespace

double doubleFromText (const juce::String& text)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    const char* p = skipWhitespace (text.toRawUTF8());

    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';

    if (startsWithWord (p, "nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (startsWithWord (p, "inf"))
        return negative ? -inf : inf;

    // The value is `digits` read as a whole number times ten to the power `power`; leading zeros
    // only move the power, and digits past the first 800 are kept as one sticky digit.
    std::string digits;
    std::int64_t power = 0;
    bool anyDigit = false, point = false, dropped = false;
    for (;; ++p)
    {
        if (isDigit (*p))
        {
            anyDigit = true;
            if (digits.empty() && *p == '0')
                power -= point ? 1 : 0;
            else if (digits.size() < kMaxSignificantDigits)
            {
                digits += *p;
                power -= point ? 1 : 0;
            }
            else
            {
                dropped = dropped || *p != '0';
                power += point ? 0 : 1;
            }
        }
        else if (*p == '.' && ! point)
            point = true;
        else
            break;
    }
    if (! anyDigit)
        return 0.0;

    if (*p == 'e' || *p == 'E')
    {
        const char* e = p + 1;
        bool negativeExponent = false;
        if (*e == '-' || *e == '+')
            negativeExponent = *e++ == '-';
        std::int64_t exponent = 0;
        for (; isDigit (*e); ++e)
            exponent = std::min (exponent * 10 + (*e - '0'), kExponentLimit);
        power += negativeExponent ? -exponent : exponent;
    }

    // Zero, however small or signed, reads as zero.
    if (digits.empty())
        return 0.0;
    if (dropped)
    {
        digits += '1';
        --power;
    }

    // The number of digits before the decimal point: well past the double range either way, the
    // answer is known.
    const auto magnitude = (std::int64_t) digits.size() + power;
    if (magnitude > 400)
        return negative ? -inf : inf;
    if (magnitude < -400)
        return 0.0;

    const auto literal = digits + "e" + std::to_string (power);
    double value = 0.0;
    const auto [end, error] = std::from_chars (literal.data(), literal.data() + literal.size(), value);
    juce::ignoreUnused (end);
    if (error == std::errc::result_out_of_range)
        value = magnitude > 0 ? inf : 0.0;
    return negative && value != 0.0 ? -value : value;
}

WholeNumber intFromText (const juce::String& text)
{
    const char* p = skipWhitespace (text.toRawUTF8());
    const bool negative = *p == '-'; // no plus sign, as the framework reads whole numbers
    p += negative ? 1 : 0;

    // Accumulated as the magnitude, which for the most negative int is one more than the largest.
    const std::int64_t limit = negative ? -(std::int64_t) std::numeric_limits<int>::min()
                                        : (std::int64_t) std::numeric_limits<int>::max();
    std::int64_t magnitude = 0;
    bool inRange = true;
    for (; isDigit (*p); ++p)
    {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > limit)
        {
            magnitude = limit;
            inRange = false;
        }
    }
    return { (int) (negative ? -magnitude : magnitude), inRange };
}

} // namespace gravlok
