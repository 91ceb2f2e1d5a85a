/*
 * Reports whether a chosen file's name is exactly "(null)", which completions refuse.
 */
#include "ChosenPath.h"

namespace gravlok
{

bool ChosenPath::isUnconvertible (const juce::File& chosen)
{
    return chosen.getFileName() == "(null)";
}

} // namespace gravlok
