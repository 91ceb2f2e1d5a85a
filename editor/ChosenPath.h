#pragma once

#include <juce_core/juce_core.h>

namespace gravlok
{

// What a file dialog hands over is text, and the completions use the file that text names: a name
// whose bytes are not UTF-8 reaches them with each such byte read as U+FFFD, which names another
// file (one saved earlier under the name shown) or none. zenity shows a path it cannot convert to
// text as "(null)", and that name then stands in the folder the dialog started in: no file the user
// picked, so the completions refuse it.
class ChosenPath
{
public:
    static bool isUnconvertible (const juce::File& chosen);
};

} // namespace gravlok
