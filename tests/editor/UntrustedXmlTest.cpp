// XML from outside, through both readers that take it: the state restore (the text wrapped as a
// state blob) and the preset loader (the text as a ".gravlok" file).

#include "FeatureTestAccess.h"
#include "StateBlob.h"
#include "UntrustedXml.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using namespace gravlok::test;

namespace
{
using namespace std::string_literals;

// The framework's binary XML wrapper around some text: magic, length, text, zero.
juce::MemoryBlock stateBlob (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// One processor for the state restore and one with a preset manager, each in a known state that
// the marker of every case below would change: program 7 (state) and tune 3 (preset).
struct BothReaders
{
    BothReaders()
    {
        stated.setCurrentProgram (40);
        stated.midiLearn.mappings = { { 1, 16, "decay" } };
        stated.midiLearn.rebuildAtomicTable();
        auto* tune = preset.apvts.getParameter ("tune");
        tune->setValueNotifyingHost (tune->convertTo0to1 (-7.0f));
        presets.setCurrentPresetName ("known");
        stateBefore = save();
        presetBefore = preset.apvts.copyState().toXmlString();
    }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        stated.getStateInformation (block);
        return block;
    }

    // Feeds `text` to both readers; true for each that took it.
    std::pair<bool, bool> read (const std::string& text)
    {
        const auto blob = stateBlob (text);
        stated.setStateInformation (blob.getData(), (int) blob.getSize());
        const bool stateRead = stated.getCurrentProgram() == 7;

        const auto file = folder / "case.gravlok";
        file.replaceWithData (text.data(), text.size());
        const bool presetRead = presets.loadFromFile (file);
        return { stateRead, presetRead };
    }

    bool untouched()
    {
        return save() == stateBefore && stated.midiLearn.mappings.size() == 1
               && preset.apvts.copyState().toXmlString() == presetBefore && presets.currentName == "known";
    }

    TempFolder folder;
    ZNGravlokAudioProcessor stated, preset;
    PresetManager presets { preset, folder.folder };
    juce::MemoryBlock stateBefore;
    juce::String presetBefore;
};

const std::string kOpen = R"(<PARAMETERS presetIndex="7" tune="3">)";
const std::string kClose = "</PARAMETERS>";

std::string repeated (const std::string& s, int n)
{
    std::string r;
    r.reserve (s.size() * (size_t) n);
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}
} // namespace

TEST (UntrustedXml, MalformedOrHostileTextIsRefusedByBothReaders)
{
    std::string entities = "<!DOCTYPE PARAMETERS [<!ENTITY a0 \"lol\">";
    for (int i = 1; i < 10; ++i)
        entities += "<!ENTITY a" + std::to_string (i) + " \"" + repeated ("&a" + std::to_string (i - 1) + ";", 10) + "\">";
    entities += "]>";

    std::string manyAttributes = R"(<PARAMETERS presetIndex="7" tune="3")";
    for (int i = 0; i < 600; ++i)
        manyAttributes += " a" + std::to_string (i) + "=\"1\"";
    manyAttributes += "/>";

    const std::vector<std::pair<const char*, std::string>> cases = {
        // An instruction inside an element, before text: the framework's reader never returned.
        { "instruction before text", kOpen + "<?x?>text" + kClose },
        { "instruction after a comment", kOpen + "<!-- c --><?x?>text" + kClose },
        { "instruction after character data", kOpen + "<![CDATA[c]]><?x?>text" + kClose },
        { "comment opener inside the declaration", "<?xml version=\"<!--\"?>\n" + kOpen + "<?x?>text" + kClose + "\n" },
        { "character data opener inside the declaration", "<?xml version=\"<![CDATA[\"?>\n" + kOpen + "<?x?>text" + kClose },
        { "comment opener inside an attribute", R"(<PARAMETERS presetIndex="7" tune="3" presetName="<!--"><?x?>text)" + kClose },
        { "character data opener inside an attribute", R"(<PARAMETERS presetIndex="7" tune="3" presetName="<![CDATA["><?x?>text)" + kClose },
        { "instruction in a child", kOpen + "<MIDI_MAPPINGS><?x?>text</MIDI_MAPPINGS>" + kClose },
        { "declaration inside the root", kOpen + "<?xml version=\"1.0\"?>" + kClose },
        { "unterminated instruction", kOpen + "<?x text" + kClose },
        { "unterminated comment", kOpen + "<!-- text" + kClose },
        { "unterminated character data", kOpen + "<![CDATA[ text" + kClose },
        { "unterminated quote", R"(<PARAMETERS presetIndex="7" tune="3><PARAM id="level" value="1"/>)" + kClose },
        { "unterminated root", kOpen + "<PARAM id=\"level\" value=\"1\"/>" },
        { "mismatched end tag", kOpen + "</PARAMETERZ>" },
        { "no element at all", "just some words" },
        { "nesting 100,000 deep", kOpen + repeated ("<a>", 100000) + repeated ("</a>", 100000) + kClose },
        { "nesting one level too deep", kOpen + repeated ("<a>", gravlok::kMaxStateNesting) + repeated ("</a>", gravlok::kMaxStateNesting) + kClose },
        { "a million elements", kOpen + repeated ("<a/>", 1000000) + kClose },
        { "more elements than a preset could need", kOpen + repeated ("<a/>", 20000) + kClose },
        { "more attributes than a preset could need", manyAttributes },
        { "a 5 MB text node", kOpen + std::string (5000000, 'x') + kClose },
        { "document type with nested entities", entities + kOpen + "&a9;" + kClose },
        { "document type without entities", "<!DOCTYPE PARAMETERS>" + kOpen + kClose },
        { "invalid UTF-8 in a value", "<PARAMETERS presetIndex=\"7\" tune=\"3\" presetName=\"\x80\xff\"/>" },
        { "overlong UTF-8 in a tag", kOpen + "<\xc1\x81/>" + kClose },
        { "surrogate by character reference", R"(<PARAMETERS presetIndex="7" tune="3" presetName="&#xD800;"/>)" },
        { "truncated sequence at the end", kOpen + "</PARAMETERS\xe2" },
        { "NUL byte inside the root's start tag", R"(<PARAMETERS presetIndex="7" tune="3")" + "\0/>"s },
        { "NUL byte inside the content", kOpen + "\0"s + kClose },
    };

    BothReaders readers;
    for (const auto& [what, text] : cases)
    {
        const auto [stateRead, presetRead] = readers.read (text);
        EXPECT_FALSE (stateRead) << what << " (state)";
        EXPECT_FALSE (presetRead) << what << " (preset)";
        EXPECT_TRUE (readers.untouched()) << what;
    }
}

TEST (UntrustedXml, ValidXmlIsStillReadByBothReaders)
{
    const std::vector<std::pair<const char*, std::string>> cases = {
        { "the plain document", kOpen + kClose },
        { "declaration, instruction and comment before the root", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><?app x?><!-- c -->" + kOpen + kClose },
        { "byte-order mark", "\xef\xbb\xbf" + kOpen + kClose },
        { "comment, whitespace and text after the root", kOpen + kClose + "<!-- c -->\n  trailing text\r\n" },
        { "an instruction after the root", kOpen + kClose + "<?app x?>" },
        { "a NUL byte after the root ends the text", kOpen + kClose + "\0<junk"s },
        { "text, character data and comments inside", kOpen + "a<![CDATA[<b>]]><!-- <c> --> d" + kClose },
        { "entity and character references", R"(<PARAMETERS presetIndex="&#55;" tune="&#x33;" presetName="&lt;&amp;&gt;&quot;&apos;"/>)" },
        { "nesting as deep as allowed", kOpen + repeated ("<a>", gravlok::kMaxStateNesting - 1) + repeated ("</a>", gravlok::kMaxStateNesting - 1) + kClose },
        { "attributes over several lines", "<PARAMETERS\r\n    presetIndex = '7'\r\n\ttune=\"3\"\r\n/>" },
    };

    for (const auto& [what, text] : cases)
    {
        BothReaders readers;
        const auto [stateRead, presetRead] = readers.read (text);
        EXPECT_TRUE (stateRead) << what << " (state)";
        EXPECT_TRUE (presetRead) << what << " (preset)";
        EXPECT_FLOAT_EQ (readers.preset.apvts.getRawParameterValue ("tune")->load(), 3.0f) << what;
    }
}

TEST (UntrustedXml, ResultKeepsDocumentOrderAndTheFirstOfARepeatedAttribute)
{
    const std::string text = R"(<r b="2" a="1" b="3"><x/>one<![CDATA[<two>]]><y k="&amp;"><z/></y>  <w/></r>)";
    const auto xml = gravlok::UntrustedXml::parse (text.data(), text.size());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "r");
    ASSERT_EQ (xml->getNumAttributes(), 2);
    EXPECT_EQ (xml->getAttributeName (0), "b");
    EXPECT_EQ (xml->getAttributeValue (0), "2");
    EXPECT_EQ (xml->getAttributeName (1), "a");

    // Whitespace between elements makes no text element; text and character data each make one.
    std::vector<juce::String> children;
    for (auto* child : xml->getChildIterator())
        children.push_back (child->isTextElement() ? "text:" + child->getText() : child->getTagName());
    EXPECT_EQ (children, (std::vector<juce::String> { "x", "text:one", "text:<two>", "y", "w" }));
    EXPECT_EQ (xml->getChildByName ("y")->getStringAttribute ("k"), "&");
    EXPECT_NE (xml->getChildByName ("y")->getChildByName ("z"), nullptr);
}

TEST (UntrustedXml, PresetSavedAsUtf16ByATextEditorLoads)
{
    const auto text = juce::String (kOpen + kClose);
    for (const bool bigEndian : { false, true })
    {
        BothReaders readers;
        juce::MemoryOutputStream out;
        out.writeShort ((short) (bigEndian ? 0xFFFE : 0xFEFF)); // written little-endian
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            bigEndian ? out.writeShortBigEndian ((short) *p) : out.writeShort ((short) *p);
        const auto file = readers.folder / "utf16.gravlok";
        file.replaceWithData (out.getData(), out.getDataSize());

        EXPECT_TRUE (readers.presets.loadFromFile (file)) << (bigEndian ? "big-endian" : "little-endian");
        EXPECT_FLOAT_EQ (readers.preset.apvts.getRawParameterValue ("tune")->load(), 3.0f);
    }
}
