// Preset and sample files whose names are not UTF-8, as an archive made elsewhere leaves them. File
// names are bytes; a dialog hands the completions text, in which each byte that is not part of a
// valid UTF-8 sequence reads as U+FFFD. The completions take that text's bytes as the path. This
// program also runs under AddressSanitizer. Paths are built and listed here as bytes.

#include "FeatureTestAccess.h"
#include "Parameters.h"
#include "SampleCloner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include <sys/stat.h>

using namespace gravlok::test;

namespace
{
const std::string kReplacement = "\xEF\xBF\xBD"; // U+FFFD as UTF-8

// What a dialog hands over for a path: its text.
juce::File fileAt (const std::string& bytes)
{
    return juce::File::createFileWithoutCheckingPath (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()));
}

std::set<std::string> namesIn (const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator (folder))
        names.insert (entry.path().filename().native());
    return names;
}

std::set<std::string> pathsUnder (const std::string& folder)
{
    std::set<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator (folder))
        paths.insert (entry.path().native());
    return paths;
}

struct ProcessorWithPresets
{
    explicit ProcessorWithPresets (const std::string& documents) : presets (processor, juce::File (documents)) {}

    std::map<juce::String, float> values()
    {
        std::map<juce::String, float> v;
        for (const auto& id : gravlok::parameterIds())
            v[id] = processor.apvts.getRawParameterValue (id)->load();
        return v;
    }

    void scramble (int seed)
    {
        juce::Random random (seed);
        for (const auto& id : gravlok::parameterIds())
            processor.apvts.getParameter (id)->setValueNotifyingHost (random.nextFloat());
    }

    std::string stateName() { return processor.apvts.state["presetName"].toString().toStdString(); }

    ZNGravlokAudioProcessor processor;
    PresetManager presets;
};
} // namespace

// Each case saves under the chosen name, saves again over the file that wrote (as when it is picked
// in the dialog to be overwritten), and loads that file into a fresh instance. The file written is
// named as the dialog showed the chosen name, each byte that is not UTF-8 as U+FFFD; the preset's
// name is that file name but the extension, and the next dialog starts in the file's folder.
TEST (PresetFileNames, SaveAndLoadUnderTheNameTheDialogShows)
{
    const auto r = kReplacement;
    struct Case
    {
        const char* what;
        std::string folder, chosen, written, name;
    };
    const Case cases[] = {
        { "UTF-8 names", "M\xC3\xBCsik", "Gr\xC3\xBCn Kick", "Gr\xC3\xBCn Kick.gravlok", "Gr\xC3\xBCn Kick" },
        { "a Windows-1252 euro sign", "presets", "Kick 5\x80 Sub", "Kick 5" + r + " Sub.gravlok", "Kick 5" + r + " Sub" },
        { "a Latin-1 letter", "presets", "Caf\xE9 Kick.gravlok", "Caf" + r + " Kick.gravlok", "Caf" + r + " Kick" },
        { "the overlong pair C0 80", "presets", "Kick \xC0\x80", "Kick " + r + r + ".gravlok", "Kick " + r + r },
        { "an overlong digit", "presets", "Bass \xC0\xB0 Sub", "Bass " + r + r + " Sub.gravlok", "Bass " + r + r + " Sub" },
        { "an encoded surrogate", "presets", "Kick\xED\xA0\x80.gravlok", "Kick" + r + r + r + ".gravlok", "Kick" + r + r + r },
        { "a sequence cut short, another extension", "presets", "Kick \xE2\x82.txt", "Kick " + r + r + ".gravlok", "Kick " + r + r },
        { "an upper-case extension", "presets", "Sub\x80.GRAVLOK", "Sub" + r + ".GRAVLOK", "Sub" + r },
        { "a name whose F0 announces three bytes", "presets", "Kick\xF0.gravlok", "Kick" + r + ".gravlok", "Kick" + r },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder root;
        const auto rootPath = root.folder.getFullPathName().toStdString();
        const auto folder = rootPath + "/" + c.folder;
        ASSERT_EQ (::mkdir (folder.c_str(), 0755), 0);

        ProcessorWithPresets source (rootPath);
        const juce::File expectedDir (juce::String::fromUTF8 (folder.data(), (int) folder.size()));

        source.scramble (1);
        ASSERT_TRUE (source.presets.saveToFile (fileAt (folder + "/" + c.chosen)));
        source.scramble (2);
        ASSERT_TRUE (source.presets.saveToFile (fileAt (folder + "/" + c.written)));
        EXPECT_EQ (namesIn (folder), std::set<std::string> { c.written }); // no temporary file left
        EXPECT_EQ (source.presets.currentName.toStdString(), c.name);
        EXPECT_EQ (source.stateName(), c.name);
        EXPECT_EQ (source.presets.presetDir, expectedDir);
        expectFreshInstanceReadsBack (source.processor, std::string (c.what) + ", saved");

        ProcessorWithPresets target (rootPath);
        ASSERT_TRUE (target.presets.loadFromFile (fileAt (folder + "/" + c.written)));
        EXPECT_EQ (target.values(), source.values()); // the second save's values
        EXPECT_EQ (target.presets.currentName.toStdString(), c.name);
        EXPECT_EQ (target.stateName(), c.name);
        EXPECT_EQ (target.presets.presetDir, expectedDir);
        expectFreshInstanceReadsBack (target.processor, std::string (c.what) + ", loaded");
    }
}

// Picks that are no preset change nothing: a preset under another extension, and a folder where the
// file would be. They stand in a UTF-8 folder under the text the dialog hands over, so each pick
// reaches them and only its refusal stops it.
TEST (PresetFileNames, RefusalsChangeNothing)
{
    TempFolder root;
    const auto rootPath = root.folder.getFullPathName().toStdString();
    const auto folder = rootPath + "/M\xC3\xBCsik";
    ASSERT_EQ (::mkdir (folder.c_str(), 0755), 0);
    ASSERT_EQ (::mkdir ((folder + "/Kick" + kReplacement + ".gravlok").c_str(), 0755), 0);

    ProcessorWithPresets p (rootPath);
    p.scramble (3);
    ASSERT_TRUE (p.presets.saveToFile (fileAt (rootPath + "/plain")));
    std::filesystem::copy_file (rootPath + "/plain.gravlok", folder + "/Kick" + kReplacement + ".txt");
    p.scramble (4); // a load of the copy would show
    const auto before = p.values();
    const auto dir = p.presets.presetDir;

    EXPECT_FALSE (p.presets.loadFromFile (fileAt (folder + "/Kick\x80.txt")));
    EXPECT_FALSE (p.presets.loadFromFile (fileAt (folder + "/Kick\x80.gravlok")));
    EXPECT_FALSE (p.presets.saveToFile (fileAt (folder + "/Kick\x80")));
    EXPECT_EQ (p.values(), before);
    EXPECT_EQ (p.stateName(), "plain");
    EXPECT_EQ (p.presets.presetDir, dir);
    EXPECT_EQ (namesIn (folder), (std::set<std::string> { "Kick" + kReplacement + ".gravlok", "Kick" + kReplacement + ".txt" }));
    EXPECT_TRUE (namesIn (folder + "/Kick" + kReplacement + ".gravlok").empty());
    EXPECT_EQ (namesIn (rootPath), (std::set<std::string> { "M\xC3\xBCsik", "ZN Gravlok Presets", "plain.gravlok" }));
}

// A file saved under the name a dialog showed stands beside the one picked, whose bytes show alike.
// The text either dialog hands over for them names the saved file: a load reads it, a save replaces
// it, a clone analyses it. The other is never read or written.
TEST (PresetFileNames, TheTextNamesTheFileOfItsBytesNotItsTwin)
{
    const auto r = kReplacement;
    enum class Action
    {
        load,
        save,
        clone
    };
    struct Case
    {
        const char* what;
        std::string twin, named; // paths under the root, as bytes
        Action action;
    };
    const Case cases[] = {
        { "a preset loaded", "Caf\xE9 Kick.gravlok", "Caf" + r + " Kick.gravlok", Action::load },
        { "a preset saved over", "Caf\xE9 Kick.gravlok", "Caf" + r + " Kick.gravlok", Action::save },
        { "a preset in a folder loaded", "M\xFCsik/Kick.gravlok", "M" + r + "sik/Kick.gravlok", Action::load },
        { "a preset in a folder saved over", "M\xFCsik/Kick.gravlok", "M" + r + "sik/Kick.gravlok", Action::save },
        { "a sample cloned", "Kick 5\x80 Sub.wav", "Kick 5" + r + " Sub.wav", Action::clone },
        { "a sample in a folder cloned", "M\xFCsik/Kick.wav", "M" + r + "sik/Kick.wav", Action::clone },
    };
    const auto presetText = [] (int tune)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS><PARAM id=\"tune\" value=\""
               + std::to_string (tune) + "\"/></PARAMETERS>\n";
    };
    const auto write = [] (const std::string& path, const std::string& content)
    {
        std::ofstream (path, std::ios::binary) << content;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder root;
        const auto rootPath = root.folder.getFullPathName().toStdString() + "/";
        // The twin would be told apart if it were read: another tune, or no audio at all.
        const bool preset = c.action != Action::clone;
        for (const auto& path : { c.twin, c.named })
            std::filesystem::create_directories (std::filesystem::path (rootPath + path).parent_path());
        write (rootPath + c.twin, preset ? presetText (-7) : "RIFF, but no sample");
        if (preset)
            write (rootPath + c.named, presetText (5));
        else
            ASSERT_TRUE (writeKickWav (rootPath + c.named));
        const auto twinBefore = contentOf (rootPath + c.twin);
        const auto namedBefore = contentOf (rootPath + c.named);

        // What a dialog hands over for the twin's path is the text of the saved file's.
        const auto handedOver = fileAt (rootPath + c.twin);
        ASSERT_EQ (handedOver.getFullPathName().toStdString(), rootPath + c.named);

        ProcessorWithPresets p (root.folder.getFullPathName().toStdString());
        const auto pathsBefore = pathsUnder (rootPath);
        if (c.action == Action::load)
        {
            EXPECT_TRUE (p.presets.loadFromFile (handedOver));
            EXPECT_EQ (p.processor.apvts.getRawParameterValue ("tune")->load(), 5.0f);
            EXPECT_EQ (contentOf (rootPath + c.named), namedBefore);
        }
        else if (c.action == Action::save)
        {
            p.scramble (5);
            EXPECT_TRUE (p.presets.saveToFile (handedOver));
            ProcessorWithPresets reader (root.folder.getFullPathName().toStdString());
            EXPECT_TRUE (reader.presets.loadFromFile (handedOver));
            EXPECT_EQ (reader.values(), p.values());
        }
        else
        {
            EXPECT_EQ (gravlok::SampleCloner::cloneFile (handedOver, p.processor), gravlok::SampleCloner::Outcome::applied);
            EXPECT_EQ (contentOf (rootPath + c.named), namedBefore);
        }
        EXPECT_EQ (contentOf (rootPath + c.twin), twinBefore);
        EXPECT_EQ (pathsUnder (rootPath), pathsBefore); // nothing new, no temporary file left
    }
}

// The preset folder is made in the documents folder of the home, as the framework names it, and a
// missing documents folder in the home: only where that folder exists. A home named in bytes that
// are not UTF-8 is named with U+FFFD for them, a folder that is not there; nothing is then made,
// there or anywhere else, and the dialogs start at the missing folder, where they can.
TEST (PresetFolder, IsMadeOnlyInAHomeThatExistsAsNamed)
{
    struct Case
    {
        const char* what;
        std::string home;
        bool documents, made;
    };
    const Case cases[] = {
        { "a Latin-1 home", "J\xF6rg", false, false },
        { "a Latin-1 home with Documents", "J\xF6rg", true, false },
        { "a home with byte 80", "user \x80", false, false },
        { "a home with byte 80 and Documents", "user \x80", true, false },
        { "a UTF-8 home", "J\xC3\xB6rg", false, true },
        { "a UTF-8 home with Documents", "J\xC3\xB6rg", true, true },
    };
    const char* previous = std::getenv ("HOME");
    const std::string previousHome = previous != nullptr ? previous : "";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder parent;
        const auto parentPath = parent.folder.getFullPathName().toStdString();
        const auto home = parentPath + "/" + c.home;
        ASSERT_EQ (::mkdir (home.c_str(), 0755), 0);
        if (c.documents)
            ASSERT_EQ (::mkdir ((home + "/Documents").c_str(), 0755), 0);
        const auto homeBefore = namesIn (home);
        setenv ("HOME", home.c_str(), 1);
        {
            ZNGravlokAudioProcessor processor;
            const PresetManager presets (processor);
            const auto expectedDir = fileAt (home).getChildFile ("Documents").getChildFile ("ZN Gravlok Presets");
            EXPECT_EQ (presets.presetDir, expectedDir);
            EXPECT_EQ (presets.presetDir.isDirectory(), c.made);
        }
        setenv ("HOME", previousHome.c_str(), 1);

        EXPECT_EQ (namesIn (parentPath), std::set<std::string> { c.home });
        if (c.made)
        {
            EXPECT_EQ (namesIn (home), std::set<std::string> { "Documents" });
            EXPECT_EQ (namesIn (home + "/Documents"), std::set<std::string> { "ZN Gravlok Presets" });
        }
        else
        {
            EXPECT_EQ (namesIn (home), homeBefore);
            if (c.documents)
                EXPECT_TRUE (namesIn (home + "/Documents").empty());
        }
    }
}

// The sample dialog's completion is handed that text too: a sample whose name is not UTF-8, in a
// folder whose name is not UTF-8, cannot be named by it, and nothing changes.
TEST (SampleFileNames, ASampleTheDialogCannotNameChangesNothing)
{
    TempFolder root;
    const auto rootPath = root.folder.getFullPathName().toStdString();
    const auto folder = rootPath + "/M\xFCsik";
    ASSERT_EQ (::mkdir (folder.c_str(), 0755), 0);
    const auto named = folder + "/Kick 5\x80 Sub.wav";
    ASSERT_TRUE (writeKickWav (named));

    ZNGravlokAudioProcessor processor;
    auto& glide = *processor.apvts.getParameter ("glide");
    glide.setValueNotifyingHost (0.5f);
    EXPECT_EQ (gravlok::SampleCloner::cloneFile (fileAt (named), processor), gravlok::SampleCloner::Outcome::ignored);
    EXPECT_EQ (glide.getValue(), 0.5f);
    EXPECT_EQ (namesIn (folder), std::set<std::string> { "Kick 5\x80 Sub.wav" });
}
