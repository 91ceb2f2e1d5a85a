#include "PluginProcessor.h"
#include "FactoryPresets.h"
#include "PluginEditor.h"
#include "NumberText.h"
#include "Parameters.h"
#include "StateBlob.h"
#include "StateText.h"

#include <cmath>
#include <set>

ZNGravlokAudioProcessor::ZNGravlokAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", gravlok::createParameterLayout()),
      midiLearn (apvts)
{
    // Hosts read the latency before the first activation; it does not depend on the rate.
    setLatencySamples (gravlok::Engine::latencySamples());

    static const char* const kVoiceIds[] = { "tune", "fine", "glide", "pitch_amt", "pitch_time", "attack",
                                             "decay", "sustain", "release", "tone", "click", "level" };
    size_t index = 0;
    for (auto* id : kVoiceIds)
        rawParams[index++] = apvts.getRawParameterValue (id);
    for (int i = 0; i < gravlok::kNumModules; ++i)
        for (auto* suffix : { "_on", "_a", "_b" })
            rawParams[index++] = apvts.getRawParameterValue (gravlok::moduleParamId (i, suffix));
    jassert (index == rawParams.size());
}

ZNGravlokAudioProcessor::~ZNGravlokAudioProcessor() = default;

const juce::String ZNGravlokAudioProcessor::getName() const
{
    return "Gravlok 808 Kick Bass Synth";
}

void ZNGravlokAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    engine.prepare (sampleRate, samplesPerBlock);
    engine.setParams (readParams());
    numHeldNotes = 0;
    setLatencySamples (engine.oversampler != nullptr ? (int) engine.oversampler->getLatencyInSamples() : 0);
}

void ZNGravlokAudioProcessor::releaseResources()
{
    engine.reset();
    numHeldNotes = 0;
}

gravlok::Engine::Params ZNGravlokAudioProcessor::readParams() const
{
    auto value = [this] (size_t i) { return rawParams[i]->load (std::memory_order_relaxed); };

    gravlok::Engine::Params p;
    p.tune = value (0);
    p.fine = value (1);
    p.glide = value (2);
    p.pitch_amt = value (3);
    p.pitch_time = value (4);
    p.attack = value (5);
    p.decay = value (6);
    p.sustain = value (7) * 0.01f;
    p.release = value (8);
    p.tone = value (9);
    p.click = value (10) * 0.01f;
    p.level = value (11);

    const auto& specs = gravlok::moduleSpecs();
    for (size_t i = 0; i < (size_t) gravlok::kNumModules; ++i)
    {
        const size_t base = 12 + 3 * i;
        auto& m = p.mod[i];
        m.on = value (base) > 0.5f;
        m.a = value (base + 1) * 0.01f;
        m.b = value (base + 2) * 0.01f;

        // The wheel pushes the drive family ("Tube" to "Hard Clip") harder.
        const int kind = specs[i].kind;
        if (kind >= 9 && kind <= 19)
            m.a = juce::jlimit (0.0f, 1.0f, value (base + 1) * 0.01f + 0.35f * modWheel);
    }
    return p;
}

void ZNGravlokAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    midiLearn.handleIncomingMidi (midi);

    juce::ScopedNoDenormals noDenormals;
    buffer.clear();

    const int n = buffer.getNumSamples();
    engine.setParams (readParams());

    // Without an output channel the voice still runs, so its timing stays that of the MIDI.
    float discard = 0.0f;
    float* out = buffer.getNumChannels() > 0 ? buffer.getWritePointer (0) : nullptr;
    auto renderUpTo = [&] (int& position, int end)
    {
        if (out != nullptr && position < end)
        {
            engine.renderBlock (out + position, end - position);
            position = end;
        }
        for (; position < end; ++position)
            discard = engine.renderSample();
    };

    int position = 0;
    for (const auto event : midi)
    {
        renderUpTo (position, juce::jlimit (0, n, event.samplePosition));
        handleMidiEvent (event.data, event.numBytes);
    }
    renderUpTo (position, n);

    float peak = 0.0f;
    if (out != nullptr)
    {
        engine.processChain (out, n);
        engine.postProcessBlock (out, n);
        for (int i = 0; i < n; ++i)
            peak = juce::jmax (peak, std::abs (out[i]));
    }

    // Falls by at most 40 % per block and holds the block's peak.
    const float previous = outputLevel.load (std::memory_order_relaxed);
    outputLevel.store (juce::jlimit (0.0f, 1.0f, juce::jmax (peak, 0.6f * previous)), std::memory_order_relaxed);

    const int channels = juce::jmin (buffer.getNumChannels(), getTotalNumOutputChannels());
    if (n > 0)
        for (int ch = 1; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, buffer, 0, 0, n);
}

void ZNGravlokAudioProcessor::releaseHeldNote (int note) noexcept
{
    int kept = 0;
    for (int i = 0; i < numHeldNotes; ++i)
        if (heldNotes[(size_t) i] != note)
            heldNotes[(size_t) kept++] = heldNotes[(size_t) i];
    numHeldNotes = kept;
}

void ZNGravlokAudioProcessor::holdNote (int note) noexcept
{
    releaseHeldNote (note);
    heldNotes[(size_t) numHeldNotes++] = (juce::uint8) note; // at most 256 distinct numbers: always fits
}

// The raw bytes are read in place (copying a message out of the buffer can allocate). A message too
// short for its status is ignored, whatever its kind.
void ZNGravlokAudioProcessor::handleMidiEvent (const juce::uint8* data, int numBytes)
{
    if (numBytes < 3)
        return;

    const int status = data[0] & 0xF0;
    const int data1 = data[1];
    const int data2 = data[2];

    if (status == 0x90 && data2 > 0)
    {
        const bool heldBefore = numHeldNotes > 0;
        holdNote (data1);
        engine.noteOn (data1, data2, heldBefore);
    }
    else if (status == 0x80 || status == 0x90)
    {
        releaseHeldNote (data1);
        if (numHeldNotes == 0)
            engine.releaseNote();
        else
            engine.returnToNote (heldNotes[(size_t) numHeldNotes - 1]);
    }
    else if (status == 0xB0)
    {
        if (data1 == 1)
            modWheel = (float) data2 / 127.0f;
        else if (data1 == 120 || data1 == 123)
        {
            numHeldNotes = 0;
            engine.releaseNote();
        }
    }
    else if (status == 0xE0)
    {
        engine.setPitchWheel (data1 | (data2 << 7));
    }
}

//==============================================================================
int ZNGravlokAudioProcessor::getNumPrograms()
{
    return (int) gravlok::factoryPresets().size();
}

int ZNGravlokAudioProcessor::getCurrentProgram()
{
    return currentProgram.load();
}

void ZNGravlokAudioProcessor::setCurrentProgram (int index)
{
    // Unsigned, so negative indices are out of range too.
    if ((unsigned int) index >= (unsigned int) getNumPrograms())
        return;

    currentProgram = index;

    const auto& bank = gravlok::factoryPresets();
    if ((size_t) index >= bank.size())
        return;

    // A program lists only what it changes, so everything else goes back to its default first.
    // No gesture: the host just sees each value change.
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());

    for (const auto& [id, value] : bank[(size_t) index].params)
        if (auto* parameter = apvts.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

const juce::String ZNGravlokAudioProcessor::getProgramName (int index)
{
    const auto& bank = gravlok::factoryPresets();
    if ((unsigned int) index >= (unsigned int) getNumPrograms() || (size_t) index >= bank.size())
        return {};

    return bank[(size_t) index].name;
}

void ZNGravlokAudioProcessor::changeProgramName (int, const juce::String&)
{
    // Factory program names are fixed.
}

//==============================================================================
namespace
{
const juce::Identifier kMidiMappingsType ("MIDI_MAPPINGS");
const juce::Identifier kPresetIndexProperty ("presetIndex");
const juce::Identifier kPresetNameProperty ("presetName");
} // namespace

void ZNGravlokAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Hosts may save from a thread other than the message thread, so a save only reads: the mappings
    // and the program index go into a copy of the tree, never into the live one.
    juce::ValueTree state;
    {
        const juce::ScopedLock lock (midiLearn.treeLock);
        state = apvts.copyState();
        midiLearn.saveToState (state);
    }
    state.setProperty (kPresetIndexProperty, currentProgram.load(), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void ZNGravlokAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = gravlok::parseStateBlob (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    // The tree is built afresh from what the plug-in knows, in the form it writes it, so that the next
    // save describes what was restored and reads back the same: the program index and the preset name
    // of the root, the first "PARAM" child of each parameter and the first mapping list. Whatever
    // else the state carries is not kept.
    juce::ValueTree tree (apvts.state.getType());
    for (int i = 0; i < xml->getNumAttributes(); ++i)
    {
        const auto name = xml->getAttributeName (i);
        const auto value = xml->getAttributeValue (i);
        if (name == kPresetIndexProperty.toString())
            tree.setProperty (kPresetIndexProperty, gravlok::intFromText (value).value, nullptr);
        else if (name == kPresetNameProperty.toString())
            tree.setProperty (kPresetNameProperty, gravlok::toStateText (value, gravlok::kMaxPresetNameLength), nullptr);
    }

    // Each value is the number the parameter plays. A value that reads as NaN would pass the range's
    // clamping untouched and reach the host and the engine; such a parameter keeps its current value,
    // as if its child were missing. Without a value the parameter takes its default, as the framework
    // would set it. Text without a number reads as 0 and, like any number, is clamped to the range;
    // a number too large for the reader is infinite and so lands on the range's end.
    std::set<juce::String> named, keptIds;
    for (auto* child : xml->getChildIterator())
    {
        if (child->getTagName() != "PARAM")
            continue;
        auto* parameter = apvts.getParameter (child->getStringAttribute ("id"));
        if (parameter == nullptr || ! named.insert (parameter->paramID).second)
            continue;

        const auto& range = parameter->getNormalisableRange();
        const double number = gravlok::doubleFromText (child->getStringAttribute ("value"));
        float value;
        if (! child->hasAttribute ("value"))
            value = parameter->convertFrom0to1 (parameter->getDefaultValue());
        else if (std::isnan (number))
        {
            value = parameter->convertFrom0to1 (parameter->getValue());
            keptIds.insert (parameter->paramID);
        }
        else
            value = (float) juce::jlimit ((double) range.start, (double) range.end, number);
        tree.appendChild (juce::ValueTree ("PARAM", { { "id", parameter->paramID }, { "value", value } }), nullptr);
    }

    // The framework resets a parameter that has no child of its own to its default; give each such
    // parameter a child holding its current value, so missing parts leave those values as they were.
    // Added in identifier order, as the framework would add them.
    juce::StringArray unnamed;
    std::vector<juce::RangedAudioParameter*> restored;
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            if (named.count (ranged->paramID) == 0)
                unnamed.add (ranged->paramID);
            else if (keptIds.count (ranged->paramID) == 0)
                restored.push_back (ranged);
        }
    unnamed.sort (false);
    for (const auto& id : unnamed)
        tree.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", apvts.getRawParameterValue (id)->load() } }),
                          nullptr);

    std::vector<MidiLearnManager::Mapping> mappings;
    for (auto* child : xml->getChildIterator())
        if (child->getTagName() == kMidiMappingsType.toString())
        {
            mappings = MidiLearnManager::mappingsFrom (*child);
            break;
        }

    {
        const juce::ScopedLock lock (midiLearn.treeLock);
        midiLearn.mappings = std::move (mappings);
        midiLearn.saveToState (tree);
        // Reconnects every parameter to its child, which sets it to the child's value.
        apvts.replaceState (tree);
    }
    midiLearn.rebuildAtomicTable();

    // The framework leaves a parameter alone when its value already matches the saved one after
    // snapping, so a raw value a host set between steps (a switch at 0.337) would survive the restore
    // and the host would read it back. Every restored parameter is set to the saved value's
    // normalised form, notifying the host even when nothing audible changes.
    for (auto* parameter : restored)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (apvts.getRawParameterValue (parameter->paramID)->load()));

    // The program is not applied: the parameters above already hold the saved values.
    const int index = tree.getProperty (kPresetIndexProperty, 0);
    if ((unsigned int) index < (unsigned int) getNumPrograms())
        currentProgram = index;
}

juce::AudioProcessorEditor* ZNGravlokAudioProcessor::createEditor()
{
    return new ZNGravlokAudioProcessorEditor (*this);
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
