/*
 * Builds the editor's two popup menus, locates the bundled manual and forms the help mail address.
 * The preset menu numbers its items by program index plus one, and the main menu uses the
 * MenuItemId values, so whoever shows the menus can map a result straight back to a program or an
 * action. The build must define GRAVLOK_VERSION_STRING and GRAVLOK_CONTACT_EMAIL or compilation
 * stops. Opening an address goes through one shared, replaceable launcher.
 */
#include "EditorMenus.h"

#include "FactoryPresets.h"

#ifndef GRAVLOK_VERSION_STRING
 #error "GRAVLOK_VERSION_STRING must be defined by the build"
#endif
#ifndef GRAVLOK_CONTACT_EMAIL
 #error "GRAVLOK_CONTACT_EMAIL must be defined by the build"
#endif

namespace gravlok
{

juce::PopupMenu buildPresetMenu (int currentProgram, juce::LookAndFeel* lookAndFeel)
{
    const auto& presets = factoryPresets();
    const auto& categories = presetCategories();
    // The menu always has 10 sub-menus of 25 items, so program i sits in category i / 25. For
    // example, index 53 is the fourth item of the third category, with id 54. Slots past the end
    // of the bank get an empty name, and categories past the end of the list get an empty title.
    constexpr int kCategories = 10, kPerCategory = 25;

    juce::PopupMenu menu;
    menu.setLookAndFeel (lookAndFeel);

    for (int c = 0; c < kCategories; ++c)
    {
        juce::PopupMenu sub;
        bool anyTicked = false;
        for (int k = 0; k < kPerCategory; ++k)
        {
            const int i = kPerCategory * c + k;
            const auto name = (size_t) i < presets.size() ? presets[(size_t) i].name : juce::String();
            const bool ticked = i == currentProgram;
            // Once any item is ticked, the category's own entry is ticked too, so the current
            // program's category stands out in the top-level menu.
            anyTicked = anyTicked || ticked;
            // An id of 0 is what a dismissed popup returns, so ids start at 1.
            sub.addItem (i + 1, name, true, ticked);
        }
        menu.addSubMenu (c < categories.size() ? categories[c] : juce::String(), sub, true, juce::Image(), anyTicked);
    }
    return menu;
}

juce::PopupMenu buildMainMenu (juce::LookAndFeel* lookAndFeel)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (lookAndFeel);

    menu.addItem (menuReset, "Reset");
    menu.addSeparator();
    menu.addItem (menuSavePreset, "Save Preset");
    menu.addItem (menuLoadPreset, "Load Preset");
    menu.addSeparator();
    menu.addItem (menuCloneFromSample, "Clone from Sample...");
    menu.addSeparator();
    menu.addItem (menuMidiLearn, "MIDI Learn");
    menu.addItem (menuClearMidiMappings, "Clear All MIDI Mappings");
    menu.addSeparator();
    menu.addItem (menuManual, "Manual");
    menu.addItem (menuHelp, "Help");
    menu.addSeparator();
    // Passing false disables the item, so the version shows but can't be chosen.
    menu.addItem (menuVersion, juce::String ("Version ") + GRAVLOK_VERSION_STRING, false);
    return menu;
}

juce::File manualFileFor (const juce::File& pluginBinary)
{
    // <bundle>/Contents/<architecture>/<binary>  ->  <bundle>/Contents/Resources/manual/index.html
    return pluginBinary.getParentDirectory().getParentDirectory().getChildFile ("Resources/manual/index.html");
}

juce::URL manualUrl()
{
    // In a plug-in, JUCE resolves currentExecutableFile to the plug-in's own binary where it can,
    // which puts the manual path inside that bundle.
    return juce::URL (manualFileFor (juce::File::getSpecialLocation (juce::File::currentExecutableFile)));
}

juce::URL helpUrl()
{
    return juce::URL (juce::String ("mailto:") + GRAVLOK_CONTACT_EMAIL);
}

std::function<void (const juce::URL&)>& urlLauncher()
{
    // A function-local static, so every caller shares one launcher for the life of the program.
    // Assigning through the returned reference replaces it for all later launches.
    static std::function<void (const juce::URL&)> launcher = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };
    return launcher;
}

} // namespace gravlok
