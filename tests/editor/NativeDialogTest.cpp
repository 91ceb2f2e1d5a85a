// The editor's dialogs when the desktop has zenity: the framework runs it and reads the path it
// prints. zenity prints "(null)" for a path that is not UTF-8, and the framework then hands over that
// name in the folder the dialog started in. A stand-in zenity prints what each case gives it.

#include "FeatureTestAccess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

using namespace gravlok::test;
using Access = GravlokContentFeatureAccess;

namespace
{
// Every file under a folder with its content.
std::map<std::string, std::string> filesUnder (const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator (folder))
        files[e.path().native()] = contentOf (e.path().native());
    return files;
}

// PATH holds `which` and the stand-in alone, so the framework finds zenity and not kdialog.
struct StandInZenity
{
    StandInZenity()
    {
        const auto bin = tools.folder.getFullPathName().toStdString();
        output = bin + "/output";
        EXPECT_EQ (::symlink ("/usr/bin/which", (bin + "/which").c_str()), 0);
        std::ofstream (bin + "/zenity") << "#!/bin/sh\nexec /bin/cat \"" << output << "\"\n";
        std::filesystem::permissions (bin + "/zenity", std::filesystem::perms::owner_all);
        oldPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
        setenv ("PATH", bin.c_str(), 1);
        oldDirectory = std::filesystem::current_path();
    }

    ~StandInZenity()
    {
        setenv ("PATH", oldPath.c_str(), 1);
        std::filesystem::current_path (oldDirectory); // the framework runs zenity in the starting folder
    }

    void prints (const std::string& text) { std::ofstream (output, std::ios::binary) << text << "\n"; }

    TempFolder tools;
    std::string output, oldPath;
    std::filesystem::path oldDirectory;
};

// Opens a dialog and lets the framework read what zenity printed and call the completion.
void runDialog (GravlokContent& content, int menuId)
{
    Access::mainMenuResult (content, menuId);
    for (int i = 0; i < 100 && Access::fileChooser (content)->getResults().isEmpty(); ++i)
        pumpMessages (20);
    pumpMessages (150);
}
} // namespace

// "(null)" is no name: no dialog saves, loads or clones it. A path zenity can print is used as it is.
TEST (NativeDialog, ZenitysNullIsNoName)
{
    StandInZenity zenity;
    // Whether the platform's dialogs are used is decided once per process: ctest runs each test alone.
    if (! juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "another test of this process chose the framework's own browser";

    TempFolder folder;
    const auto presets = folder.folder.getFullPathName().toStdString();
    std::ofstream (presets + "/(null).gravlok") << "<PARAMETERS><PARAM id=\"tune\" value=\"7\"/></PARAMETERS>";
    EditorFixture f;
    auto& content = f.content();
    auto* manager = Access::presetManager (content);
    manager->presetDir = folder.folder;
    f.setPlain ("glide", 300.0f);
    const auto files = filesUnder (presets);

    zenity.prints ("(null)");
    for (int menuId : { gravlok::menuSavePreset, gravlok::menuLoadPreset, gravlok::menuCloneFromSample })
    {
        SCOPED_TRACE (menuId);
        runDialog (content, menuId);
        EXPECT_EQ (filesUnder (presets), files);
        EXPECT_EQ (f.plain ("tune"), 0.0f);
        EXPECT_EQ (f.plain ("glide"), 300.0f);
        EXPECT_EQ (manager->currentName, "Default");
    }

    zenity.prints (presets + "/Kick");
    runDialog (content, gravlok::menuSavePreset);
    EXPECT_TRUE (std::filesystem::is_regular_file (presets + "/Kick.gravlok"));
    EXPECT_EQ (manager->currentName, "Kick");
    Access::closeFileChooser (content);
}
