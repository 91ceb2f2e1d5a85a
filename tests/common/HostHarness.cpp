/*
 * Locates the built VST3 bundle, loads it through one shared JUCE VST3 format object and drives
 * the instance as a host would. loadBundle returns an instance prepared with no inputs and two
 * outputs. saveState and the component-state pair move state bytes in and out; the pair does so by
 * unwrapping or rebuilding the IComponent element of JUCE's host-side XML. render feeds audio and
 * MIDI in fixed-size blocks, and outputFolder gives tests a place for artefacts.
 */
#include "HostHarness.h"

namespace gravlok::test
{

juce::File bundleFile()
{
    return juce::File (GRAVLOK_VST3_BUNDLE);
}

static juce::AudioPluginFormat& vst3Format()
{
    // One format object, created on first use, serves both describing and instantiating the
    // bundle.
    static juce::VST3PluginFormat format;
    return format;
}

juce::OwnedArray<juce::PluginDescription> describeBundle()
{
    juce::OwnedArray<juce::PluginDescription> found;
    vst3Format().findAllTypesForFile (found, bundleFile().getFullPathName());
    return found;
}

std::unique_ptr<juce::AudioPluginInstance> loadBundle (double sampleRate, int blockSize)
{
    auto found = describeBundle();
    // No declared class, or a failed load below, gives nullptr; the error text is dropped.
    if (found.isEmpty())
        return nullptr;

    juce::String error;
    auto instance = vst3Format().createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
    if (instance == nullptr)
        return nullptr;

    // The layout is set before prepareToPlay, so preparation sees zero inputs and two outputs.
    instance->enableAllBuses();
    instance->setPlayConfigDetails (0, 2, sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}

juce::MemoryBlock saveState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    return block;
}

juce::MemoryBlock saveComponentState (juce::AudioPluginInstance& instance)
{
    const auto outer = saveState (instance);
    juce::MemoryBlock raw;
    // Yields an empty block when the saved state is not JUCE binary XML or holds no IComponent
    // element.
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (outer.getData(), (int) outer.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            raw.fromBase64Encoding (component->getAllSubText());
    return raw;
}

void restoreComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& raw)
{
    juce::XmlElement outer ("VST3PluginState");
    outer.createNewChildElement ("IComponent")->addTextElement (raw.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (outer, block);
    instance.setStateInformation (block.getData(), (int) block.getSize());
    // Runs the message loop for 100 ms so asynchronous work started by the restore is delivered
    // before returning.
    pumpMessages (100);
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (1024) == name)
            return p;
    return nullptr;
}

juce::AudioBuffer<float> render (juce::AudioProcessor& processor, int numSamples, int blockSize,
                                 const juce::MidiBuffer& midi, int numChannels)
{
    juce::AudioBuffer<float> out (numChannels, numSamples);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    for (int start = 0; start < numSamples; start += blockSize)
    {
        // The last block may be short: 1000 samples in blocks of 512 process 512, then 488.
        const int n = juce::jmin (blockSize, numSamples - start);
        // view aliases block's memory with only n samples, so processBlock sees the short length;
        // clearing it each time keeps the previous block's output from being fed back in.
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), numChannels, n);
        view.clear();
        juce::MidiBuffer blockMidi;
        for (const auto meta : midi)
            if (meta.samplePosition >= start && meta.samplePosition < start + n)
                blockMidi.addEvent (meta.getMessage(), meta.samplePosition - start);
        processor.processBlock (view, blockMidi);
        for (int ch = 0; ch < numChannels; ++ch)
            out.copyFrom (ch, start, view, ch, 0, n);
    }
    return out;
}

juce::File outputFolder()
{
    auto env = juce::SystemStats::getEnvironmentVariable ("GRAVLOK_TEST_OUTPUT", {});
    juce::File folder = env.isNotEmpty() ? juce::File (env)
                                         : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("gravlok-test-output");
    folder.createDirectory();
    return folder;
}

} // namespace gravlok::test
