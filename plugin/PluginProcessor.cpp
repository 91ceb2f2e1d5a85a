#include "PluginProcessor.h"
#include "Parameters.h"

ZNGravlokAudioProcessor::ZNGravlokAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", gravlok::createParameterLayout())
{
}

ZNGravlokAudioProcessor::~ZNGravlokAudioProcessor() = default;

const juce::String ZNGravlokAudioProcessor::getName() const
{
    return "Gravlok 808 Kick Bass Synth";
}

void ZNGravlokAudioProcessor::prepareToPlay (double, int) {}

void ZNGravlokAudioProcessor::releaseResources() {}

void ZNGravlokAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
}

juce::AudioProcessorEditor* ZNGravlokAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool ZNGravlokAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

// The framework's plug-in client creates the processor through this.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZNGravlokAudioProcessor();
}
