#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace gravlok
{

// What a file dialog hands over is text, and file names are bytes. A name that is not UTF-8 reaches
// a completion with each byte that is not part of a valid sequence read as U+FFFD (the framework's
// browser shows it so too), and zenity hands over "(null)" in the starting folder for any path it
// cannot show as text. Such a result may stand for another file than the one picked: the
// completions refuse it rather than read or replace that file.
class ChosenPath
{
public:
    // zenity prints "(null)" for a path it cannot show as text, and the framework then hands over
    // that name in the folder the dialog started in.
    static bool isUnconvertible (const juce::File& chosen);

    // True when an existing part of the path (a folder on the way, or the file itself) has a name
    // with U+FFFD while its folder also holds an entry of other bytes that reads as the same text:
    // the dialog showed the two alike, so which one was picked is unknown. Parts past the existing
    // ones are created, never replaced, so they cannot name another file.
    static bool mayNameAnotherEntry (const std::string& pathBytes);

    // Either of the two, for a result that is read as it stands (a preset to load, a sample).
    static bool isAmbiguous (const juce::File& chosen);
};

} // namespace gravlok
