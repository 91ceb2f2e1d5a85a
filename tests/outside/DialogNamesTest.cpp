// File names that are not UTF-8, as a Windows sample pack or an old archive leaves them, as the
// framework's own file browser lists them and as its dialogs hand them to the completions. The
// framework reads each byte that is not part of a valid sequence as U+FFFD; before it did, a folder
// holding such a name was enough to make it write past its buffers, so this runs under
// AddressSanitizer too. A name the dialog cannot hand over exactly reaches the completions as the
// text it showed, which names the file of those bytes (one saved earlier under that name) or none:
// that file is used, and the entry picked is never read or written.

#include "FeatureTestAccess.h"
#include "SampleCloner.h"
#include "Utf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace gravlok::test;
using Access = GravlokContentFeatureAccess;

namespace
{
enum class Kind
{
    preset,
    sample,
    text,
    folder
};

struct Entry
{
    std::string bytes;
    Kind kind;
};

// How far a copy sized by one count and made by another runs depends on what follows the odd byte,
// so names come with short and long tails. Some have a UTF-8 twin, the name the dialog shows for
// them, as a save under that name leaves it.
const std::vector<Entry>& entries()
{
    static const std::vector<Entry> list {
        { "Kick 5\x80 Sub.gravlok", Kind::preset },
        { "Kick 5\xEF\xBF\xBD Sub.gravlok", Kind::preset }, // shows as the one above
        { "Voil\xC0 Kick.gravlok", Kind::preset },
        { "Kick\xF0.gravlok", Kind::preset },
        { "Kick \xC0\x80.gravlok", Kind::preset },
        { "Bass \xC0\xB0 Sub.gravlok", Kind::preset },
        { "Sub\x80.GRAVLOK", Kind::preset },
        { "Kick 5\x80 Sub from a Windows sample pack.wav", Kind::sample },
        { "Kick 5\xEF\xBF\xBD Sub from a Windows sample pack.wav", Kind::sample },
        { "Voil\xE0 Kick from a Windows sample pack.wav", Kind::sample },
        { "Caf\xE9.wav", Kind::sample },
        { "notes \x80 hidden by the filters.txt", Kind::text },
        { "M\xFCsik", Kind::folder },
        { "Kick 5\x80 Sub samples from a Windows sample pack", Kind::folder },
        // Where wrong readings of the names above used to land.
        { "Kick", Kind::text },
        { "Bass \xC0\xB0 Sub.gravlo", Kind::text },
        { "Kick 5\xE2\x82\xAC Sub.gravlok", Kind::preset },
        // Valid names: handed over byte for byte.
        { "Kick.gravlok", Kind::preset },
        { "Gr\xC3\xBCn Kick.gravlok", Kind::preset },
        { "Gr\xC3\xBCn Kick.wav", Kind::sample },
    };
    return list;
}

std::string shownAs (const std::string& bytes) { return gravlok::utf8::wellFormed (bytes.data(), bytes.size()); }
bool isText (const std::string& bytes) { return gravlok::utf8::isValid (bytes.data(), bytes.size()); }

// Every file under a folder, by path bytes, with its content.
std::map<std::string, std::string> snapshot (const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator (folder))
        if (e.is_regular_file())
            files[e.path().native()] = contentOf (e.path().native());
    return files;
}

// A folder holding the entries; each preset sets "tune" to a value of its own (its index), so a load
// tells which file it read.
struct Folder
{
    Folder()
    {
        path = root.folder.getFullPathName().toStdString() + "/samples and presets";
        EXPECT_EQ (::mkdir (path.c_str(), 0755), 0);
        for (std::size_t i = 0; i < entries().size(); ++i)
        {
            const auto& e = entries()[i];
            const auto full = path + "/" + e.bytes;
            if (e.kind == Kind::folder)
                EXPECT_EQ (::mkdir (full.c_str(), 0755), 0);
            else if (e.kind == Kind::sample)
                EXPECT_TRUE (writeKickWav (full));
            else
                std::ofstream (full, std::ios::binary) << presetText ((int) i);
        }
        // A preset inside a folder whose name is not UTF-8.
        std::ofstream (path + "/M\xFCsik/Kick.gravlok", std::ios::binary) << presetText (99);
    }

    static std::string presetText (int tune)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS><PARAM id=\"tune\" value=\""
               + std::to_string (tune % 25) + "\"/></PARAMETERS>\n";
    }

    juce::File text() const { return juce::File (juce::String::fromUTF8 (path.data(), (int) path.size())); }

    TempFolder root;
    std::string path;
};

// The one entry a valid UTF-8 result names exactly, or null.
const Entry* entryNamed (const std::string& name)
{
    for (const auto& e : entries())
        if (e.bytes == name)
            return &e;
    return nullptr;
}

int indexOf (const Entry& e) { return (int) (&e - entries().data()); }

// What changed between two snapshots: paths whose content differs or that are new; none may go.
std::set<std::string> changes (const std::map<std::string, std::string>& before,
                               const std::map<std::string, std::string>& after)
{
    std::set<std::string> changed;
    for (const auto& [path, content] : after)
    {
        auto old = before.find (path);
        if (old == before.end() || old->second != content)
            changed.insert (path);
    }
    for (const auto& [path, content] : before)
        EXPECT_TRUE (after.count (path) == 1) << "removed: " << path;
    return changed;
}

// A save that was made wrote one file and changed nothing else: the name the dialog handed over, as
// that text's bytes, with the extension made ours, holding the preset now current.
void expectSaveWroteWhatTheDialogShowed (bool saved, const std::map<std::string, std::string>& before,
                                         const std::map<std::string, std::string>& after,
                                         const juce::File& handedOver, ZNGravlokAudioProcessor& processor)
{
    ASSERT_TRUE (saved);
    const auto changed = changes (before, after);
    ASSERT_EQ (changed.size(), 1u);

    auto target = handedOver;
    if (! target.getFileName().endsWithIgnoreCase (".gravlok"))
        target = handedOver.getParentDirectory().getChildFile (handedOver.getFileNameWithoutExtension() + ".gravlok");
    EXPECT_EQ (*changed.begin(), target.getFullPathName().toStdString());

    // Documents one folder further up: the reader's preset folder is not made among the entries.
    ZNGravlokAudioProcessor reader;
    PresetManager presets (reader, handedOver.getParentDirectory().getParentDirectory());
    EXPECT_TRUE (presets.loadFromFile (target));
    for (const auto* id : { "tune", "decay", "glide" })
        EXPECT_EQ (reader.apvts.getRawParameterValue (id)->load(), processor.apvts.getRawParameterValue (id)->load()) << id;
}

// The framework's own browser: PATH leads to `which` alone, so the framework finds neither zenity
// nor kdialog (it decides once per process, on the first dialog).
struct FrameworkBrowserOnly
{
    FrameworkBrowserOnly()
    {
        const auto bin = folder.folder.getFullPathName().toStdString();
        EXPECT_EQ (::symlink ("/usr/bin/which", (bin + "/which").c_str()), 0);
        const char* old = std::getenv ("PATH");
        oldPath = old != nullptr ? old : "";
        setenv ("PATH", bin.c_str(), 1);
        EXPECT_FALSE (juce::FileChooser::isPlatformDialogAvailable());
    }
    ~FrameworkBrowserOnly() { setenv ("PATH", oldPath.c_str(), 1); }

    TempFolder folder;
    std::string oldPath;
};

template <typename Type>
Type* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;
        if (auto* found = findChild<Type> (*child))
            return found;
    }
    return nullptr;
}

juce::FileChooserDialogBox* openDialog()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            return box;
    return nullptr;
}

// The dialog's list once the folder has been read (a thread of the framework's reads it).
juce::FileListComponent* listedDialog()
{
    for (int attempt = 0; attempt < 600; ++attempt)
    {
        if (auto* box = openDialog())
            if (auto* list = findChild<juce::FileListComponent> (*box))
                if (! list->directoryContentsList.isStillLoading())
                {
                    pumpMessages (20);
                    return list;
                }
        pumpMessages (50);
    }
    return nullptr;
}

juce::TextButton* actionButton (juce::FileChooserDialogBox& box)
{
    std::vector<juce::Component*> pending { &box };
    while (! pending.empty())
    {
        auto* c = pending.back();
        pending.pop_back();
        if (auto* b = dynamic_cast<juce::TextButton*> (c))
            if (b->getButtonText() == "Open" || b->getButtonText() == "Save")
                return b;
        for (auto* child : c->getChildren())
            pending.push_back (child);
    }
    return nullptr;
}

float tuneOf (ZNGravlokAudioProcessor& p) { return p.apvts.getRawParameterValue ("tune")->load(); }
} // namespace

// The list the browser shows names every entry readably, and what each name hands over, once turned
// into the chooser's URL and back, is the same text: the entry's own bytes when they are UTF-8, else
// the text shown, which names its twin or nothing.
TEST (DialogNames, TheBrowsersListAndWhatItHandsOver)
{
    Folder folder;
    juce::TimeSliceThread thread ("listing");
    thread.startThread();
    juce::DirectoryContentsList list (nullptr, thread);
    list.setDirectory (folder.text(), true, true);
    for (int attempt = 0; attempt < 600 && list.isStillLoading(); ++attempt)
        pumpMessages (50);
    ASSERT_FALSE (list.isStillLoading());

    // One row per name: entries that show alike share it.
    std::set<std::string> listed, expected;
    for (int i = 0; i < list.getNumFiles(); ++i)
        listed.insert (list.getFile (i).getFileName().toStdString());
    for (const auto& e : entries())
        expected.insert (shownAs (e.bytes));
    EXPECT_EQ (listed, expected);

    for (const auto& e : entries())
    {
        SCOPED_TRACE (shownAs (e.bytes));
        const auto shown = folder.text().getChildFile (juce::String::fromUTF8 (e.bytes.data(), (int) e.bytes.size()));
        EXPECT_EQ (shown.getFileName().toStdString(), shownAs (e.bytes));

        const auto handedOver = juce::URL (shown).getLocalFile();
        EXPECT_EQ (handedOver, shown);
        EXPECT_EQ (handedOver.getFullPathName().toStdString(), folder.path + "/" + shownAs (e.bytes));
    }
    thread.stopThread (5000);
}

// Picks on every name through the completions: each uses the file the handed-over text names, if
// any, and no other; a save writes that name.
TEST (DialogNames, PicksUseTheFileTheTextNames)
{
    Folder folder;
    const auto pick = [&] (const Entry& e) { return juce::URL (folder.text().getChildFile (juce::String::fromUTF8 (e.bytes.data(), (int) e.bytes.size()))).getLocalFile(); };

    // Reads first: a save under a name without our extension writes the name with it, which may be
    // another entry.
    for (const auto& e : entries())
    {
        SCOPED_TRACE (shownAs (e.bytes));
        ZNGravlokAudioProcessor processor;
        PresetManager presets (processor, folder.root.folder);
        const auto tune = tuneOf (processor);
        const auto before = snapshot (folder.path);

        const auto* named = entryNamed (shownAs (e.bytes));
        const bool expectLoad = named != nullptr && named->kind == Kind::preset;
        EXPECT_EQ (presets.loadFromFile (pick (e)), expectLoad);
        EXPECT_EQ (tuneOf (processor), expectLoad ? (float) (indexOf (*named) % 25) : tune);
        const auto cloned = gravlok::SampleCloner::cloneFile (pick (e), processor);
        EXPECT_EQ (cloned == gravlok::SampleCloner::Outcome::applied, named != nullptr && named->kind == Kind::sample);
        EXPECT_TRUE (changes (before, snapshot (folder.path)).empty());
    }

    for (const auto& e : entries())
    {
        SCOPED_TRACE (shownAs (e.bytes));
        ZNGravlokAudioProcessor processor;
        processor.apvts.getParameter ("decay")->setValueNotifyingHost ((float) indexOf (e) / (float) entries().size());
        PresetManager presets (processor, folder.root.folder);
        const auto before = snapshot (folder.path);
        const bool saved = presets.saveToFile (pick (e));
        expectSaveWroteWhatTheDialogShowed (saved, before, snapshot (folder.path), pick (e), processor);
    }
}

// The editor's three dialogs in the framework's own browser, opened on that folder: every name is
// listed and drawn readably, and each one picked as a user would (its row, then the dialog's button)
// reaches the completion with the outcomes above.
TEST (DialogNames, TheEditorsDialogsListAndPickEveryName)
{
    const FrameworkBrowserOnly browserOnly;
    Folder folder;
    EditorFixture f;
    auto& content = f.content();
    Access::presetManager (content)->presetDir = folder.text();

    struct Dialog
    {
        int menuId;
        Kind files;
    };
    for (const auto& dialog : { Dialog { gravlok::menuLoadPreset, Kind::preset },
                                Dialog { gravlok::menuSavePreset, Kind::preset },
                                Dialog { gravlok::menuCloneFromSample, Kind::sample } })
    {
        SCOPED_TRACE (dialog.menuId);
        const auto open = [&]
        {
            Access::mainMenuResult (content, dialog.menuId);
            if (auto* box = openDialog())
                if (auto* browser = findChild<juce::FileBrowserComponent> (*box))
                    browser->setRoot (folder.text()); // the sample dialog starts in the documents folder
            return listedDialog();
        };

        // What the list shows: the folders and the files the dialog's patterns take, readably. A folder
        // whose name is not UTF-8 cannot be reached by the name it shows, so the framework lists it as
        // a file, which the patterns refuse.
        auto* list = open();
        ASSERT_NE (list, nullptr);
        std::set<std::string> shown, expected;
        for (int i = 0; i < list->directoryContentsList.getNumFiles(); ++i)
            shown.insert (list->directoryContentsList.getFile (i).getFileName().toStdString());
        for (const auto& e : entries())
            if ((e.kind == Kind::folder && isText (e.bytes)) || e.kind == dialog.files)
                expected.insert (shownAs (e.bytes));
        EXPECT_EQ (shown, expected);
        EXPECT_FALSE (openDialog()->createComponentSnapshot (openDialog()->getLocalBounds()).isNull());
        dismissModals();

        for (const auto& e : entries())
        {
            if (e.kind != dialog.files)
                continue;
            SCOPED_TRACE (shownAs (e.bytes));
            list = open();
            ASSERT_NE (list, nullptr);
            int row = -1;
            for (int i = 0; i < list->directoryContentsList.getNumFiles() && row < 0; ++i)
                if (list->directoryContentsList.getFile (i).getFileName().toStdString() == shownAs (e.bytes))
                    row = i;
            ASSERT_GE (row, 0);

            // A clone sets every parameter to its default before the measured ones.
            f.setPlain ("glide", 300.0f);
            f.setPlain ("decay", 100.0f + 10.0f * (float) indexOf (e)); // each save writes other values
            const auto tune = tuneOf (*f.processor);
            const auto before = snapshot (folder.path);
            auto* presets = Access::presetManager (content);
            presets->setCurrentPresetName ("nothing saved"); // a save that is made names it anew
            list->selectRow (row);
            pumpMessages (20);
            auto* box = openDialog();
            auto* button = actionButton (*box);
            ASSERT_NE (button, nullptr);
            auto* browser = findChild<juce::FileBrowserComponent> (*box);
            // The framework selects only a file it can find by its shown name; a save can still be
            // given that name by typing it.
            if (dialog.menuId == gravlok::menuSavePreset && browser->getSelectedFile (0) == folder.text())
            {
                browser->setFileName (juce::String::fromUTF8 (e.bytes.data(), (int) e.bytes.size()));
                pumpMessages (20);
            }
            const auto handedOver = browser->getSelectedFile (0);
            const bool pickable = button->isEnabled();
            if (pickable)
            {
                EXPECT_EQ (handedOver.getFileName().toStdString(), shownAs (e.bytes));
                button->triggerClick();
                pumpMessages (50);
                // An existing file is replaced only after the dialog's question.
                for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
                    if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                        alert->exitModalState (1);
                pumpMessages (50);
            }
            dismissModals();
            ASSERT_EQ (openDialog(), nullptr);

            // The file a handed-over name names: the entry of those bytes, or none.
            const auto* named = pickable ? entryNamed (handedOver.getFileName().toStdString()) : nullptr;
            const auto after = snapshot (folder.path);
            if (dialog.menuId == gravlok::menuSavePreset)
            {
                const bool saved = presets->currentName != "nothing saved";
                expectSaveWroteWhatTheDialogShowed (saved, before, after, handedOver, *f.processor);
            }
            else
            {
                EXPECT_TRUE (changes (before, after).empty());
                if (dialog.menuId == gravlok::menuLoadPreset)
                    EXPECT_EQ (tuneOf (*f.processor), named != nullptr ? (float) (indexOf (*named) % 25) : tune);
                EXPECT_EQ (f.plain ("glide") != 300.0f, dialog.menuId == gravlok::menuCloneFromSample && named != nullptr);
            }
        }
    }
}
