#pragma once

#include <juce_core/juce_core.h>

namespace gravlok
{

// A preset name: a file name on Linux is at most 255 bytes.
constexpr int kMaxPresetNameLength = 256;

// Text as the plug-in's state holds it, made where the text comes in (a preset's file name, a
// string a restored state carries): at most `maxCharacters` characters, each a Unicode scalar value.
// Each byte that is not part of a valid UTF-8 sequence (file names may hold any) becomes one U+FFFD,
// which shows that something was there where a guess at another encoding could show a control
// character. The state's writer escapes every character as a reference its reader accepts, and the
// length bounds the bytes it takes, so a save holding this text always reads back the same. The
// text's length is counted in its bytes.
juce::String toStateText (const char* bytes, std::size_t size, int maxCharacters);
juce::String toStateText (const juce::String& text, int maxCharacters);

} // namespace gravlok
