#pragma once

#include <juce_core/juce_core.h>

namespace gravlok
{

// A preset name: a file name on Linux is at most 255 bytes.
constexpr int kMaxPresetNameLength = 256;

// Text as the plug-in's state holds it, made where the text comes in (a preset's file name, a
// string a restored state carries): at most `maxCharacters` characters, each a Unicode scalar value.
// Bytes that are not UTF-8 (file names may hold any) and unpaired surrogates become U+FFFD. The
// state's writer escapes every such character as a reference its reader accepts, and the length
// bounds the bytes it takes, so a save holding this text always reads back the same.
juce::String toStateText (const juce::String& text, int maxCharacters);

// A whole number from a state's text as the framework reads one (leading whitespace, a sign, the
// digits, wrapping round past 32 bits), without its overflow on "-2147483648".
int intFromStateText (const juce::String& text);

} // namespace gravlok
