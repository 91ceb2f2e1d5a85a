/*
 * Tests PresetManager against a real processor and temporary folders. A helper pairs a processor
 * with a manager, reads and writes plain parameter values, and snapshots every parameter so a load
 * can be compared value by value. The cases cover: creating the preset folder and picking up the
 * stored name, round trips between instances, the exact layout of a written file, extension
 * handling, failed saves that must leave files, state and the dialog folder untouched, loads that
 * clamp or skip values, files that must be refused with nothing changed, non-UTF-8 names, and the
 * editor's own manager. In these cases MIDI mappings are neither written into a preset file nor
 * read back from one.
 */
#include "FeatureTestAccess.h"
#include "Parameters.h"
#include "UntrustedXml.h"

#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>
#include <unistd.h>

using namespace gravlok::test;

namespace
{
// Members initialise in declaration order, and the manager is given the processor. The processor
// must therefore stay declared before presets.
struct ProcessorWithPresets
{
    explicit ProcessorWithPresets (const juce::File& documents) : presets (processor, documents) {}

    // Dereferences without a check, so only identifiers that exist may be passed: those from
    // parameterIds() and known names.
    juce::RangedAudioParameter& param (const juce::String& id) { return *processor.apvts.getParameter (id); }
    // The plain, unnormalised value, read from the state's atomic.
    float plain (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }
    // Converts the plain value to 0..1 first, so the change goes through the parameter and is
    // reported to the host.
    void setPlain (const juce::String& id, float v) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (v)); }

    // An ordered map of every identifier to its plain value. Two snapshots compare equal only if
    // all values match.
    std::map<juce::String, float> snapshot()
    {
        std::map<juce::String, float> values;
        for (const auto& id : gravlok::parameterIds())
            values[id] = plain (id);
        return values;
    }

    ZNGravlokAudioProcessor processor;
    PresetManager presets;
};

// Every parameter away from its default, in a pattern that differs between neighbours.
void scramble (ProcessorWithPresets& p, int seed)
{
    // A fixed seed repeats the same values. nextFloat gives 0..1, so every parameter stays inside
    // its range. Different seeds make a copy from one instance visible in another.
    juce::Random random (seed);
    for (const auto& id : gravlok::parameterIds())
        p.param (id).setValueNotifyingHost (random.nextFloat());
}

// Reads a written file back as text for the layout checks.
juce::String read (const juce::File& f) { return f.loadFileAsString(); }
} // namespace

TEST (PresetManager, CreatesItsFolderAndPicksUpTheStoredName)
{
    TempFolder docs;
    ZNGravlokAudioProcessor processor;
    {
        // Constructing the manager alone creates the preset folder under the given documents
        // folder.
        PresetManager pm (processor, docs.folder);
        EXPECT_TRUE ((docs / "ZN Gravlok Presets").isDirectory());
        EXPECT_EQ (pm.presetDir, docs / "ZN Gravlok Presets");
        EXPECT_EQ (pm.currentName, "Default");
        // An index of -1 marks that no indexed preset is current.
        EXPECT_EQ (pm.currentIndex, -1);
        EXPECT_EQ (pm.fileExtension, ".gravlok");
    }

    // A new manager starts with the name stored in the state's presetName property.
    processor.apvts.state.setProperty ("presetName", "Boomer", nullptr);
    PresetManager again (processor, docs.folder);
    EXPECT_EQ (again.currentName, "Boomer");

    // A documents folder that cannot hold a folder: the preset folder stays missing, nothing fails.
    const auto blocker = docs / "plain-file";
    blocker.replaceWithText ("x");
    // A plain file stands where the documents folder should be. The child folder cannot be made,
    // yet presetDir still names where it would be.
    PresetManager blocked (processor, blocker);
    EXPECT_EQ (blocked.presetDir, blocker.getChildFile ("ZN Gravlok Presets"));
    EXPECT_FALSE (blocked.presetDir.exists());
}

TEST (PresetManager, SavedPresetLoadsBackIntoAFreshInstanceExactly)
{
    TempFolder docs;
    ProcessorWithPresets source (docs.folder);
    scramble (source, 17);
    // The mapping is put into the state before saving, so the test can show the save leaves it out
    // and the load does not touch the target's.
    source.processor.midiLearn.mappings.push_back ({ 74, 1, "tune" });
    source.processor.midiLearn.saveToState();

    // Saving to "kick" writes "kick.gravlok".
    ASSERT_TRUE (source.presets.saveToFile (docs / "kick"));
    const auto file = docs / "kick.gravlok";
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (source.processor.midiLearn.mappings.size(), 1u);

    ProcessorWithPresets target (docs.folder);
    // The target is scrambled with a different seed, so any parameter the load missed would still
    // differ from the source.
    scramble (target, 99);
    ASSERT_TRUE (target.presets.loadFromFile (file));

    const auto expected = source.snapshot();
    const auto loaded = target.snapshot();
    // 132 parameters in all, each of which must come across exactly.
    ASSERT_EQ (loaded.size(), 132u);
    for (const auto& [id, value] : expected)
        EXPECT_FLOAT_EQ (loaded.at (id), value) << id;

    // The load does not bring mappings along, nor touch the ones the target has.
    EXPECT_TRUE (target.processor.midiLearn.mappings.empty());
    EXPECT_EQ (target.presets.currentName, "kick");
    // A load from a file sets presetIndex to -1 and presetName to the file's base name.
    EXPECT_EQ ((int) target.processor.apvts.state["presetIndex"], -1);
    EXPECT_EQ (target.processor.apvts.state["presetName"].toString(), "kick");
}

TEST (PresetManager, FileIsIndentedXmlWithCrLfAndNoMappings)
{
    TempFolder docs;
    ProcessorWithPresets p (docs.folder);
    p.processor.midiLearn.mappings.push_back ({ 7, 2, "level" });
    p.processor.midiLearn.saveToState();
    p.setPlain ("decay", 800.0f);

    ASSERT_TRUE (p.presets.saveToFile (docs / "first"));
    const auto first = read (docs / "first.gravlok");

    // The declaration, an empty line, then the root, with every break written as CR LF.
    EXPECT_TRUE (first.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMETERS")) << first.substring (0, 80);
    EXPECT_FALSE (first.contains ("MIDI_MAPPINGS"));
    EXPECT_FALSE (first.contains ("presetName")); // no user preset before this save
    // Plain values appear two-space indented with one decimal, so 800 is written as "800.0".
    EXPECT_TRUE (first.contains ("\r\n  <PARAM id=\"decay\" value=\"800.0\"/>"));
    // Every line break is CR LF.
    EXPECT_EQ (first.replace ("\r\n", "").indexOfChar ('\n'), -1);
    EXPECT_EQ (first.replace ("\r\n", "").indexOfChar ('\r'), -1);
    // "<PARAM " with its space does not match "<PARAMETERS". Removing it shortens the text by 7
    // per parameter, 132 * 7 = 924, so each parameter appears exactly once.
    EXPECT_EQ (first.length() - first.replace ("<PARAM ", "").length(), 132 * 7);

    // The root carries the attributes as they stood before this save: the previous preset's name.
    ASSERT_TRUE (p.presets.saveToFile (docs / "second"));
    const auto second = read (docs / "second.gravlok");
    // The second file's root holds the first save's name, which shows that each save updates the
    // name only after writing.
    EXPECT_TRUE (second.contains ("presetIndex=\"-1\""));
    EXPECT_TRUE (second.contains ("presetName=\"first\""));
    // Saving leaves the mapping in the processor and in its state.
    EXPECT_EQ (p.processor.midiLearn.mappings.size(), 1u);
    EXPECT_EQ (p.processor.apvts.state.getChildWithName ("MIDI_MAPPINGS").getNumChildren(), 1);
}

TEST (PresetManager, SavedNameGetsThePresetExtension)
{
    TempFolder docs;
    ProcessorWithPresets p (docs.folder);
    // An extension other than .gravlok, compared without case, is replaced. "Kick.GRAVLOK" is kept
    // as it is, and "deep.kick.wav" loses only its last part.
    const struct { const char* chosen; const char* written; } cases[] = {
        { "kick", "kick.gravlok" },
        { "kick.txt", "kick.gravlok" },
        { "Kick.GRAVLOK", "Kick.GRAVLOK" },
        { "deep.kick.wav", "deep.kick.gravlok" },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (p.presets.saveToFile (docs / c.chosen)) << c.chosen;
        EXPECT_TRUE ((docs / c.written).existsAsFile()) << c.chosen;
        // The current name follows the file actually written, not the name chosen.
        EXPECT_EQ (p.presets.currentName, (docs / c.written).getFileNameWithoutExtension());
    }
    // No file is ever made under the chosen name when its extension was replaced.
    EXPECT_FALSE ((docs / "kick.txt").exists());

    // After a save the dialogs start in that file's folder.
    const auto sub = docs / "sub";
    sub.createDirectory();
    ASSERT_TRUE (p.presets.saveToFile (sub.getChildFile ("x")));
    // presetDir moves to the folder of the last successful save.
    EXPECT_EQ (p.presets.presetDir, sub);
}

TEST (PresetManager, WriteFailureChangesNothingAndLeavesNoFile)
{
    TempFolder docs;
    ProcessorWithPresets p (docs.folder);
    ASSERT_TRUE (p.presets.saveToFile (docs / "before"));
    const auto dirBefore = p.presets.presetDir;

    // A path under a regular file cannot be created; a folder in the target's place cannot be replaced.
    const auto regular = docs / "regular";
    regular.replaceWithText ("not a folder");
    const auto occupied = docs / "occupied.gravlok";
    occupied.createDirectory();
    occupied.getChildFile ("keep").replaceWithText ("keep");

    // An empty juce::File is what a dialog closed without a choice hands over.
    for (const auto& target : { regular.getChildFile ("x.gravlok"), occupied, juce::File() })
    {
        EXPECT_FALSE (p.presets.saveToFile (target)) << target.getFullPathName();
        // A failed save leaves the name, the dialog folder and the stored presetName as the last
        // good save left them.
        EXPECT_EQ (p.presets.currentName, "before");
        EXPECT_EQ (p.presets.presetDir, dirBefore);
        EXPECT_EQ (p.processor.apvts.state["presetName"].toString(), "before");
    }
    EXPECT_EQ (read (regular), "not a folder");
    EXPECT_TRUE (occupied.getChildFile ("keep").existsAsFile());

    // No temporary file is left behind.
    juce::StringArray names;
    for (const auto& f : docs.folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());
    names.sort (false);
    // The sort is case-sensitive, so capitals come first. The preset folder the manager created is
    // also listed.
    EXPECT_EQ (names.joinIntoString (","), "ZN Gravlok Presets,before.gravlok,occupied.gravlok,regular");
}

TEST (PresetManager, AFolderIsNeverASaveTarget)
{
    // Everything below the documents folder: names, kinds, sizes, permissions, contents.
    auto describe = [] (const juce::File& root)
    {
        juce::StringArray lines;
        for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, true))
        {
            // The stat result is not checked; a failed call leaves info zeroed and the mode reads
            // 0.
            struct stat info {};
            ::stat (f.getFullPathName().toRawUTF8(), &info);
            // Folders end with "/" and files carry their content. Permission bits are added, so a
            // changed mode shows up as well.
            lines.add (f.getRelativePathFrom (root) + (f.isDirectory() ? "/" : " " + f.loadFileAsString())
                       + juce::String::formatted (" mode %o", (unsigned) (info.st_mode & 07777)));
        }
        lines.sort (false);
        return lines.joinIntoString ("\n");
    };

    // Each folder named like a preset must survive a save aimed at it. This holds whether it is
    // chosen by its full name, without the extension, or with another extension the save would
    // replace.
    const struct { const char* what; const char* folder; const char* chosen; bool full; bool readOnly; } cases[] = {
        { "empty folder", "empty.gravlok", "empty.gravlok", false, false },
        { "empty folder, chosen without the extension", "bare.gravlok", "bare", false, false },
        { "empty folder, chosen with another extension", "other.gravlok", "other.txt", false, false },
        { "full folder", "full.gravlok", "full.gravlok", true, false },
        { "read-only folder", "locked.gravlok", "locked.gravlok", false, true },
        { "read-only full folder", "lockedfull.gravlok", "lockedfull.gravlok", true, true },
    };

    for (const auto& c : cases)
    {
        TempFolder docs;
        ProcessorWithPresets p (docs.folder);
        ASSERT_TRUE (p.presets.saveToFile (docs / "before"));
        // Scrambled after saving, so the state captured below differs from the saved file and any
        // partial write into the state would show.
        scramble (p, 11);

        const auto folder = docs / c.folder;
        ASSERT_TRUE (folder.createDirectory());
        if (c.full)
        {
            folder.getChildFile ("inside.gravlok").replaceWithText ("<PARAMETERS/>");
            folder.getChildFile ("sub").createDirectory();
            folder.getChildFile ("sub/deeper.txt").replaceWithText ("deeper");
        }
        if (c.readOnly)
            ASSERT_TRUE (folder.setReadOnly (true, false));

        const auto filesBefore = describe (docs.folder);
        // The whole state as XML, so presetName and presetIndex are covered too.
        const auto stateBefore = p.processor.apvts.copyState().toXmlString();

        EXPECT_FALSE (p.presets.saveToFile (docs / c.chosen)) << c.what;
        EXPECT_TRUE (folder.isDirectory()) << c.what;
        EXPECT_EQ (describe (docs.folder), filesBefore) << c.what;
        EXPECT_EQ (p.processor.apvts.copyState().toXmlString(), stateBefore) << c.what;
        EXPECT_EQ (p.presets.currentName, "before") << c.what;
        // presetDir stays the documents folder where "before" was saved.
        EXPECT_EQ (p.presets.presetDir, docs.folder) << c.what;

        // Write permission is restored recursively so the folder and its contents can be deleted
        // afterwards.
        folder.setReadOnly (false, true);
    }
}

TEST (PresetManager, LoadingSetsWhatTheFileNamesAndClampsIt)
{
    TempFolder docs;
    struct Case
    {
        const char* what;
        const char* xml;
        std::map<juce::String, float> expected; // plain values; every other parameter keeps its value
    };
    // Cases traced: decay 5000 clamps to 2000, a missing decay reads 0 and clamps to its minimum
    // of 20, and "12.5xyz" reads its leading 12.5. Root attributes are loaded as values, while
    // presetIndex, presetName and the MIDI_MAPPINGS child are skipped. A lower-case param child is
    // not read, so glide keeps its value.
    const Case cases[] = {
        { "lower-case PARAMS root with values as attributes",
          "<params tune=\"-5\" decay=\"800\"/>", { { "tune", -5.0f }, { "decay", 800.0f } } },
        { "unknown identifiers are skipped, the rest loads",
          "<PARAMETERS><PARAM id=\"nosuch\" value=\"3\"/><PARAM id=\"glide\" value=\"250\"/>"
          "<PARAM id=\"mod3_on\" value=\"1\"/></PARAMETERS>",
          { { "glide", 250.0f }, { "mod3_on", 1.0f } } },
        { "values beyond the range are clamped to it",
          "<PARAMETERS><PARAM id=\"decay\" value=\"5000\"/><PARAM id=\"tune\" value=\"1e300\"/>"
          "<PARAM id=\"level\" value=\"-inf\"/></PARAMETERS>",
          { { "decay", 2000.0f }, { "tune", 24.0f }, { "level", -24.0f } } },
        { "text without a number, nan and a missing value read as 0",
          "<PARAMETERS><PARAM id=\"fine\" value=\"abc\"/><PARAM id=\"tune\" value=\"nan\"/>"
          "<PARAM id=\"decay\"/><PARAM id=\"click\" value=\"12.5xyz\"/></PARAMETERS>",
          { { "fine", 0.0f }, { "tune", 0.0f }, { "decay", 20.0f }, { "click", 12.5f } } },
        { "declaration, instructions and comments before the root, comments and character data inside",
          "<?xml version=\"1.0\"?><?app x?><!-- saved --><PARAMETERS tune=\"2\" glide=\"a/>b\"><!-- c --><![CDATA[<x>]]>"
          "<PARAM id=\"decay\" value=\"700\"/></PARAMETERS>",
          { { "tune", 2.0f }, { "glide", 0.0f }, { "decay", 700.0f } } },
        { "root bookkeeping attributes and the mappings child are not parameters",
          "<PARAMETERS presetIndex=\"7\" presetName=\"x\" tone=\"5000\"><MIDI_MAPPINGS><MAP cc=\"1\" ch=\"1\" "
          "param=\"tune\"/></MIDI_MAPPINGS><param id=\"glide\" value=\"9\"/></PARAMETERS>",
          { { "tone", 5000.0f } } },
    };

    for (const auto& c : cases)
    {
        ProcessorWithPresets p (docs.folder);
        // Scrambling first makes a value set back to a default, such as tune 0, differ from what
        // was there.
        scramble (p, 5);
        const auto before = p.snapshot();
        const auto file = docs / "case.gravlok";
        file.replaceWithText (c.xml);

        ASSERT_TRUE (p.presets.loadFromFile (file)) << c.what;
        // Every parameter is checked. Listed ones must match after clamping, and all others must
        // still hold their scrambled value.
        for (const auto& [id, value] : p.snapshot())
        {
            const auto it = c.expected.find (id);
            if (it != c.expected.end())
                EXPECT_FLOAT_EQ (value, it->second) << c.what << ": " << id;
            else
                EXPECT_EQ (value, before.at (id)) << c.what << ": " << id << " changed";
        }
        EXPECT_TRUE (p.processor.midiLearn.mappings.empty()) << c.what;
        EXPECT_EQ (p.presets.currentName, "case");
        // Each successful load also resets presetIndex to -1.
        EXPECT_EQ ((int) p.processor.apvts.state["presetIndex"], -1);
    }
}

TEST (PresetManager, UnusableFilesAreIgnoredSilently)
{
    TempFolder docs;
    // Opening tags nested 100000 deep, never closed.
    const auto deep = juce::String::repeatedString ("<a>", 100000);

    // Every case must be refused and leave values, name, dialog folder and stored name as the
    // known save left them.
    const struct { const char* what; juce::String name; juce::String content; } cases[] = {
        { "empty file", "empty.gravlok", "" },
        { "not XML", "text.gravlok", "just some words" },
        { "truncated XML", "cut.gravlok", "<PARAMETERS><PARAM id=\"tune\" value=\"3\"" },
        { "foreign root", "foreign.gravlok", "<PRESET tune=\"3\"/>" },
        { "state blob root only in part", "partial.gravlok", "<PARAMETERSX tune=\"3\"/>" },
        { "wrong extension", "good.xml", "<PARAMETERS tune=\"3\"/>" },
        { "nested far too deep", "deep.gravlok", "<PARAMETERS tune=\"3\">" + deep },
        // The XML reader would never return from this one.
        { "processing instruction inside an element", "pi.gravlok", "<PARAMETERS tune=\"3\"><?x?>text</PARAMETERS>" },
        { "document type with entities", "dtd.gravlok",
          "<!DOCTYPE PARAMETERS [<!ENTITY e \"<PARAM id='tune' value='3'/>\">]><PARAMETERS>&e;</PARAMETERS>" },
    };

    ProcessorWithPresets p (docs.folder);
    scramble (p, 3);
    // The save sets the name "known" and the dialog folder that every refused load must leave
    // alone.
    ASSERT_TRUE (p.presets.saveToFile (docs / "known"));
    const auto before = p.snapshot();
    const auto stateBefore = p.processor.apvts.state.createCopy();

    auto expectUnchanged = [&] (const juce::String& what)
    {
        EXPECT_EQ (p.snapshot(), before) << what;
        EXPECT_EQ (p.presets.currentName, "known") << what;
        EXPECT_EQ (p.presets.presetDir, docs.folder) << what;
        EXPECT_EQ (p.processor.apvts.state["presetName"].toString(), "known") << what;
    };

    for (const auto& c : cases)
    {
        const auto file = docs / c.name;
        file.replaceWithText (c.content);
        EXPECT_FALSE (p.presets.loadFromFile (file)) << c.what;
        expectUnchanged (c.what);
    }

    const auto folder = docs / "folder.gravlok";
    // A folder that carries the preset extension is not a file to load.
    folder.createDirectory();
    EXPECT_FALSE (p.presets.loadFromFile (folder));
    expectUnchanged ("a folder");

    // Only a regular file is read, and opening never waits: a link to a device without end, a pipe
    // no one writes to. (Either would simply hang a loader that waited.)
    const auto zero = docs / "zero.gravlok";
    // /dev/zero never ends, so a loader that read until the end would never return.
    ASSERT_EQ (::symlink ("/dev/zero", zero.getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE (p.presets.loadFromFile (zero));
    expectUnchanged ("a link to /dev/zero");
    const auto pipe = docs / "x.gravlok";
    // A FIFO with no writer; opening it for reading in blocking mode would wait.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (p.presets.loadFromFile (pipe));
    expectUnchanged ("a named pipe");

    // A file just past the size limit, its declared size the same as its content.
    const auto big = docs / "big.gravlok";
    // The root plus maxBytes spaces, so the file is larger than the limit by the root's length.
    big.replaceWithText ("<PARAMETERS tune=\"3\"/>" + juce::String::repeatedString (" ", (int) gravlok::XmlLimits().maxBytes));
    EXPECT_FALSE (p.presets.loadFromFile (big));
    expectUnchanged ("a file past the size limit");
    EXPECT_FALSE (p.presets.loadFromFile (docs / "missing.gravlok"));
    expectUnchanged ("a missing file");
    // An empty file, as a cancelled dialog hands over, is refused like a missing one.
    EXPECT_FALSE (p.presets.loadFromFile (juce::File()));
    expectUnchanged ("a cancelled dialog");

    // A link to a preset is read as the preset.
    const auto link = docs / "link.gravlok";
    ASSERT_EQ (::symlink ((docs / "known.gravlok").getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    // A link is followed to the preset it points at, and the current name comes from the link's
    // own name.
    EXPECT_TRUE (p.presets.loadFromFile (link));
    EXPECT_EQ (p.presets.currentName, "link");
}

// A file name may hold any bytes but "/" and zero. The name goes into the state as text the state
// reads back: bytes that are not UTF-8 (here an encoded surrogate) become U+FFFD, and a save restores
// into a fresh instance as the same bytes.
TEST (PresetManager, FileNameThatIsNotUtf8BecomesStateText)
{
    TempFolder docs;
    ProcessorWithPresets source (docs.folder);
    scramble (source, 21);
    ASSERT_TRUE (source.presets.saveToFile (docs / "plain"));

    // Three bytes that are not valid UTF-8, placed before the extension.
    const char rawName[] = "Kick\xed\xa0\x80.gravlok";
    // sizeof counts the terminating zero, so one is taken off.
    const auto file = docs.folder.getChildFile (juce::String::fromUTF8 (rawName, (int) sizeof (rawName) - 1));
    ASSERT_TRUE ((docs / "plain.gravlok").copyFileTo (file));
    ASSERT_TRUE (file.existsAsFile());

    ProcessorWithPresets target (docs.folder);
    ASSERT_TRUE (target.presets.loadFromFile (file));
    // Each of the three bytes becomes its own U+FFFD.
    const auto expected = juce::String ("Kick") + juce::String::repeatedString (juce::String::charToString (0xFFFD), 3);
    EXPECT_EQ (target.presets.currentName, expected);
    EXPECT_EQ (target.processor.apvts.state["presetName"].toString(), expected);

    // The state holding the replaced name must read back the same in a fresh instance.
    expectFreshInstanceReadsBack (target.processor, "preset named from a file name that is not UTF-8");
}

TEST (PresetManager, EditorOwnsOneAndItsDialogsReplaceEachOther)
{
    EditorFixture f;
    auto& content = f.content();
    auto* pm = GravlokContentFeatureAccess::presetManager (content);
    ASSERT_NE (pm, nullptr);
    // The editor's manager uses the user documents folder and has already created its preset
    // folder there.
    EXPECT_EQ (pm->presetDir,
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("ZN Gravlok Presets"));
    EXPECT_TRUE (pm->presetDir.isDirectory());
    // The tests run with a home of their own, so this folder is not the user's.
    EXPECT_TRUE (pm->presetDir.isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory)))
        << pm->presetDir.getFullPathName();

    // The save button and both menu items open a chooser; each launch replaces the previous one.
    GravlokContentFeatureAccess::saveButton (content).onClick();
    auto* first = GravlokContentFeatureAccess::fileChooser (content);
    ASSERT_NE (first, nullptr);
    // Each launch swaps the held chooser for a new one, and one is always open afterwards.
    GravlokContentFeatureAccess::mainMenuResult (content, gravlok::menuLoadPreset);
    EXPECT_NE (GravlokContentFeatureAccess::fileChooser (content), nullptr);
    GravlokContentFeatureAccess::mainMenuResult (content, gravlok::menuSavePreset);
    EXPECT_NE (GravlokContentFeatureAccess::fileChooser (content), nullptr);

    // Closing the editor with a dialog open takes the dialog with it.
    f.editor.reset();
    pumpMessages (50);
    dismissModals();
    EXPECT_EQ (numModal(), 0);
}
