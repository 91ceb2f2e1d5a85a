/*
 * Tests the editor's two popup menus and the manual. It covers the main menu's layout and what
 * each result id does, the preset menu's ten category sub-menus, the preset arrows, and the manual
 * HTML inside the bundle. describe flattens a menu into one string per entry so whole layouts
 * compare as text, and subMenus picks out the sub-menu items. OpenedUrls swaps the global URL
 * launcher for a recorder for as long as it lives. Menu results are fed straight into the content
 * through the feature access struct. The button tests open a real menu, dismiss it and check that
 * nothing changed.
 */
#include "FeatureTestAccess.h"
#include "FactoryPresets.h"
#include "ModuleSpecs.h"
#include "Parameters.h"

#include <gtest/gtest.h>

using namespace gravlok::test;
using Access = GravlokContentFeatureAccess;

namespace
{
// One line per entry: "id:text", "---" for a separator, "[x]" when ticked, "(off)" when disabled,
// ">" before a sub-menu's title.
juce::StringArray describe (const juce::PopupMenu& menu)
{
    juce::StringArray lines;
    // The iterator is not recursive, so it visits only top-level entries. A sub-menu's items
    // appear only when describe is called on that sub-menu.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
        {
            lines.add ("---");
            continue;
        }
        // For example, a sub-menu titled Trap becomes ">Trap", and a ticked item 7 called "MIDI
        // Learn" becomes "7:MIDI Learn [x]".
        juce::String line = item.subMenu != nullptr ? ">" + item.text : juce::String (item.itemID) + ":" + item.text;
        if (item.isTicked)
            line << " [x]";
        if (! item.isEnabled)
            line << " (off)";
        lines.add (line);
    }
    return lines;
}

std::vector<const juce::PopupMenu::Item*> subMenus (const juce::PopupMenu& menu)
{
    std::vector<const juce::PopupMenu::Item*> result;
    // The pointers refer to items held by the menu, so they are usable only while that menu is
    // alive and unchanged.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr)
            result.push_back (&it.getItem());
    return result;
}

struct OpenedUrls
{
    // The current launcher is saved first so the destructor can put it back. While this object
    // lives, URLs are recorded instead of opened.
    OpenedUrls() : saved (gravlok::urlLauncher())
    {
        // toString (false) leaves out URL parameters, so each recorded entry is the bare address.
        gravlok::urlLauncher() = [this] (const juce::URL& url) { urls.add (url.toString (false)); };
    }
    ~OpenedUrls() { gravlok::urlLauncher() = saved; }

    std::function<void (const juce::URL&)> saved;
    juce::StringArray urls;
};
} // namespace

TEST (MainMenu, ItemsIdsOrderSeparatorsAndTheDisabledVersion)
{
    const auto menu = gravlok::buildMainMenu();
    EXPECT_EQ (describe (menu).joinIntoString ("|"),
               "1:Reset|---|2:Save Preset|3:Load Preset|---|6:Clone from Sample...|---|7:MIDI Learn|"
               "8:Clear All MIDI Mappings|---|4:Manual|5:Help|---|99:Version 1.1.3 (off)");
}

TEST (MainMenu, ResultsAreDispatched)
{
    EditorFixture f;
    auto& content = f.content();
    auto& learn = f.processor->midiLearn;
    OpenedUrls opened;

    // Dismissed, the version line, and ids the menu does not have touch nothing.
    f.setPlain ("decay", 900.0f);
    // 0 is what a dismissed menu returns, 99 is the disabled version item, and 9 and -1 are ids
    // the menu does not contain.
    for (int id : { 0, 99, 9, -1 })
        Access::mainMenuResult (content, id);
    EXPECT_EQ (f.plain ("decay"), 900.0f);
    EXPECT_TRUE (opened.urls.isEmpty());
    EXPECT_EQ (Access::fileChooser (content), nullptr);
    EXPECT_EQ (Access::overlay (content), nullptr);

    // Reset: program 0, every parameter at its default; mappings, learn state and preset name stay.
    learn.mappings.push_back ({ 5, 2, "glide" });
    f.processor->apvts.state.setProperty ("presetName", "mine", nullptr);
    // Program 42 and a switched-on slot give Reset something to undo.
    f.processor->setCurrentProgram (42);
    f.setPlain ("mod20_on", 1.0f);
    Access::mainMenuResult (content, gravlok::menuReset);
    EXPECT_EQ (f.processor->getCurrentProgram(), 0);
    for (const auto& id : gravlok::parameterIds())
        EXPECT_EQ (f.param (id).getValue(), f.param (id).getDefaultValue()) << id;
    EXPECT_EQ (learn.mappings.size(), 1u);
    EXPECT_EQ (learn.learnState, MidiLearnManager::Idle);
    EXPECT_EQ (f.processor->apvts.state["presetName"].toString(), "mine");

    // Clear all mappings: no question asked, an empty mappings child written, learn state unchanged.
    Access::mainMenuResult (content, gravlok::menuClearMidiMappings);
    EXPECT_TRUE (learn.mappings.empty());
    const auto child = f.processor->apvts.state.getChildWithName ("MIDI_MAPPINGS");
    EXPECT_TRUE (child.isValid());
    EXPECT_EQ (child.getNumChildren(), 0);
    Access::mainMenuResult (content, gravlok::menuClearMidiMappings); // with none left, still written
    EXPECT_TRUE (f.processor->apvts.state.getChildWithName ("MIDI_MAPPINGS").isValid());

    // Manual and Help hand an address to the browser.
    Access::mainMenuResult (content, gravlok::menuManual);
    Access::mainMenuResult (content, gravlok::menuHelp);
    ASSERT_EQ (opened.urls.size(), 2);
    // The manual's path is derived from where the plugin binary lies, so only its scheme and its
    // bundle-relative end are fixed.
    EXPECT_TRUE (opened.urls[0].startsWith ("file://")) << opened.urls[0];
    EXPECT_TRUE (opened.urls[0].endsWith ("/Resources/manual/index.html")) << opened.urls[0];
    EXPECT_EQ (opened.urls[1], juce::String ("mailto:") + GRAVLOK_CONTACT_EMAIL);

    // The three dialogs and MIDI learn.
    for (int id : { gravlok::menuSavePreset, gravlok::menuLoadPreset, gravlok::menuCloneFromSample })
    {
        // Each dialog must leave a file chooser open. Closing the chooser and dismissing modals
        // keeps the next round from seeing the previous one.
        Access::mainMenuResult (content, id);
        EXPECT_NE (Access::fileChooser (content), nullptr) << id;
        Access::closeFileChooser (content);
        dismissModals();
    }
    Access::mainMenuResult (content, gravlok::menuMidiLearn);
    EXPECT_NE (Access::overlay (content), nullptr);
    EXPECT_EQ (learn.learnState, MidiLearnManager::Listening);
    // Ending learning on the manager's side must also remove the overlay, so the overlay follows
    // the learn state and not the menu.
    learn.endLearning();
    EXPECT_EQ (Access::overlay (content), nullptr);
}

TEST (MainMenu, OpensFromItsButtonAndADismissedMenuChangesNothing)
{
    EditorFixture f;
    auto& content = f.content();
    f.setPlain ("glide", 300.0f);

    Access::menuButton (content).onClick();
    pumpMessages (50);
    // dismissAllActiveMenus returns true only when a menu was showing, which proves the button
    // opened one.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    pumpMessages (50);
    EXPECT_EQ (f.plain ("glide"), 300.0f);
    EXPECT_EQ (Access::fileChooser (content), nullptr);
    EXPECT_EQ (Access::overlay (content), nullptr);
}

TEST (PresetMenu, TenCategoriesOfTwentyFiveWithTheCurrentTicked)
{
    const auto& presets = gravlok::factoryPresets();
    // These three programs fall in the first, second and last category: 0 / 25 = 0, 26 / 25 = 1,
    // 249 / 25 = 9.
    for (int current : { 0, 26, 249 })
    {
        const auto menu = gravlok::buildPresetMenu (current);
        const auto subs = subMenus (menu);
        ASSERT_EQ (subs.size(), 10u);
        EXPECT_EQ (describe (menu).size(), 10); // nothing but the sub-menus

        for (int c = 0; c < 10; ++c)
        {
            const auto& sub = *subs[(size_t) c];
            EXPECT_EQ (sub.text, gravlok::presetCategories()[c]);
            EXPECT_TRUE (sub.isEnabled);
            EXPECT_EQ (sub.isTicked, c == current / 25) << current << " category " << c;

            juce::StringArray expected;
            for (int k = 0; k < 25; ++k)
            {
                // Item ids are the program index plus one. For example, category 1 with k 0 gives
                // program 25 and id 26, matching the check on Trap below.
                const int i = 25 * c + k;
                expected.add (juce::String (i + 1) + ":" + presets[(size_t) i].name + (i == current ? " [x]" : ""));
            }
            EXPECT_EQ (describe (*sub.subMenu), expected) << current << " category " << c;
        }
    }

    // Item 26 is the first program of "Trap".
    const auto first = gravlok::buildPresetMenu (0);
    const auto subs = subMenus (first);
    juce::PopupMenu::MenuItemIterator trap (*subs[1]->subMenu);
    ASSERT_TRUE (trap.next());
    EXPECT_EQ (trap.getItem().itemID, 26);
    EXPECT_EQ (trap.getItem().text, presets[25].name);
}

TEST (PresetMenu, ResultSelectsTheProgramAndTheButtonFollowsAtTheNextTick)
{
    EditorFixture f;
    auto& content = f.content();
    auto& nameButton = GravlokContentTestAccess::presetName (content);

    // Result 26 selects program 25, one less than the id.
    Access::presetMenuResult (content, 26);
    EXPECT_EQ (f.processor->getCurrentProgram(), 25);
    EXPECT_EQ (nameButton.getButtonText(), f.processor->getProgramName (0)); // not before the tick
    GravlokContentTestAccess::tick (content);
    EXPECT_EQ (nameButton.getButtonText(), f.processor->getProgramName (25));

    // Choosing the current program again re-applies it over the user's edits; dismissing does nothing.
    const float programDecay = f.plain ("decay");
    // This always picks a decay that differs from the program's own value, whatever that value is.
    f.setPlain ("decay", programDecay == 1000.0f ? 900.0f : 1000.0f);
    // Result 0 is a dismissal, so the edit must stay.
    Access::presetMenuResult (content, 0);
    EXPECT_NE (f.plain ("decay"), programDecay);
    Access::presetMenuResult (content, 26);
    EXPECT_EQ (f.plain ("decay"), programDecay);

    // The name button opens the menu; closing it unchosen changes nothing.
    GravlokContentTestAccess::presetName (content).onClick();
    pumpMessages (50);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    pumpMessages (50);
    EXPECT_EQ (f.processor->getCurrentProgram(), 25);
}

TEST (PresetMenu, ArrowsStepAndWrapAround)
{
    EditorFixture f;
    auto& content = f.content();
    auto& prev = Access::prevPreset (content);
    auto& next = Access::nextPreset (content);

    // Starting at program 0, next gives 1. Two steps back wrap 1, 0, 249, and next from 249 wraps
    // to 0.
    next.onClick();
    EXPECT_EQ (f.processor->getCurrentProgram(), 1);
    prev.onClick();
    prev.onClick();
    EXPECT_EQ (f.processor->getCurrentProgram(), 249);
    next.onClick();
    EXPECT_EQ (f.processor->getCurrentProgram(), 0);
    f.processor->setCurrentProgram (124);
    next.onClick();
    EXPECT_EQ (f.processor->getCurrentProgram(), 125);
}

TEST (Manual, ShipsInTheBundleAndListsEverySlot)
{
    // This is a made-up binary path. The manual sits under Contents/Resources, beside the
    // architecture folder that holds the binary.
    const auto binary = juce::File ("/x/Gravlok.vst3/Contents/x86_64-linux/Gravlok.so");
    EXPECT_EQ (gravlok::manualFileFor (binary).getFullPathName(), "/x/Gravlok.vst3/Contents/Resources/manual/index.html");

    const auto manual = bundleFile().getChildFile ("Contents/Resources/manual/index.html");
    ASSERT_TRUE (manual.existsAsFile()) << manual.getFullPathName();
    const auto html = manual.loadFileAsString();

    // The slot table, in chain order, with both knob names.
    int from = html.indexOf ("id=\"slot-table\"");
    ASSERT_GE (from, 0);
    for (int i = 0; i < gravlok::kNumModules; ++i)
    {
        const auto& spec = gravlok::moduleSpecs()[i];
        // Each row holds the slot number, the page number (four slots per page, so slot index 5 is
        // on page 2), the name and both knob labels.
        const auto row = juce::String ("<td>") + juce::String (i + 1) + "</td><td>" + juce::String (i / 4 + 1)
                         + "</td><td class=\"slot\">" + spec.name + "</td><td class=\"knob\">" + spec.labelA
                         + "</td><td class=\"knob\">" + spec.labelB + "</td>";
        // Each search starts from the previous match, so rows must appear in chain order and not
        // merely somewhere. jmax keeps a miss (-1) from moving the start back.
        const int at = html.indexOf (from, row);
        EXPECT_GT (at, from) << row;
        from = juce::jmax (from, at);
    }
    for (const auto* topic : { "id=\"voice\"", "id=\"envelope\"", "id=\"programs\"", "id=\"presets\"", "id=\"midi\"", "id=\"clone\"" })
        EXPECT_TRUE (html.contains (topic)) << topic;
}
