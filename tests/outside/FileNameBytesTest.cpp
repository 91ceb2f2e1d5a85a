// Preset and sample files whose names are not UTF-8, as an archive made elsewhere leaves them. File
// names are bytes; a dialog hands the completions text, in which each byte that is not part of a
// valid UTF-8 sequence reads as U+FFFD. The completions take that text's bytes as the path. This
// program also runs under AddressSanitizer. Paths are built and listed here as bytes.

#include "FeatureTestAccess.h"
#include "Parameters.h"
#include "SampleCloner.h"

#include <gtest/gtest.h>

#include <filesystem>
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

// Picks in a folder whose name is not UTF-8 change nothing: the dialog hands over a folder that does
// not exist (and the names in it are no presets: another extension, a folder in the file's place).
TEST (PresetFileNames, RefusalsChangeNothing)
{
    TempFolder root;
    const auto rootPath = root.folder.getFullPathName().toStdString();
    const auto folder = rootPath + "/M\xFCsik";
    ASSERT_EQ (::mkdir (folder.c_str(), 0755), 0);
    ASSERT_EQ (::mkdir ((folder + "/Kick\x80.gravlok").c_str(), 0755), 0);

    ProcessorWithPresets p (rootPath);
    p.scramble (3);
    ASSERT_TRUE (p.presets.saveToFile (fileAt (rootPath + "/plain")));
    std::filesystem::copy_file (rootPath + "/plain.gravlok", folder + "/Kick\x80.txt");
    const auto before = p.values();
    const auto dir = p.presets.presetDir;

    EXPECT_FALSE (p.presets.loadFromFile (fileAt (folder + "/Kick\x80.txt")));
    EXPECT_FALSE (p.presets.loadFromFile (fileAt (folder + "/Kick\x80.gravlok")));
    EXPECT_FALSE (p.presets.saveToFile (fileAt (folder + "/Kick\x80")));
    EXPECT_EQ (p.values(), before);
    EXPECT_EQ (p.stateName(), "plain");
    EXPECT_EQ (p.presets.presetDir, dir);
    EXPECT_EQ (namesIn (folder), (std::set<std::string> { "Kick\x80.gravlok", "Kick\x80.txt" }));
    EXPECT_EQ (namesIn (rootPath), (std::set<std::string> { "M\xFCsik", "ZN Gravlok Presets", "plain.gravlok" }));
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
