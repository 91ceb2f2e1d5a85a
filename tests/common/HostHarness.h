#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

// Loads the built VST3 bundle through JUCE's own VST3 hosting and drives it the way a host does.
namespace gravlok::test
{

// The bundle produced by this build.
juce::File bundleFile();

// What the bundle's factory declares, one description per instrument class.
juce::OwnedArray<juce::PluginDescription> describeBundle();

// A fresh instance, prepared for the given rate and block size, stereo output.
std::unique_ptr<juce::AudioPluginInstance> loadBundle (double sampleRate = 48000.0, int blockSize = 512);

// The raw VST3 component state of an instance (what a host saves in its project).
juce::MemoryBlock saveState (juce::AudioPluginInstance&);

// The plug-in's own component state (what a DAW stores, without JUCE's host-side XML around it), and
// restoring such bytes into an instance; the restore runs the message loop briefly afterwards.
juce::MemoryBlock saveComponentState (juce::AudioPluginInstance&);
void restoreComponentState (juce::AudioPluginInstance&, const juce::MemoryBlock&);

// Runs the message loop so the plug-in's timers and asynchronous messages are delivered.
void pumpMessages (int milliseconds);

// A hosted parameter by its displayed name, or nullptr.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance&, const juce::String& name);

// Renders numSamples in blocks of blockSize; MIDI events are given at positions relative to the
// start of the whole render. Returns the rendered buffer (all output channels).
juce::AudioBuffer<float> render (juce::AudioProcessor&, int numSamples, int blockSize,
                                 const juce::MidiBuffer& midi = {}, int numChannels = 2);

// Folder for artefacts (snapshots) the tests leave for inspection.
juce::File outputFolder();

} // namespace gravlok::test
