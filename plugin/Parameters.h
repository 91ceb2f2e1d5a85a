#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace gravlok
{

constexpr int kNumParameters = 132;

// The 132 host parameters in host order: voice, 40 slots x (on, a, b), then tone, click, level.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Identifiers of one slot's parameters ("mod" + slot + suffix).
juce::String moduleParamId (int slot, const char* suffix);

// Every parameter identifier, in host order.
const juce::StringArray& parameterIds();

} // namespace gravlok
