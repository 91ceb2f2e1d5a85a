#include "HostHarness.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "StateBlob.h"
#include "StateText.h"
#include "UntrustedXml.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>

namespace
{
using MappingTuple = std::tuple<int, int, juce::String>;

// Everything a state restore may change, to tell "restored" from "untouched".
struct Snapshot
{
    std::vector<float> values; // normalised, host order
    std::vector<MappingTuple> mappings;
    int program = 0;

    bool operator== (const Snapshot& o) const
    {
        return values == o.values && mappings == o.mappings && program == o.program;
    }
};

Snapshot snapshot (ZNGravlokAudioProcessor& p)
{
    Snapshot s;
    for (auto* param : p.getParameters())
        s.values.push_back (param->getValue());
    for (const auto& m : p.midiLearn.mappings)
        s.mappings.emplace_back (m.cc, m.ch, m.param);
    s.program = p.getCurrentProgram();
    return s;
}

void setPlain (ZNGravlokAudioProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

float plainValue (ZNGravlokAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

void setMappings (ZNGravlokAudioProcessor& p, std::vector<MidiLearnManager::Mapping> list)
{
    p.midiLearn.mappings = std::move (list);
    p.midiLearn.rebuildAtomicTable();
}

juce::MemoryBlock save (ZNGravlokAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (ZNGravlokAudioProcessor& p, const juce::MemoryBlock& block, size_t size)
{
    p.setStateInformation (block.getData(), (int) size);
}

void restore (ZNGravlokAudioProcessor& p, const juce::MemoryBlock& block)
{
    restore (p, block, block.getSize());
}

// The wrapper around some text bytes: magic, length (the text's, unless given), text, zero.
juce::MemoryBlock wrapBytes (const void* text, size_t n, std::optional<juce::uint32> length = {},
                             juce::uint32 magic = 0x21324356)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt ((int) length.value_or ((juce::uint32) n));
    out.write (text, n);
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock wrap (const juce::String& text, std::optional<juce::uint32> length = {},
                        juce::uint32 magic = 0x21324356)
{
    return wrapBytes (text.toRawUTF8(), text.getNumBytesAsUTF8(), length, magic);
}

juce::String textOf (const juce::MemoryBlock& blob)
{
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
}

std::unique_ptr<juce::XmlElement> xmlOf (ZNGravlokAudioProcessor& p)
{
    return juce::parseXML (textOf (save (p)));
}

juce::String textOf (const juce::XmlElement& xml)
{
    return xml.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// Two processors in clearly different states: `source` (what a blob restores) and `target` (what
// an ignored blob must leave untouched).
class StateRestore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        source.setCurrentProgram (12);
        setPlain (source, "level", -3.3f);
        setPlain (source, "mod5_on", 1.0f);
        setPlain (source, "mod5_a", 12.3f);
        setMappings (source, { { 7, 1, "level" }, { 10, 2, "tone" } });
        sourceBlob = save (source);
        restoredState = snapshot (source);

        target.setCurrentProgram (40);
        setPlain (target, "glide", 300.0f);
        setPlain (target, "level", 2.0f);
        setMappings (target, { { 1, 16, "decay" } });
        targetState = snapshot (target);
        targetBlob = save (target);
    }

    void expectUntouched (const std::string& what)
    {
        EXPECT_TRUE (snapshot (target) == targetState) << what;
    }

    void restoreText (const juce::String& text) { restore (target, wrap (text)); }

    ZNGravlokAudioProcessor source, target;
    juce::MemoryBlock sourceBlob, targetBlob;
    Snapshot restoredState, targetState;
};
} // namespace

//==============================================================================
TEST (StateSave, BlobLayout)
{
    ZNGravlokAudioProcessor p;
    p.setCurrentProgram (3);
    const auto blob = save (p);
    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());
    ASSERT_GT (blob.getSize(), 9u);

    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = textOf (blob);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS ")) << text.substring (0, 80);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_EQ (text.length(), (int) blob.getSize() - 9); // no zero byte inside the text

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("presetIndex", -99), 3);
    EXPECT_FALSE (xml->hasAttribute ("presetName"));
    EXPECT_EQ (xml->getNumChildElements(), 133); // 132 "PARAM" children and the mapping list
    EXPECT_EQ (xml->getChildByName ("PARAM")->getStringAttribute ("id").isNotEmpty(), true);
    // No mappings still writes the (empty) list.
    EXPECT_EQ (textOf (*xml->getChildByName ("MIDI_MAPPINGS")), "<MIDI_MAPPINGS/>");
}

TEST (StateSave, RepeatedSavesAreIdenticalWithOneMappingListLast)
{
    ZNGravlokAudioProcessor p;
    setPlain (p, "mod8_a", 36.3f);
    setMappings (p, { { 7, 1, "level" } });

    const auto first = save (p);
    const auto second = save (p);
    EXPECT_EQ (first, second);

    auto xml = xmlOf (p);
    ASSERT_NE (xml, nullptr);
    int lists = 0;
    for (auto* child : xml->getChildIterator())
        lists += child->hasTagName ("MIDI_MAPPINGS") ? 1 : 0;
    EXPECT_EQ (lists, 1);
    EXPECT_TRUE (xml->getChildElement (xml->getNumChildElements() - 1)->hasTagName ("MIDI_MAPPINGS"));
    EXPECT_EQ (textOf (*xml->getChildByName ("MIDI_MAPPINGS")),
               "<MIDI_MAPPINGS><MAP cc=\"7\" ch=\"1\" param=\"level\"/></MIDI_MAPPINGS>");

    // Values are the float widened to double: 36.3 is not exactly representable.
    auto* knob = xml->getChildByAttribute ("id", "mod8_a");
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (knob->getStringAttribute ("value"), "36.29999923706055");
    EXPECT_EQ (xml->getChildByAttribute ("id", "pitch_amt")->getStringAttribute ("value"), "24.0");
}

// The most a state can hold of what the plug-in keeps: a preset name of the widest characters, cut to
// its bound, and as many mappings as there are channels and controllers, each with the longest
// numbers and an identifier of the widest characters, cut to its bound. The save is at most half of
// each of the reader's limits and reads back whole.
TEST (StateSave, LargestStateReadsBackWellWithinTheLimits)
{
    const auto widest = juce::String::charToString (0x10FFFF);
    const auto map = "<MAP cc=\"-2147483648\" ch=\"-2147483647\" param=\"" + juce::String::repeatedString (widest, 20) + "\"/>";
    const auto text = "<PARAMETERS presetIndex=\"249\" presetName=\"" + juce::String::repeatedString (widest, 300)
                      + "\"><MIDI_MAPPINGS>" + juce::String::repeatedString (map, MidiLearnManager::kMaxMappings + 5)
                      + "</MIDI_MAPPINGS></PARAMETERS>";

    ZNGravlokAudioProcessor p;
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (1.0f / 3.0f); // values whose text is long
    restore (p, wrap (text));
    ASSERT_EQ (p.getCurrentProgram(), 249);
    ASSERT_EQ (p.midiLearn.mappings.size(), (size_t) MidiLearnManager::kMaxMappings);
    EXPECT_EQ (p.midiLearn.mappings.back().param.length(), MidiLearnManager::kMaxParamIdLength);
    EXPECT_EQ (p.midiLearn.mappings.back().cc, std::numeric_limits<int>::min());
    EXPECT_EQ (p.apvts.state["presetName"].toString().length(), gravlok::kMaxPresetNameLength);

    const auto blob = save (p);
    ZNGravlokAudioProcessor fresh;
    restore (fresh, blob);
    EXPECT_EQ (save (fresh), blob);

    const gravlok::XmlLimits limits;
    EXPECT_LE (blob.getSize() - 9, limits.maxBytes / 2);
    const auto xml = juce::parseXML (textOf (blob));
    ASSERT_NE (xml, nullptr);
    int elements = 1, attributes = xml->getNumAttributes();
    for (auto* child : xml->getChildIterator())
    {
        elements += 1 + child->getNumChildElements();
        attributes += child->getNumAttributes();
        for (auto* grandchild : child->getChildIterator())
            attributes += grandchild->getNumAttributes();
    }
    EXPECT_LE (elements, limits.maxElements / 2);
    EXPECT_LE (attributes, limits.maxAttributes / 2);

    // A learned mapping's identifier is never cut.
    for (const auto& id : gravlok::parameterIds())
        EXPECT_LE (id.length(), MidiLearnManager::kMaxParamIdLength) << id;
}

TEST_F (StateRestore, RoundTripRestoresParametersMappingsAndProgram)
{
    restore (target, sourceBlob);
    EXPECT_TRUE (snapshot (target) == restoredState);
    EXPECT_EQ (target.getCurrentProgram(), 12);
    // The controller table routes the restored mappings, and only those.
    EXPECT_EQ (target.midiLearn.atomicTable[0][7].load(), target.apvts.getParameter ("level"));
    EXPECT_EQ (target.midiLearn.atomicTable[1][10].load(), target.apvts.getParameter ("tone"));
    EXPECT_EQ (target.midiLearn.atomicTable[15][1].load(), nullptr);
    // Restoring does not apply the program: the edits on top of it come back.
    EXPECT_NEAR (plainValue (target, "level"), -3.3f, 1.0e-5f);

    // Saving what was restored gives the same bytes again.
    EXPECT_EQ (save (target), sourceBlob);
}

TEST_F (StateRestore, TruncatedBlobsOfEveryLength)
{
    for (size_t length = 0; length < sourceBlob.getSize(); ++length)
    {
        restore (target, sourceBlob, length);
        const auto now = snapshot (target);
        // Only a blob that still holds the whole text (it may lack the final zero) restores.
        if (length >= sourceBlob.getSize() - 1)
        {
            EXPECT_TRUE (now == restoredState) << "length " << length;
            restore (target, targetBlob);
        }
        else if (! (now == targetState))
        {
            ADD_FAILURE() << "a blob cut to " << length << " of " << sourceBlob.getSize() << " bytes changed the state";
            restore (target, targetBlob);
        }
    }
}

TEST_F (StateRestore, DamagedWrappersChangeNothing)
{
    const auto text = textOf (sourceBlob);
    const auto textBytes = (juce::uint32) text.getNumBytesAsUTF8();
    struct Case { const char* what; juce::MemoryBlock blob; };
    const Case cases[] = {
        { "empty text", wrap ({}) },
        { "magic in the wrong order", wrap (text, {}, 0x56433221) },
        { "magic off by one bit", wrap (text, {}, 0x21324357) },
        { "length 0", wrap (text, 0u) },
        { "length -1", wrap (text, 0xFFFFFFFFu) },
        { "length INT_MIN", wrap (text, 0x80000000u) },
        { "length cuts the text short", wrap (text, textBytes / 2) },
    };
    for (const auto& c : cases)
    {
        restore (target, c.blob);
        expectUntouched (c.what);
    }
    // A zero byte ends the text early, even though the length field covers all of it.
    juce::MemoryBlock withZero (text.toRawUTF8(), text.getNumBytesAsUTF8());
    static_cast<char*> (withZero.getData())[withZero.getSize() / 2] = 0;
    restore (target, wrapBytes (withZero.getData(), withZero.getSize()));
    expectUntouched ("zero byte inside the text");

    target.setStateInformation (nullptr, 0);
    target.setStateInformation (sourceBlob.getData(), -5);
    expectUntouched ("null and negative sizes");

    // A length beyond the blob is bounded by the blob: the whole text is there, so it restores.
    restore (target, wrap (text, 0x7FFFFFFFu));
    EXPECT_TRUE (snapshot (target) == restoredState);
}

TEST_F (StateRestore, TextThatIsNotAParameterTreeChangesNothing)
{
    auto tree = textOf (sourceBlob).fromFirstOccurrenceOf ("?> ", false, false);
    const juce::String cases[] = {
        "not xml at all",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        tree.replace ("PARAMETERS", "PARAMS"), // the user-preset alias is not a state
        tree.replace ("PARAMETERS", "PARAMETERSX"),
        tree.dropLastCharacters (1),           // unterminated
        "<PARAMETERS presetIndex=\"3\"", // unterminated start tag
        "\xef\xbf\xbd\xef\xbf\xbd<<<>>>&&&;",
    };
    for (const auto& text : cases)
    {
        restoreText (text);
        expectUntouched (text.substring (0, 60).toStdString());
    }
}

TEST_F (StateRestore, RootTagIsComparedWithoutCase)
{
    restoreText (textOf (sourceBlob).replace ("PARAMETERS", "parameters"));
    EXPECT_TRUE (snapshot (target) == restoredState);
}

TEST_F (StateRestore, MissingPartsOfAWellFormedTree)
{
    auto xml = juce::parseXML (textOf (sourceBlob));
    ASSERT_NE (xml, nullptr);

    // Without the "level" child, "level" keeps the value it had; the rest is restored.
    auto noLevel = std::make_unique<juce::XmlElement> (*xml);
    noLevel->removeChildElement (noLevel->getChildByAttribute ("id", "level"), true);
    restoreText (textOf (*noLevel));
    EXPECT_NEAR (plainValue (target, "level"), 2.0f, 1.0e-5f);
    EXPECT_NEAR (plainValue (target, "mod5_a"), 12.3f, 1.0e-5f);
    EXPECT_EQ (target.getCurrentProgram(), 12);
    restore (target, targetBlob);

    // A "PARAM" child without "value" means the default.
    auto noValue = std::make_unique<juce::XmlElement> (*xml);
    noValue->getChildByAttribute ("id", "level")->removeAttribute ("value");
    restoreText (textOf (*noValue));
    EXPECT_EQ (plainValue (target, "level"), 0.0f);
    restore (target, targetBlob);

    // No mapping list means no mappings; no program index means program 0 (not applied).
    auto bare = std::make_unique<juce::XmlElement> (*xml);
    bare->removeChildElement (bare->getChildByName ("MIDI_MAPPINGS"), true);
    bare->removeAttribute ("presetIndex");
    restoreText (textOf (*bare));
    EXPECT_TRUE (target.midiLearn.mappings.empty());
    EXPECT_EQ (target.midiLearn.atomicTable[15][1].load(), nullptr);
    EXPECT_EQ (target.getCurrentProgram(), 0);
    EXPECT_NEAR (plainValue (target, "mod5_a"), 12.3f, 1.0e-5f);
    restore (target, targetBlob);

    // An empty root restores nothing but the (absent) lists: parameters keep their values.
    restoreText ("<PARAMETERS/>");
    EXPECT_EQ (snapshot (target).values, targetState.values);
    EXPECT_TRUE (target.midiLearn.mappings.empty());
    EXPECT_EQ (target.getCurrentProgram(), 0);
}

TEST_F (StateRestore, ProgramIndexOutOfRangeKeepsTheCurrentOne)
{
    auto xml = juce::parseXML (textOf (sourceBlob));
    ASSERT_NE (xml, nullptr);
    for (const char* index : { "-1", "250", "2147483647", "-2147483647", "-2147483648", " -9999999999" })
    {
        xml->setAttribute ("presetIndex", index);
        restoreText (textOf (*xml));
        EXPECT_EQ (target.getCurrentProgram(), 40) << index;
        EXPECT_NEAR (plainValue (target, "level"), -3.3f, 1.0e-5f) << index; // the rest still restores
        restore (target, targetBlob);
    }
    xml->setAttribute ("presetIndex", "249");
    restoreText (textOf (*xml));
    EXPECT_EQ (target.getCurrentProgram(), 249);
}

TEST_F (StateRestore, MappingsWithMissingOrOutOfRangeFieldsAreKeptButRouteNothing)
{
    const juce::String maps =
        "<MAP cc=\"20\" param=\"tune\"/>"              // no channel
        "<MAP ch=\"3\" param=\"fine\"/>"               // no controller
        "<MAP cc=\"21\" ch=\"2\"/>"                    // no parameter
        "<MAP cc=\"128\" ch=\"1\" param=\"decay\"/>"   // controller out of range
        "<MAP cc=\"-5\" ch=\"1\" param=\"decay\"/>"
        "<MAP cc=\"22\" ch=\"0\" param=\"decay\"/>"    // channel out of range
        "<MAP cc=\"23\" ch=\"17\" param=\"decay\"/>"
        "<MAP cc=\"24\" ch=\"4\" param=\"nope\"/>"     // names no parameter
        "<OTHER cc=\"25\" ch=\"5\" param=\"attack\"/>" // any child type counts
        "<MAP cc=\"26\" ch=\"16\" param=\"mod3_on\"/>";
    restoreText ("<PARAMETERS presetIndex=\"2\"><MIDI_MAPPINGS>" + maps + "</MIDI_MAPPINGS></PARAMETERS>");

    const std::vector<MappingTuple> expected {
        { 20, -1, "tune" }, { -1, 3, "fine" }, { 21, 2, "" }, { 128, 1, "decay" }, { -5, 1, "decay" },
        { 22, 0, "decay" }, { 23, 17, "decay" }, { 24, 4, "nope" }, { 25, 5, "attack" }, { 26, 16, "mod3_on" },
    };
    EXPECT_EQ (snapshot (target).mappings, expected);

    int routed = 0;
    for (auto& row : target.midiLearn.atomicTable)
        for (auto& entry : row)
            routed += entry.load() != nullptr ? 1 : 0;
    EXPECT_EQ (routed, 2);
    EXPECT_EQ (target.midiLearn.atomicTable[4][25].load(), target.apvts.getParameter ("attack"));
    EXPECT_EQ (target.midiLearn.atomicTable[15][26].load(), target.apvts.getParameter ("mod3_on"));

    // Saved back as they are, with -1 for what was missing.
    auto xml = xmlOf (target);
    ASSERT_NE (xml, nullptr);
    auto* list = xml->getChildByName ("MIDI_MAPPINGS");
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->getNumChildElements(), 10);
    EXPECT_EQ (textOf (*list->getChildElement (0)), "<MAP cc=\"20\" ch=\"-1\" param=\"tune\"/>");
    EXPECT_EQ (textOf (*list->getChildElement (8)), "<MAP cc=\"25\" ch=\"5\" param=\"attack\"/>");
}

TEST_F (StateRestore, ExtraMappingListsDoNotShadowTheCurrentOne)
{
    // Only the first list is read. Saving must not leave an older list in front of the new one,
    // or the next restore would bring back mappings the user no longer has.
    restoreText ("<PARAMETERS><MIDI_MAPPINGS><MAP cc=\"1\" ch=\"1\" param=\"tune\"/></MIDI_MAPPINGS>"
                 "<MIDI_MAPPINGS><MAP cc=\"2\" ch=\"2\" param=\"fine\"/></MIDI_MAPPINGS></PARAMETERS>");
    ASSERT_EQ (snapshot (target).mappings, (std::vector<MappingTuple> { { 1, 1, "tune" } }));

    setMappings (target, { { 9, 9, "decay" } });
    const auto blob = save (target);
    ZNGravlokAudioProcessor fresh;
    restore (fresh, blob);
    EXPECT_EQ (snapshot (fresh).mappings, (std::vector<MappingTuple> { { 9, 9, "decay" } }));
    const auto text = textOf (blob);
    EXPECT_EQ (text.indexOf ("<MIDI_MAPPINGS"), text.lastIndexOf ("<MIDI_MAPPINGS"));
}

TEST_F (StateRestore, NonNumericValuesNeverReachTheParameters)
{
    auto xml = juce::parseXML (textOf (sourceBlob));
    ASSERT_NE (xml, nullptr);
    xml->getChildByAttribute ("id", "level")->setAttribute ("value", "nan");
    xml->getChildByAttribute ("id", "mod5_on")->setAttribute ("value", "-nan");
    xml->getChildByAttribute ("id", "decay")->setAttribute ("value", "inf");
    restoreText (textOf (*xml));

    for (auto* param : target.getParameters())
        EXPECT_TRUE (std::isfinite (param->getValue())) << param->getName (64);
    EXPECT_NEAR (plainValue (target, "level"), 2.0f, 1.0e-5f); // kept, as if the child were missing
    EXPECT_EQ (plainValue (target, "decay"), 2000.0f);          // clamped like any other value
    EXPECT_NEAR (plainValue (target, "mod5_a"), 12.3f, 1.0e-5f);
}

// A "PARAM" child whose "value" is missing sets the default, as the framework does; text without a
// number reads as 0 and, like any number, is clamped to the range. The next save holds that value.
TEST_F (StateRestore, MissingNonNumericAndOutOfRangeValues)
{
    struct Case
    {
        const char* id;
        std::optional<const char*> value; // none: the attribute is removed
        float expected;
    };
    const Case cases[] = {
        { "decay", std::nullopt, 500.0f },     // defaults well inside their ranges, not the range start
        { "tone", std::nullopt, 12000.0f },
        { "attack", std::nullopt, 2.0f },
        { "pitch_time", std::nullopt, 60.0f },
        { "release", std::nullopt, 200.0f },
        { "level", std::nullopt, 0.0f },
        { "mod5_on", std::nullopt, 0.0f },
        { "decay", "abc", 20.0f },             // no number: 0, clamped up to the range start
        { "tone", "", 200.0f },
        { "tune", "abc", 0.0f },               // 0 is inside this range
        { "glide", "12.5ms", 12.5f },          // the leading number counts
        { "decay", "1e9", 2000.0f },           // out of range: clamped to the nearer end
        { "tone", "-5", 200.0f },
        { "attack", "100.5", 100.0f },
        { "mod5_a", "-0.1", 0.0f },
        { "mod5_on", "2", 1.0f },
    };

    for (const auto& c : cases)
    {
        restore (target, targetBlob);
        auto xml = juce::parseXML (textOf (sourceBlob));
        ASSERT_NE (xml, nullptr);
        auto* child = xml->getChildByAttribute ("id", c.id);
        ASSERT_NE (child, nullptr);
        if (c.value.has_value())
            child->setAttribute ("value", *c.value);
        else
            child->removeAttribute ("value");
        restoreText (textOf (*xml));

        const auto label = std::string (c.id) + " = " + (c.value.has_value() ? *c.value : "(missing)");
        EXPECT_FLOAT_EQ (plainValue (target, c.id), c.expected) << label;
        auto* param = target.apvts.getParameter (c.id);
        EXPECT_EQ (param->getValue(), param->convertTo0to1 (c.expected)) << label;
        if (std::string (c.id) == "mod5_a")
            EXPECT_EQ (plainValue (target, "mod5_on"), 1.0f) << label << ": the rest is restored";
        else
            EXPECT_NEAR (plainValue (target, "mod5_a"), 12.3f, 1.0e-5f) << label << ": the rest is restored";

        auto saved = xmlOf (target);
        ASSERT_NE (saved, nullptr);
        EXPECT_FLOAT_EQ ((float) saved->getChildByAttribute ("id", c.id)->getDoubleAttribute ("value", -1.0e9), c.expected)
            << label << ": saved as played";
    }
}

// Whatever raw values the parameters held, a restore leaves each one exactly at the normalised form
// of its saved value, even where that value already matched after snapping.
TEST_F (StateRestore, EveryParameterTakesTheSavedNormalisedValue)
{
    const auto xml = juce::parseXML (textOf (sourceBlob));
    ASSERT_NE (xml, nullptr);

    int i = 0;
    for (auto* param : target.getParameters())
        param->setValue (++i % 2 == 0 ? 0.337f : 0.66f); // as a host sets it: no snapping for switches
    restore (target, sourceBlob);

    for (auto* param : target.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        ASSERT_NE (ranged, nullptr);
        auto* child = xml->getChildByAttribute ("id", ranged->paramID);
        ASSERT_NE (child, nullptr) << ranged->paramID;
        EXPECT_EQ (param->getValue(), ranged->convertTo0to1 ((float) child->getDoubleAttribute ("value")))
            << ranged->paramID;
    }
}

// A restored state saves what the plug-in plays: out-of-range values clamped, and of a repeated
// attribute the one that was read. Restoring that save again gives the same bytes.
TEST_F (StateRestore, SaveAfterRestoreDescribesWhatIsPlayed)
{
    auto text = textOf (sourceBlob)
                    .replace ("id=\"mod5_a\" value=\"", "id=\"mod5_a\" value=\"388.0\" value=\"")
                    .replace ("id=\"decay\" value=\"", "id=\"decay\" value=\"5\" ignored=\"")
                    .replace ("id=\"tune\" value=\"", "id=\"tune\" value=\"-99\" ignored=\"");
    ASSERT_TRUE (text.contains ("388.0"));
    restoreText (text);
    EXPECT_FLOAT_EQ (plainValue (target, "mod5_a"), 100.0f);
    EXPECT_FLOAT_EQ (plainValue (target, "decay"), 20.0f);
    EXPECT_FLOAT_EQ (plainValue (target, "tune"), -24.0f);

    const auto first = save (target);
    EXPECT_FALSE (textOf (first).contains ("388"));
    restore (target, first);
    EXPECT_EQ (save (target), first);
}

// What the plug-in does not know is not carried into its save, and what it keeps takes the form it
// writes itself; a fresh instance reads that save back to the same bytes.
TEST_F (StateRestore, RestoreKeepsOnlyWhatThePluginKnows)
{
    const float decay = plainValue (target, "decay"), tone = plainValue (target, "tone"), tune = plainValue (target, "tune");
    restoreText ("<parameters other=\"1\" presetName=\"Kick\" presetIndex=\"5\" presetName=\"second\">"
                 "<PARAM id=\"level\" value=\"-6\" extra=\"x\"/><PARAM id=\"level\" value=\"3\"/>"
                 "<OTHER id=\"decay\" value=\"700\"/><param id=\"tone\" value=\"300\"/>"
                 "<PARAM value=\"12.5ms\" id=\"glide\"/>text<unknown><PARAM id=\"tune\" value=\"5\"/></unknown>"
                 "<MIDI_MAPPINGS note=\"x\"><MAP cc=\"7\" param=\"level\" ch=\"2\" extra=\"y\">text</MAP></MIDI_MAPPINGS>"
                 "</parameters>");
    EXPECT_EQ (target.getCurrentProgram(), 5);
    EXPECT_FLOAT_EQ (plainValue (target, "level"), -6.0f); // the first of two
    EXPECT_FLOAT_EQ (plainValue (target, "glide"), 12.5f);
    EXPECT_EQ (plainValue (target, "decay"), decay); // only "PARAM" children directly in the root count
    EXPECT_EQ (plainValue (target, "tone"), tone);
    EXPECT_EQ (plainValue (target, "tune"), tune);

    const auto blob = save (target);
    const auto text = textOf (blob);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS presetName=\"Kick\" presetIndex=\"5\">"
                                  "<PARAM id=\"level\" value=\"-6.0\"/><PARAM id=\"glide\" value=\"12.5\"/><PARAM "))
        << text.substring (0, 200);
    EXPECT_TRUE (text.endsWith ("<MIDI_MAPPINGS><MAP cc=\"7\" ch=\"2\" param=\"level\"/></MIDI_MAPPINGS></PARAMETERS>"));
    for (const char* unknown : { "other", "second", "extra", "OTHER", "<param", "unknown", "note", "text" })
        EXPECT_FALSE (text.contains (unknown)) << unknown;

    ZNGravlokAudioProcessor fresh;
    restore (fresh, blob);
    EXPECT_EQ (save (fresh), blob);
}

TEST_F (StateRestore, TextTheXmlReaderCannotCopeWithIsRefused)
{
    // A damaged project could hand over anything. The reader recurses once per nesting level and
    // expands entities declared in a document type, so both are refused before it runs.
    const auto open = juce::String::repeatedString ("<a>", 200000);
    const auto close = juce::String::repeatedString ("</a>", 200000);
    restoreText ("<PARAMETERS>" + open + close + "</PARAMETERS>");
    expectUntouched ("deep nesting");
    restoreText ("<PARAMETERS>" + open);
    expectUntouched ("deep unterminated nesting");

    restoreText ("<!DOCTYPE PARAMETERS [<!ENTITY a \"&a;&a;\">]><PARAMETERS presetIndex=\"1\">&a;</PARAMETERS>");
    expectUntouched ("self-referencing entity");

    // A processing instruction before text inside an element sends the reader round in circles.
    restoreText ("<?xml version=\"1.0\"?> <PARAMETERS presetIndex=\"1\"><MIDI_MAPPINGS><?x?>text</MIDI_MAPPINGS></PARAMETERS>");
    expectUntouched ("processing instruction in content");

    // Comments, CDATA and quoted '>' don't fool the nesting count: shallow extra content is read
    // (though not kept, as the plug-in does not know it).
    juce::String shallow = "<PARAMETERS presetIndex=\"5\"><!-- <b><b><b> --><x note=\"a>b\"><![CDATA[<c><c>]]>";
    for (int i = 0; i < gravlok::kMaxStateNesting - 2; ++i)
        shallow << "<y>";
    for (int i = 0; i < gravlok::kMaxStateNesting - 2; ++i)
        shallow << "</y>";
    restoreText (shallow + "</x></PARAMETERS>");
    EXPECT_EQ (target.getCurrentProgram(), 5);
    EXPECT_FALSE (textOf (save (target)).contains ("<x"));
}

TEST_F (StateRestore, InvalidUtf8IsRefused)
{
    // Lead bytes without their continuation bytes inside a closing tag: the reader's character
    // stepping would run past the end of the text.
    const std::string text = "<PARAMETERS presetIndex=\"0\"><MIDI_MAPPINGS/></PARAME" + std::string (61, '\xe2') + "TERS>";
    restore (target, wrapBytes (text.data(), text.size()));
    expectUntouched ("truncated sequences");

    const std::string stray = "<PARAMETERS presetIndex=\"0\" presetName=\"\x80\xff\"/>";
    restore (target, wrapBytes (stray.data(), stray.size()));
    expectUntouched ("stray bytes");

    // A lead byte as the very last byte of the blob, with no zero after it.
    juce::MemoryBlock blob = wrap ("<PARAMETERS/>");
    blob.setSize (blob.getSize() - 1);
    static_cast<char*> (blob.getData())[blob.getSize() - 1] = (char) 0xF0;
    restore (target, blob);
    expectUntouched ("lead byte at the end");

    // Well-formed multi-byte text is fine: a preset name survives the round trip.
    const std::string named = "<PARAMETERS presetIndex=\"3\" presetName=\"Kick \xc3\xa9\xe2\x82\xac\xf0\x9f\x94\x8a\"/>";
    restore (target, wrapBytes (named.data(), named.size()));
    EXPECT_EQ (target.getCurrentProgram(), 3);
    EXPECT_EQ (target.apvts.state.getProperty ("presetName").toString(),
               juce::String::fromUTF8 ("Kick \xc3\xa9\xe2\x82\xac\xf0\x9f\x94\x8a"));
}

//==============================================================================
// As a host sees it: the component state of the loaded bundle, with the framework's block.

namespace
{
// The framework's block after the processor's bytes: 8 zero bytes, the private tree, its size, tag.
constexpr size_t kFrameworkBlockSize = 60;

juce::MemoryBlock processorPart (const juce::MemoryBlock& raw)
{
    return raw.getSize() > kFrameworkBlockSize ? juce::MemoryBlock (raw.getData(), raw.getSize() - kFrameworkBlockSize)
                                               : juce::MemoryBlock();
}

std::vector<float> hostedValues (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    for (auto* p : instance.getParameters())
        values.push_back (p->getValue());
    return values;
}

// Not the framework's own (program, bypass, controller emulation).
bool isPluginParameter (juce::AudioProcessorParameter& p)
{
    static const juce::StringArray names = [] {
        ZNGravlokAudioProcessor reference;
        juce::StringArray result;
        for (auto* q : reference.getParameters())
            result.add (q->getName (1024));
        return result;
    }();
    return names.contains (p.getName (1024));
}

// Raw values between steps, as a host's automation or a validator sets them: switches at 0.337
// (off) and 0.66 (on) in turn, stepped knobs off their grid. Delivered with one block.
void setRawValues (juce::AudioPluginInstance& instance, float shift)
{
    int i = 0;
    for (auto* p : instance.getParameters())
    {
        if (! isPluginParameter (*p))
            continue;
        const float v = p->getNumSteps() == 2 ? (i % 2 == 0 ? 0.337f : 0.66f)
                                              : std::fmod (0.0137f + shift + 0.6180339887f * (float) i, 1.0f);
        p->setValueNotifyingHost (v);
        ++i;
    }
    gravlok::test::render (instance, 512, 512);
    gravlok::test::pumpMessages (100);
}

// Every plug-in parameter a host sees must read exactly the normalised form of its value in the
// saved processor bytes `own`.
void expectHostReadsSavedValues (juce::AudioPluginInstance& instance, const juce::MemoryBlock& own)
{
    const auto xml = juce::parseXML (textOf (own));
    ASSERT_NE (xml, nullptr);
    ZNGravlokAudioProcessor reference; // for the ranges

    int checked = 0;
    for (auto* hosted : instance.getParameters())
    {
        if (! isPluginParameter (*hosted))
            continue;
        juce::RangedAudioParameter* local = nullptr;
        for (auto* candidate : reference.getParameters())
            if (candidate->getName (1024) == hosted->getName (1024))
                local = dynamic_cast<juce::RangedAudioParameter*> (candidate);
        ASSERT_NE (local, nullptr) << hosted->getName (1024);
        const auto* child = xml->getChildByAttribute ("id", local->paramID);
        ASSERT_NE (child, nullptr) << local->paramID;
        EXPECT_EQ (hosted->getValue(), local->convertTo0to1 ((float) child->getDoubleAttribute ("value")))
            << local->paramID << " saved as " << child->getStringAttribute ("value");
        ++checked;
    }
    EXPECT_EQ (checked, 132);
}

juce::MemoryBlock fixture (const char* name)
{
    juce::MemoryBlock block;
    juce::File (GRAVLOK_TEST_FIXTURES).getChildFile (name).loadFileAsData (block);
    return block;
}
} // namespace

TEST (HostedState, RestoreGivesTheHostTheSavedNormalisedValues)
{
    auto instance = gravlok::test::loadBundle();
    ASSERT_NE (instance, nullptr);
    setRawValues (*instance, 0.0f);
    const auto saved = gravlok::test::saveComponentState (*instance);
    // Left for inspection; a build's copy of this file becomes a later build's fixture.
    gravlok::test::outputFolder().getChildFile ("raw-values-component-state.bin").replaceWithData (saved.getData(), saved.getSize());

    setRawValues (*instance, 0.31f); // every knob elsewhere; the switches keep their raw values
    gravlok::test::restoreComponentState (*instance, saved);
    expectHostReadsSavedValues (*instance, processorPart (saved));
    EXPECT_EQ (gravlok::test::saveComponentState (*instance), saved);
}

// The same raw values restored from a state that an earlier build saved (in the same way as above).
TEST (HostedState, RestoreOfAnEarlierBuildsStateGivesTheSavedNormalisedValues)
{
    const auto earlier = fixture ("raw-values-component-state.bin");
    ASSERT_GT (earlier.getSize(), kFrameworkBlockSize);

    auto instance = gravlok::test::loadBundle();
    ASSERT_NE (instance, nullptr);
    setRawValues (*instance, 0.0f);
    EXPECT_EQ (gravlok::test::saveComponentState (*instance), earlier) << "a save writes the bytes it always did";

    setRawValues (*instance, 0.47f);
    gravlok::test::restoreComponentState (*instance, earlier);
    expectHostReadsSavedValues (*instance, processorPart (earlier));
}

TEST (HostedState, ComponentStateLayout)
{
    auto instance = gravlok::test::loadBundle();
    ASSERT_NE (instance, nullptr);
    const auto raw = gravlok::test::saveComponentState (*instance);
    ASSERT_GT (raw.getSize(), kFrameworkBlockSize + 9);
    const auto* bytes = static_cast<const juce::uint8*> (raw.getData());
    const auto* tail = bytes + raw.getSize() - kFrameworkBlockSize;

    // The processor's own bytes.
    const auto own = processorPart (raw);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) own.getSize() - 9);
    EXPECT_EQ (bytes[own.getSize() - 1], 0);
    EXPECT_TRUE (textOf (own).startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS "));

    // The framework's block: Bypass off.
    const juce::uint8 expectedTail[] = {
        0, 0, 0, 0, 0, 0, 0, 0,
        'J', 'U', 'C', 'E', 'P', 'r', 'i', 'v', 'a', 't', 'e', 'D', 'a', 't', 'a', 0,
        1, 1, 'B', 'y', 'p', 'a', 's', 's', 0, 1, 1, 3, 0,
        29, 0, 0, 0, 0, 0, 0, 0,
        'J', 'U', 'C', 'E', 'P', 'r', 'i', 'v', 'a', 't', 'e', 'D', 'a', 't', 'a',
    };
    static_assert (sizeof (expectedTail) == kFrameworkBlockSize);
    EXPECT_EQ (juce::MemoryBlock (tail, kFrameworkBlockSize), juce::MemoryBlock (expectedTail, sizeof (expectedTail)));

    EXPECT_EQ (gravlok::test::saveComponentState (*instance), raw); // saving twice gives the same bytes
}

TEST (HostedState, RoundTripIntoAFreshInstance)
{
    auto a = gravlok::test::loadBundle();
    ASSERT_NE (a, nullptr);

    // Program 30 through the host, then edits on top of it.
    auto* program = gravlok::test::findParameter (*a, "Program");
    ASSERT_NE (program, nullptr);
    program->setValueNotifyingHost (30.5f / 250.0f);
    gravlok::test::pumpMessages (100);
    gravlok::test::findParameter (*a, "Level")->setValueNotifyingHost (0.25f);
    gravlok::test::findParameter (*a, "12 Crunch On")->setValueNotifyingHost (1.0f);
    gravlok::test::render (*a, 512, 512);
    gravlok::test::pumpMessages (100);

    // Mappings only come from MIDI learn or a state: add two to A's state.
    auto raw = gravlok::test::saveComponentState (*a);
    auto xml = juce::parseXML (textOf (processorPart (raw)));
    ASSERT_NE (xml, nullptr);
    auto* list = xml->getChildByName ("MIDI_MAPPINGS");
    ASSERT_NE (list, nullptr);
    auto* map = list->createNewChildElement ("MAP");
    map->setAttribute ("cc", 7);
    map->setAttribute ("ch", 1);
    map->setAttribute ("param", "level");
    map = list->createNewChildElement ("MAP");
    map->setAttribute ("cc", 74);
    map->setAttribute ("ch", 3);
    map->setAttribute ("param", "mod11_a");
    gravlok::test::restoreComponentState (*a, wrap (textOf (*xml)));
    const auto saved = gravlok::test::saveComponentState (*a);

    auto b = gravlok::test::loadBundle();
    ASSERT_NE (b, nullptr);
    gravlok::test::restoreComponentState (*b, saved);

    EXPECT_EQ (b->getCurrentProgram(), 30);
    EXPECT_EQ (hostedValues (*b), hostedValues (*a));
    EXPECT_EQ (gravlok::test::saveComponentState (*b), saved); // parameters, mappings and program index all came back

    // The restored mapping routes: CC 7 on channel 1 at 127 drives "Level" to the top.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 0);
    gravlok::test::render (*b, 512, 512, midi);
    gravlok::test::pumpMessages (200);
    gravlok::test::render (*b, 512, 512);
    gravlok::test::pumpMessages (100);
    EXPECT_EQ (gravlok::test::findParameter (*b, "Level")->getValue(), 1.0f);
}

// A host restores a state that is odd but readable: a lower-case root, unknown parts, a repeated
// parameter, a value that is no number, a mapping without its channel, a long preset name of
// characters past the first plane and controls, markup after the root. What the plug-in saves then,
// a fresh instance restores to the same bytes.
TEST (HostedState, OddButReadableStateReadsBackInAFreshInstance)
{
    const juce::String odd = "<parameters presetIndex=\"30\" unknown=\"1\" presetName=\"Kick &#128266;&#9;&#1;"
                             + juce::String::repeatedString ("&#233;", 400) + "\">"
                             "<PARAM id=\"level\" value=\"-6\" extra=\"x\"/><PARAM id=\"level\" value=\"3\"/>"
                             "<PARAM id=\"decay\" value=\"nan\"/><junk a=\"b\">text</junk>"
                             "<MIDI_MAPPINGS><MAP cc=\"7\" param=\"level\"/><MAP cc=\"74\" ch=\"3\" param=\"mod11_a\" x=\"y\"/>"
                             "</MIDI_MAPPINGS></parameters>\na < b <!-- never closed";

    auto a = gravlok::test::loadBundle();
    ASSERT_NE (a, nullptr);
    gravlok::test::restoreComponentState (*a, wrap (odd));
    EXPECT_EQ (a->getCurrentProgram(), 30);
    EXPECT_EQ (gravlok::test::findParameter (*a, "Level")->getValue(), 0.6f); // -6 dB of -24 .. 6
    const auto saved = gravlok::test::saveComponentState (*a);
    const auto own = textOf (processorPart (saved));
    for (const char* unknown : { "unknown", "extra", "junk", " x=", "<parameters" })
        EXPECT_FALSE (own.contains (unknown)) << unknown;

    auto b = gravlok::test::loadBundle();
    ASSERT_NE (b, nullptr);
    gravlok::test::restoreComponentState (*b, saved);
    EXPECT_EQ (gravlok::test::saveComponentState (*b), saved);
}

TEST (HostedState, ProcessorBytesWithoutTheFrameworkBlockStillRestore)
{
    auto a = gravlok::test::loadBundle();
    ASSERT_NE (a, nullptr);
    gravlok::test::findParameter (*a, "Decay")->setValueNotifyingHost (0.75f);
    gravlok::test::render (*a, 512, 512);
    gravlok::test::pumpMessages (100);
    const auto own = processorPart (gravlok::test::saveComponentState (*a));

    auto b = gravlok::test::loadBundle();
    ASSERT_NE (b, nullptr);
    gravlok::test::restoreComponentState (*b, own);
    EXPECT_EQ (processorPart (gravlok::test::saveComponentState (*b)), own);
    EXPECT_NEAR (gravlok::test::findParameter (*b, "Decay")->getValue(), 0.75f, 1.0e-5f);
}

TEST (HostedState, DamagedComponentStateChangesNothing)
{
    auto instance = gravlok::test::loadBundle();
    ASSERT_NE (instance, nullptr);
    gravlok::test::findParameter (*instance, "Tone")->setValueNotifyingHost (0.3f);
    gravlok::test::render (*instance, 512, 512);
    gravlok::test::pumpMessages (100);
    const auto before = gravlok::test::saveComponentState (*instance);

    auto damaged = before;
    static_cast<char*> (damaged.getData())[0] = 'X'; // wrong magic
    gravlok::test::restoreComponentState (*instance, damaged);
    gravlok::test::restoreComponentState (*instance, juce::MemoryBlock (before.getData(), before.getSize() / 2));
    EXPECT_EQ (gravlok::test::saveComponentState (*instance), before);
}
