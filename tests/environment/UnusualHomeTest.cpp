// The editor in a session whose folders are named in bytes that are not UTF-8: the home, the data
// folder, the working folder, and font files in the folders the framework scans for fonts. The
// framework's string code assumed UTF-8 and wrote past its buffers on such names: in the font scan
// of the first text drawn, and wherever the home folder is looked up (the preset manager's folder,
// the clone dialog's start folder). This program runs under AddressSanitizer too, which is the real
// check. The framework names the home with U+FFFD for the byte, a folder that is not there: the
// preset folder cannot be made, and nothing may appear beside the home instead. The framework reads
// these folders and scans the fonts once per process, so main() puts them in place, as bytes,
// before the framework starts: hence a program and a main of its own.

#include "EditorTestAccess.h"
#include "FeatureTestAccess.h"
#include "HostHarness.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

const std::string kReplacement = "\xEF\xBF\xBD"; // U+FFFD as UTF-8
const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Each byte 0x80 read as U+FFFD: what the framework hands back for such a name.
std::string asTheFrameworkReadsIt (const std::string& bytes)
{
    std::string text;
    for (char c : bytes)
        text += c == '\x80' ? kReplacement : std::string (1, c);
    return text;
}

juce::String fromUtf8 (const std::string& text) { return juce::String::fromUTF8 (text.data(), (int) text.size()); }

// The unusual folders, made with byte-level calls only (the framework's string code must not be
// what names them) and removed with a walk that takes names as bytes.
class UnusualSession
{
public:
    bool setUp()
    {
        const char* tmp = std::getenv ("TMPDIR");
        std::string pattern = std::string (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/gravlok-env-XXXXXX";
        if (mkdtemp (pattern.data()) == nullptr)
            return fail ("cannot create a temporary folder under " + pattern);
        root = pattern;
        if (getcwd (previousWorkingFolder, sizeof (previousWorkingFolder)) == nullptr)
            previousWorkingFolder[0] = '\0';

        // Every name goes on well past the byte: the unpatched framework sized its copy up to the
        // byte and wrote the rest past the end, and a short rest stays inside the allocation's
        // rounding, unnoticed.
        home = root + "/Kick 5\x80 Sub, the home of the session";
        data = root + "/Kick 5\x80 Sub, the data folder of the session";
        work = root + "/Kick 5\x80 Sub, the working folder of the session";

        // Fonts in every folder the scan reads from the session: the home's font folder, the data
        // folder's, and the working folder.
        const std::string fontNames[] = { "Kick 5\x80 Sub.ttf", "\x80" + std::string (200, 'k') + ".ttf" };
        for (const auto& folder : { home + "/.fonts", data + "/fonts", work })
            for (const auto& name : fontNames)
                if (! copyFont (folder, name))
                    return false;

        // The framework names the data folder with U+FFFD for the byte, which is another folder;
        // made here, so that the scan does reach font files whose own names hold the byte.
        for (const auto& name : fontNames)
            if (! copyFont (asTheFrameworkReadsIt (data) + "/fonts", name))
                return false;

        // No zenity or kdialog on any machine: the clone dialog is then the framework's own browser,
        // which reads the start folder itself. The framework looks them up with `which`.
        const auto bin = root + "/bin";
        std::error_code error;
        fs::create_directories (bin, error);
        fs::create_symlink ("/usr/bin/which", bin + "/which", error);
        if (error)
            return fail ("cannot link " + bin + "/which: " + error.message());

        setenv ("HOME", home.c_str(), 1);
        setenv ("XDG_DATA_HOME", data.c_str(), 1);
        setenv ("PATH", bin.c_str(), 1);
        if (chdir (work.c_str()) != 0)
            return fail ("cannot enter " + work);
        madeInRoot = namesIn (root);
        return true;
    }

    static std::set<std::string> namesIn (const std::string& folder)
    {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator (folder, error))
            names.insert (entry.path().filename().native());
        return names;
    }

    ~UnusualSession()
    {
        if (root.empty())
            return;
        if (previousWorkingFolder[0] != '\0' && chdir (previousWorkingFolder) != 0)
            std::fprintf (stderr, "cannot return to %s\n", previousWorkingFolder);
        std::error_code ignored;
        fs::remove_all (root, ignored);
    }

    std::string root, home, data, work;
    std::set<std::string> madeInRoot; // what setUp put beside the home

private:
    bool copyFont (const std::string& folder, const std::string& name)
    {
        std::error_code error;
        fs::create_directories (folder, error);
        if (! error)
            fs::copy_file (kFontFile, folder + "/" + name, error);
        return error ? fail ("cannot copy " + std::string (kFontFile) + " into " + folder + ": " + error.message()) : true;
    }

    static bool fail (const std::string& why)
    {
        std::fprintf (stderr, "%s\n", why.c_str());
        return false;
    }

    char previousWorkingFolder[4096] {};
};

UnusualSession session;

// True when the picture holds more than one colour: something was drawn.
bool showsSomething (const juce::Image& image)
{
    if (! image.isValid())
        return false;
    const auto first = image.getPixelAt (0, 0);
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            if (image.getPixelAt (x, y) != first)
                return true;
    return false;
}
} // namespace

// First, so that a run on a framework that writes past its buffers reports from the editor itself.
TEST (UnusualSession, EditorDrawsAndStartsItsPresetsAndCloneDialog)
{
    gravlok::test::EditorFixture f;
    auto& content = f.content();

    // The first text drawn scans the fonts; the system's fonts are still found.
    EXPECT_TRUE (showsSomething (f.editor->createComponentSnapshot (f.editor->getLocalBounds())));
    gravlok::test::pumpMessages (100);
    EXPECT_TRUE (juce::Font::findAllTypefaceNames().contains ("DejaVu Sans"));

    // The preset folder would be in the documents folder of the home as the framework names it,
    // which is not there: it is not made, and the dialogs start where they can.
    const auto* presets = GravlokContentFeatureAccess::presetManager (content);
    ASSERT_NE (presets, nullptr);
    EXPECT_EQ (presets->presetDir, juce::File (fromUtf8 (asTheFrameworkReadsIt (session.home)))
                                       .getChildFile ("Documents")
                                       .getChildFile ("ZN Gravlok Presets"));
    EXPECT_FALSE (presets->presetDir.exists());

    // The clone dialog is the framework's browser, which lists its start folder on a thread and
    // draws the names it found.
    GravlokContentFeatureAccess::mainMenuResult (content, gravlok::menuCloneFromSample);
    ASSERT_NE (GravlokContentFeatureAccess::fileChooser (content), nullptr);
    gravlok::test::pumpMessages (300);
    auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (showsSomething (dialog->createComponentSnapshot (dialog->getLocalBounds())));
    GravlokContentFeatureAccess::closeFileChooser (content);
    gravlok::test::dismissModals();

    EXPECT_EQ (UnusualSession::namesIn (session.root), session.madeInRoot);
}

// The session really is the unusual one: the bytes are in the environment, and the framework reads
// each of these folders with U+FFFD for the byte.
TEST (UnusualSession, FoldersNamedInOtherBytesAreInEffect)
{
    const char* homeBytes = std::getenv ("HOME");
    ASSERT_NE (homeBytes, nullptr);
    EXPECT_EQ (std::string (homeBytes), session.home);
    EXPECT_NE (session.home.find ('\x80'), std::string::npos);

    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName().toStdString(),
               asTheFrameworkReadsIt (session.home));
    EXPECT_EQ (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {}).toStdString(),
               asTheFrameworkReadsIt (session.data));
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory().getFullPathName().toStdString(),
               asTheFrameworkReadsIt (session.work));
}

// The session is in place before the framework starts, and removed after it has stopped.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    if (! session.setUp())
        return 1;
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
        juce::DeletedAtShutdown::deleteAll();
    }
    return result;
}
