#pragma once

#include <juce_core/juce_core.h>

namespace gravlok
{

// Numbers from outside text: a saved state, a preset file, a mapping. They take the forms the
// framework's readers take (leading whitespace, a sign, the number, anything after it ignored; text
// holding no number reads as 0), but a number past every range cannot overflow the reader: it reads
// as the end of the range it means.

// A decimal number, with an optional sign, fraction and exponent, or "nan" / "inf" in any case. Too
// large for a double reads as infinity of its sign, too small as zero; otherwise the nearest double.
double doubleFromText (const juce::String& text);

// A whole number: an optional minus sign and the digits up to the first other character.
struct WholeNumber
{
    int value;    // past the int range: the end it passed
    bool inRange; // false when the digits lie past the int range
};
WholeNumber intFromText (const juce::String& text);

} // namespace gravlok
