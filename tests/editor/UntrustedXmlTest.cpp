// XML from outside, through both readers that take it: the state restore (the text wrapped as a
// state blob) and the preset loader (the text as a ".gravlok" file).

#include "FeatureTestAccess.h"
#include "StateBlob.h"
#include "UntrustedXml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

using namespace gravlok::test;

namespace
{
using namespace std::string_literals;

// One processor for the state restore and one with a preset manager, each in a known state that
// the marker of every case below would change: program 7 (state) and tune 3 (preset).
struct BothReaders
{
    BothReaders()
    {
        // Program 40 and the single mapping differ from what every case sets, since
        // presetIndex="7" is the state's marker, so a restore that took the text shows up as
        // program 7.
        stated.setCurrentProgram (40);
        stated.midiLearn.mappings = { { 1, 16, "decay" } };
        // The table is rebuilt right after the mappings are assigned directly, so it matches the
        // one mapping before the baseline below is saved.
        stated.midiLearn.rebuildAtomicTable();
        auto* tune = preset.apvts.getParameter ("tune");
        // -7 is first converted to the parameter's 0..1 range, because setValueNotifyingHost takes
        // a normalised value; -7 also differs from the marker tune 3.
        tune->setValueNotifyingHost (tune->convertTo0to1 (-7.0f));
        presets.setCurrentPresetName ("known");
        // Both baselines are taken after every change above, so untouched() compares against the
        // full setup rather than a half-built one.
        stateBefore = save();
        presetBefore = preset.apvts.copyState().toXmlString();
    }

    // Serialises the processor's current state into a new block; it serves both for the baseline
    // and for each later comparison in stateUntouched().
    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        stated.getStateInformation (block);
        return block;
    }

    // Feeds `text` to both readers; true for each that took it.
    std::pair<bool, bool> read (const std::string& text)
    {
        // The state counts as read only if the current program became 7, the marker's presetIndex;
        // the baseline program is 40, so a refused restore cannot pass by accident.
        const auto blob = stateBlob (text);
        stated.setStateInformation (blob.getData(), (int) blob.getSize());
        const bool stateRead = stated.getCurrentProgram() == 7;

        // Each call writes over the same file in the temporary folder, so one BothReaders can run
        // many cases in turn; the raw bytes go in as they are, so encoded cases reach the loader
        // unchanged.
        const auto file = folder / "case.gravlok";
        file.replaceWithData (text.data(), text.size());
        // Unlike the state side, the preset result is simply loadFromFile's return value.
        const bool presetRead = presets.loadFromFile (file);
        return { stateRead, presetRead };
    }

    // Checks the serialised bytes against the baseline and also that the one mapping set in the
    // constructor is still there.
    bool stateUntouched() { return save() == stateBefore && stated.midiLearn.mappings.size() == 1; }

    bool untouched()
    {
        // The preset side counts as untouched when the parameter tree's XML text equals the
        // baseline and the manager's current name is still "known".
        return stateUntouched() && preset.apvts.copyState().toXmlString() == presetBefore && presets.currentName == "known";
    }

    // Members are built in declaration order, so folder and preset both exist before presets is
    // built from preset and folder.folder.
    TempFolder folder;
    ZNGravlokAudioProcessor stated, preset;
    PresetManager presets { preset, folder.folder };
    juce::MemoryBlock stateBefore;
    juce::String presetBefore;
};

// The markers both readers are checked for: presetIndex 7 for the state restore, tune 3 for the
// preset loader.
const std::string kOpen = R"(<PARAMETERS presetIndex="7" tune="3">)";
const std::string kClose = "</PARAMETERS>";

std::string repeated (const std::string& s, int n)
{
    std::string r;
    // The whole size is reserved up front; for example, "<a/>" repeated 1,000,000 times reserves
    // 4,000,000 bytes once instead of regrowing.
    r.reserve (s.size() * (size_t) n);
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

// Elements (or attributes, with `attribute`) named prefix0, prefix1, ... from `first` on.
std::string numbered (const char* prefix, int first, int count, bool attribute = false)
{
    std::string r;
    // For example, numbered ("a", 0, 2, true) gives ` a0="1" a1="1"`, and numbered ("n", 0, 2)
    // gives `<n0/><n1/>`.
    for (int i = first; i < first + count; ++i)
        r += attribute ? " " + std::string (prefix) + std::to_string (i) + "=\"1\""
                       : "<" + std::string (prefix) + std::to_string (i) + "/>";
    return r;
}

// The root `kOpen` opens, `extra` more attributes on it, then as many children of 256 attributes
// each as make `total` attributes in all, then `tail` inside it.
std::string attributeHeavy (int extra, int total, const std::string& tail = {})
{
    // The root already has presetIndex and tune, hence total - 2 - extra below. For example,
    // attributeHeavy (255, 257) leaves 0, so no child is added and the root carries 257
    // attributes.
    std::string text = R"(<PARAMETERS presetIndex="7" tune="3")" + numbered ("a", 0, extra, true) + ">";
    // Every child reuses the names a0, a1, ..., so children add attributes without adding distinct
    // names; the last child takes whatever is left under 256.
    for (int left = total - 2 - extra; left > 0; left -= 256)
        text += "<b" + numbered ("a", 0, std::min (left, 256), true) + "/>";
    return text + tail + kClose;
}

// The root with an unknown attribute long enough to make the text `size` bytes.
std::string documentOfSize (std::size_t size)
{
    // The head is 40 bytes and the tail 3, so size 100 gives 57 'x's; size must be at least 43, or
    // the unsigned subtraction wraps.
    const std::string head = R"(<PARAMETERS presetIndex="7" tune="3" x=")", tail = "\"/>";
    return head + std::string (size - head.size() - tail.size(), 'x') + tail;
}

// Within every other limit, 16,383 distinct element names and 16,384 distinct attribute names in
// ascending order, the framework's string pool's slowest.
std::string manyDistinctNames()
{
    // Names start at 10000 so that every number has five digits and the names ascend both
    // numerically and as text. Elements 0 to 62 take 256 attributes each (16,128), element 63
    // takes the remaining 254, and the rest take none. Together with the root, presetIndex and
    // tune, that gives the 16,383 and 16,384 names.
    std::string text = kOpen;
    for (int element = 0, attribute = 0; element < 16382; ++element)
    {
        const int here = std::min (256, 16382 - attribute);
        text += "<e" + std::to_string (10000 + element) + numbered ("a", 10000 + attribute, here, true) + "/>";
        attribute += here;
    }
    return text + kClose;
}

// The text with each character written as a code unit of `unitSize` bytes (2 or 4) in the given
// byte order, after a byte-order mark. Past U+FFFF, UTF-16 takes a surrogate pair; everything else,
// a lone surrogate too, is written as it is.
std::string encoded (const std::u32string& text, int unitSize, bool bigEndian, bool byteOrderMark = true)
{
    std::string out;
    // Writes the low unitSize bytes of value, most significant first when bigEndian; for example,
    // 0xFEFF in 2 little-endian bytes becomes FF FE.
    auto unit = [&] (juce::uint32 value)
    {
        for (int k = 0; k < unitSize; ++k)
            out += (char) (value >> (8 * (bigEndian ? unitSize - 1 - k : k)));
    };
    if (byteOrderMark)
        unit (0xFEFF);
    for (const auto c : text)
    {
        // For example, U+1F50A minus 0x10000 is 0xF50A, which gives high unit 0xD83D (0xD800 +
        // 0x3D) and low unit 0xDD0A (0xDC00 + 0x10A).
        if (unitSize == 2 && c > 0xFFFF)
        {
            unit (0xD800 + ((c - 0x10000) >> 10));
            unit (0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        else
            unit (c);
    }
    return out;
}

// Each char becomes one code point unchanged, so the result is meant for ASCII input such as kOpen
// and kClose.
std::u32string wide (const std::string& ascii) { return { ascii.begin(), ascii.end() }; }

// Lies past U+FFFF, so the UTF-16 cases must write it as a surrogate pair. kEmojiPreset declares
// UTF-16 even when it is written out with 4-byte units.
const std::u32string kSpeaker = U"\U0001F50A";
const std::u32string kEmojiPreset = wide ("<?xml version=\"1.0\" encoding=\"UTF-16\"?><!-- ") + kSpeaker
                                    + wide (" -->\r\n<PARAMETERS presetIndex=\"7\" tune=\"3\" presetName=\"") + kSpeaker
                                    + wide ("\"/>");
} // namespace

TEST (UntrustedXml, MalformedOrHostileTextIsRefusedByBothReaders)
{
    // a0 is 3 characters and each later entity refers to the one before it 10 times, so &a9; would
    // expand to 3 × 10^9 characters.
    std::string entities = "<!DOCTYPE PARAMETERS [<!ENTITY a0 \"lol\">";
    for (int i = 1; i < 10; ++i)
        entities += "<!ENTITY a" + std::to_string (i) + " \"" + repeated ("&a" + std::to_string (i - 1) + ";", 10) + "\">";
    entities += "]>";

    // 600 attributes on the root alone is far past the 257 that the per-element case further down
    // shows to be one too many.
    std::string manyAttributes = R"(<PARAMETERS presetIndex="7" tune="3")";
    for (int i = 0; i < 600; ++i)
        manyAttributes += " a" + std::to_string (i) + "=\"1\"";
    manyAttributes += "/>";

    // The limit cases count the root and its two marker attributes. For example, maxElements
    // children plus the root is one element too many, and maxDistinctNames - 2 names plus
    // PARAMETERS, presetIndex and tune is one name too many. attributeHeavy (254, maxAttributes,
    // ...) fills the total exactly, and d adds one more.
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
        { "U+0000 by reference inside an identifier", kOpen + R"(<PARAM id="tune&#0;x" value="5"/>)" + kClose },
        { "U+0000 by reference before a value", R"(<PARAMETERS presetIndex="7" tune="&#0;3"/>)" },
        { "U+0000 by reference in text", kOpen + "a&#x0;b" + kClose },
        { "a reference that wraps round past 32 bits", R"(<PARAMETERS presetIndex="7" tune="&#x100000033;"/>)" },
        { "a reference past U+10FFFF", R"(<PARAMETERS presetIndex="7" tune="3" presetName="&#x110000;"/>)" },
        { "a decimal reference past U+10FFFF", R"(<PARAMETERS presetIndex="7" tune="3" presetName="&#1114112;"/>)" },
        { "a surrogate by decimal reference", R"(<PARAMETERS presetIndex="7" tune="3" presetName="&#55296;"/>)" },
        { "a low surrogate by reference", R"(<PARAMETERS presetIndex="7" tune="3" presetName="&#xDFFF;"/>)" },
        { "an entity XML does not define", R"(<PARAMETERS presetIndex="7" tune="3" presetName="&nbsp;"/>)" },
        { "a bare ampersand", R"(<PARAMETERS presetIndex="7" tune="3" presetName="a & b"/>)" },
        { "a reference without digits", R"(<PARAMETERS presetIndex="7" tune="3" presetName="&#;"/>)" },
        { "a hexadecimal reference without digits", R"(<PARAMETERS presetIndex="7" tune="3" presetName="&#x;"/>)" },
        { "a reference without its semicolon", R"(<PARAMETERS presetIndex="7" tune="&#51"/>)" },
        { "one byte more than allowed", documentOfSize (gravlok::XmlLimits().maxBytes + 1) },
        { "one element more than allowed", kOpen + repeated ("<a/>", gravlok::XmlLimits().maxElements) + kClose },
        { "one attribute more than allowed in all", attributeHeavy (254, gravlok::XmlLimits().maxAttributes, "<c d=\"1\"/>") },
        { "one attribute more than allowed on an element", attributeHeavy (255, 257) },
        { "one distinct name more than allowed", kOpen + numbered ("n", 0, gravlok::XmlLimits().maxDistinctNames - 2) + kClose },
        // Each distinct name would go into the framework's string pool, in its slowest order.
        { "16,383 distinct element names and 16,384 distinct attribute names", manyDistinctNames() },
        { "UTF-16 with an unpaired high surrogate", encoded (wide (kOpen) + U"\xD800" + wide (kClose), 2, false) },
        { "UTF-16 with an unpaired low surrogate", encoded (wide (kOpen) + U"\xDC00" + wide (kClose), 2, true) },
        { "UTF-16 with half a code unit at the end", encoded (wide (kOpen + kClose), 2, false) + "\n" },
        { "UTF-32 past U+10FFFF", encoded (wide (kOpen) + U"\x110000" + wide (kClose), 4, false) },
        { "Latin-1 bytes under an encoding the parser does not know",
          "<?xml version=\"1.0\" encoding=\"windows-1252\"?><PARAMETERS presetIndex=\"7\" tune=\"3\" presetName=\"Caf\xe9\"/>" },
    };

    // One instance serves every case because each case must leave both readers at their baseline,
    // which untouched() confirms after each case.
    BothReaders readers;
    for (const auto& [what, text] : cases)
    {
        const auto [stateRead, presetRead] = readers.read (text);
        EXPECT_FALSE (stateRead) << what << " (state)";
        EXPECT_FALSE (presetRead) << what << " (preset)";
        EXPECT_TRUE (readers.untouched()) << what;
    }
}

// Each accepted text gives a state that a fresh instance reads back to the same bytes. Text in
// another encoding than UTF-8 is for files: a state's text is UTF-8, whatever it declares.
TEST (UntrustedXml, ValidXmlIsStillReadByBothReaders)
{
    // Default-constructed, so these are the same limits the refusal test reads through
    // gravlok::XmlLimits().
    const gravlok::XmlLimits limits;
    struct Case
    {
        const char* what;
        std::string text;
        // False for the texts in other encodings: as the comment above says, a state's text is
        // UTF-8 whatever it declares, so the restore must leave the state alone.
        bool stateReadsIt = true;
    };
    // The boundary cases sit exactly on the limits: maxElements - 1 children plus the root,
    // maxDistinctNames - 3 names plus PARAMETERS, presetIndex and tune, and attributeHeavy (254,
    // maxAttributes) with 256 attributes on the root. The ""s literals keep the NUL bytes inside
    // the std::string.
    const std::vector<Case> cases = {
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
        // Whatever follows the root is ignored, well-formed or not.
        { "text with a \"<\" after the root", kOpen + kClose + "\na < b" },
        { "an unclosed comment after the root", kOpen + kClose + "<!-- never closed" },
        { "a stray end tag straight after the root", kOpen + kClose + "</PARAMETERS>" },
        { "a stray end tag on the next line", kOpen + kClose + "\r\n</x>" },
        { "an unclosed element after the root", kOpen + kClose + "<" + std::string (100, 'x') + " a=\"1" },
        { "a lone \"<\" at the end", kOpen + kClose + "<" },
        { "a broken character data opener after the root", kOpen + kClose + "<![CDATAx" },
        { "a document type after the root", kOpen + kClose + "<!DOCTYPE x>" },
        { "references to the last code point, past the first plane, to controls and with leading zeros",
          R"(<PARAMETERS presetIndex="&#x0037;" tune="&#00051;" presetName="&#x10FFFF;&#128266;&#9;&#1;&#xA;"/>)" },
        { "a preset name of 500,000 characters",
          R"(<PARAMETERS presetIndex="7" tune="3" presetName=")" + repeated ("\xc3\xa9", 500000) + "\"/>" },
        { "an unknown attribute making the text as long as allowed",
          documentOfSize (limits.maxBytes) },
        { "as many elements as allowed, none of them known", kOpen + repeated ("<a/>", limits.maxElements - 1) + kClose },
        { "as many attributes as allowed, on one element and in all, none of them known",
          attributeHeavy (254, limits.maxAttributes) },
        { "as many distinct names as allowed", kOpen + numbered ("n", 0, limits.maxDistinctNames - 3) + kClose },
        { "UTF-16, little-endian, with a character past the first plane in a comment and a value",
          encoded (kEmojiPreset, 2, false), false },
        { "UTF-16, big-endian, with a character past the first plane in a comment and a value",
          encoded (kEmojiPreset, 2, true), false },
        { "UTF-16 without a byte-order mark", encoded (wide (kOpen + kClose), 2, false, false), false },
        { "UTF-16 with a stray end tag after the root", encoded (wide (kOpen + kClose + "</x>"), 2, false), false },
        { "UTF-32, little-endian", encoded (kEmojiPreset, 4, false), false },
        { "UTF-32, big-endian", encoded (kEmojiPreset, 4, true), false },
        { "ISO-8859-1, as declared, in a comment, a name and a value",
          "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><!-- caf\xe9 -->"
          "<PARAMETERS presetIndex=\"7\" tune=\"3\" caf\xe9=\"1\" presetName=\"Caf\xe9\"/>", false },
    };

    for (const auto& c : cases)
    {
        // A new instance for each case, because an accepted case changes both readers and the next
        // case has to start from the baseline.
        BothReaders readers;
        const auto [stateRead, presetRead] = readers.read (c.text);
        EXPECT_EQ (stateRead, c.stateReadsIt) << c.what << " (state)";
        EXPECT_TRUE (presetRead) << c.what << " (preset)";
        // Tune 3 confirms that the preset's values were applied, not only that loadFromFile
        // returned true.
        EXPECT_FLOAT_EQ (readers.preset.apvts.getRawParameterValue ("tune")->load(), 3.0f) << c.what;
        if (! c.stateReadsIt)
            EXPECT_TRUE (readers.stateUntouched()) << c.what;
        // Runs the round-trip check described above the test on both processors, for accepted and
        // refused states alike.
        expectFreshInstanceReadsBack (readers.stated, c.what + std::string (" (state)"));
        expectFreshInstanceReadsBack (readers.preset, c.what + std::string (" (preset)"));
    }
}

TEST (UntrustedXml, ResultKeepsDocumentOrderAndTheFirstOfARepeatedAttribute)
{
    // The text has a repeated attribute b, text next to character data, an escaped value and
    // whitespace between elements.
    const std::string text = R"(<r b="2" a="1" b="3"><x/>one<![CDATA[<two>]]><y k="&amp;"><z/></y>  <w/></r>)";
    // Takes a pointer and a byte count; a refused text gives null, which the assertion stops on.
    const auto xml = gravlok::UntrustedXml::parse (text.data(), text.size());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "r");
    // Two attributes, not three: the second b is dropped, and the first keeps its value "2".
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
        // writeShort writes little-endian, so 0xFEFF gives FF FE and 0xFFFE gives FE FF, which is
        // the mark for each byte order.
        out.writeShort ((short) (bigEndian ? 0xFFFE : 0xFEFF)); // written little-endian
        // Every character of kOpen + kClose is ASCII, so each takes one 16-bit unit in the chosen
        // byte order.
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            bigEndian ? out.writeShortBigEndian ((short) *p) : out.writeShort ((short) *p);
        const auto file = readers.folder / "utf16.gravlok";
        file.replaceWithData (out.getData(), out.getDataSize());

        // Only the preset loader reads this file; the state restore is not involved.
        EXPECT_TRUE (readers.presets.loadFromFile (file)) << (bigEndian ? "big-endian" : "little-endian");
        EXPECT_FLOAT_EQ (readers.preset.apvts.getRawParameterValue ("tune")->load(), 3.0f);
    }
}
