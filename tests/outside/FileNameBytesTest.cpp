// Preset and sample files whose names are not UTF-8, as an archive made elsewhere leaves them. File
// names are bytes; the framework's string code assumes UTF-8 and can write past its buffers on
// other bytes, so this program also runs under AddressSanitizer. Paths are built and listed here as
// bytes too, never through the framework's string operations.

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

// What a dialog hands over: the path's bytes as they are.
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
// in the dialog to be overwritten), and loads that file into a fresh instance. The preset's name is
// the whole file name but the extension, each byte that is not UTF-8 shown as U+FFFD; the next
// dialog starts in the file's folder when that can be named as text, else where it started.
TEST (PresetFileNames, SaveAndLoadUnderTheChosenBytes)
{
    const auto r = kReplacement;
    struct Case
    {
        const char* what;
        std::string folder, chosen, written, name;
        bool folderIsText;
    };
    const Case cases[] = {
        { "UTF-8 names", "M\xC3\xBCsik", "Gr\xC3\xBCn Kick", "Gr\xC3\xBCn Kick.gravlok", "Gr\xC3\xBCn Kick", true },
        { "a Windows-1252 euro sign", "presets", "Kick 5\x80 Sub", "Kick 5\x80 Sub.gravlok", "Kick 5" + r + " Sub", true },
        { "a Latin-1 letter", "presets", "Caf\xE9 Kick.gravlok", "Caf\xE9 Kick.gravlok", "Caf" + r + " Kick", true },
        { "the overlong pair C0 80", "presets", "Kick \xC0\x80", "Kick \xC0\x80.gravlok", "Kick " + r + r, true },
        { "an overlong digit", "presets", "Bass \xC0\xB0 Sub", "Bass \xC0\xB0 Sub.gravlok", "Bass " + r + r + " Sub", true },
        { "an encoded surrogate", "presets", "Kick\xED\xA0\x80.gravlok", "Kick\xED\xA0\x80.gravlok", "Kick" + r + r + r, true },
        { "a sequence cut short, another extension", "presets", "Kick \xE2\x82.txt", "Kick \xE2\x82.gravlok", "Kick " + r + r, true },
        { "an upper-case extension", "presets", "Sub\x80.GRAVLOK", "Sub\x80.GRAVLOK", "Sub" + r, true },
        { "a folder that is not UTF-8", "M\xFCsik", "Kick.gravlok", "Kick.gravlok", "Kick", false },
        { "folder and name not UTF-8", "M\xFCsik", "Gr\xFCn", "Gr\xFCn.gravlok", "Gr" + r + "n", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder root;
        const auto rootPath = root.folder.getFullPathName().toStdString();
        const auto folder = rootPath + "/" + c.folder;
        ASSERT_EQ (::mkdir (folder.c_str(), 0755), 0);

        ProcessorWithPresets source (rootPath);
        const auto sourceStart = source.presets.presetDir;
        const auto expectedDir = [&] (const juce::File& start)
        { return c.folderIsText ? juce::File (juce::String::fromUTF8 (folder.data(), (int) folder.size())) : start; };

        source.scramble (1);
        ASSERT_TRUE (source.presets.saveToFile (fileAt (folder + "/" + c.chosen)));
        source.scramble (2);
        ASSERT_TRUE (source.presets.saveToFile (fileAt (folder + "/" + c.written)));
        EXPECT_EQ (namesIn (folder), std::set<std::string> { c.written }); // no temporary file left
        EXPECT_EQ (source.presets.currentName.toStdString(), c.name);
        EXPECT_EQ (source.stateName(), c.name);
        EXPECT_EQ (source.presets.presetDir, expectedDir (sourceStart));
        expectFreshInstanceReadsBack (source.processor, std::string (c.what) + ", saved");

        ProcessorWithPresets target (rootPath);
        const auto targetStart = target.presets.presetDir;
        ASSERT_TRUE (target.presets.loadFromFile (fileAt (folder + "/" + c.written)));
        EXPECT_EQ (target.values(), source.values()); // the second save's values
        EXPECT_EQ (target.presets.currentName.toStdString(), c.name);
        EXPECT_EQ (target.stateName(), c.name);
        EXPECT_EQ (target.presets.presetDir, expectedDir (targetStart));
        expectFreshInstanceReadsBack (target.processor, std::string (c.what) + ", loaded");
    }
}

// Refusals on such names change nothing: another extension, a folder in the file's place.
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
}

// The sample dialog's completion reads such a file too.
TEST (SampleFileNames, CloneFromAFileWhoseNameIsNotUtf8)
{
    TempFolder root;
    const auto rootPath = root.folder.getFullPathName().toStdString();
    const auto folder = rootPath + "/M\xFCsik";
    ASSERT_EQ (::mkdir (folder.c_str(), 0755), 0);

    // A plain kick: a sine falling from 200 Hz to 50 Hz under a decaying envelope.
    constexpr double rate = 44100.0;
    juce::AudioBuffer<float> kick (1, (int) rate);
    double phase = 0.0;
    for (int i = 0; i < kick.getNumSamples(); ++i)
    {
        const double t = i / rate;
        phase += juce::MathConstants<double>::twoPi * (50.0 + 150.0 * std::exp (-t / 0.03)) / rate;
        kick.setSample (0, i, (float) (0.8 * std::exp (-t / 0.3) * std::sin (phase)));
    }
    {
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream> (juce::File (rootPath + "/kick.wav"));
        ASSERT_TRUE (stream->openedOk());
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (kick, 0, kick.getNumSamples()));
    }
    const auto named = folder + "/Kick 5\x80 Sub.wav";
    std::filesystem::rename (rootPath + "/kick.wav", named);

    ZNGravlokAudioProcessor processor;
    EXPECT_EQ (gravlok::SampleCloner::cloneFile (fileAt (named), processor), gravlok::SampleCloner::Outcome::applied);
}
