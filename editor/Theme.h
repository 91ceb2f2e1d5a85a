#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's palette. The background art is generated from the same values, so drawn widgets and
// the pictures beneath them always match.
namespace gravlok::theme
{

inline const juce::Colour background { 0xFF14171C };
inline const juce::Colour panel      { 0xFF1D222A };
inline const juce::Colour panelLight { 0xFF262C36 };
inline const juce::Colour grid       { 0xFF2B323D };
inline const juce::Colour text       { 0xFFE6EAF0 };
inline const juce::Colour textDim    { 0xFF8A93A0 };
inline const juce::Colour accent     { 0xFF3DD6C4 };
inline const juce::Colour accentB    { 0xFFE85D9E };
inline const juce::Colour accentWarm { 0xFFF5A742 };

} // namespace gravlok::theme
