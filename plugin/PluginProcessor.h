#pragma once

#include "Engine.h"
#include "MidiLearnManager.h"
#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

class ZNGravlokAudioProcessor : public juce::AudioProcessor
{
public:
    ZNGravlokAudioProcessor();
    ~ZNGravlokAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 3.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    // The factory bank. Message thread.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    // The parameter tree, the MIDI mappings and the program index as wrapped XML.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout&) const override;

    // The parameter snapshot for the engine, with the modulation wheel applied. Audio thread.
    gravlok::Engine::Params readParams() const;

    juce::AudioProcessorValueTreeState apvts;
    MidiLearnManager midiLearn;
    // Written once per block by the audio thread, read by the editor's meter.
    std::atomic<float> outputLevel { 0.0f };

private:
    void handleMidiEvent (const juce::uint8* data, int numBytes);

    // Engine, held notes and wheel belong to the audio thread (and to prepare/release).
    void holdNote (int note) noexcept;
    void releaseHeldNote (int note) noexcept;

    gravlok::Engine engine;
    // Held note numbers in the order pressed; the last one sounds. A number is held at most once, so
    // one slot per possible data byte is enough and nothing on the note path allocates.
    std::array<juce::uint8, 256> heldNotes {};
    int numHeldNotes = 0;
    float modWheel = 0.0f; // controller 1 / 127
    // Factory program index. Set on the message thread; read by a save, which hosts may run elsewhere.
    std::atomic<int> currentProgram { 0 };
    // Raw plain values of the 132 parameters, found once by identifier: the twelve voice and output
    // values ("tune" .. "release", "tone", "click", "level"), then (on, a, b) for each slot.
    std::array<std::atomic<float>*, gravlok::kNumParameters> rawParams {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZNGravlokAudioProcessor)
};
