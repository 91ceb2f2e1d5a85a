#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace gravlok
{

// Item identifiers of the main menu; the numbers are part of the menu's contract, not its order.
enum MenuItemId : int
{
    menuReset = 1,
    menuSavePreset = 2,
    menuLoadPreset = 3,
    menuManual = 4,
    menuHelp = 5,
    menuCloneFromSample = 6,
    menuMidiLearn = 7,
    menuClearMidiMappings = 8,
    menuVersion = 99
};

// The factory programs in their ten category sub-menus; item id = program index + 1, and the
// current program and its category are ticked.
juce::PopupMenu buildPresetMenu (int currentProgram, juce::LookAndFeel* lookAndFeel = nullptr);

// The main menu: reset, preset files, cloning, MIDI learn, help pages and the (disabled) version.
juce::PopupMenu buildMainMenu (juce::LookAndFeel* lookAndFeel = nullptr);

// The manual ships inside the bundle (Contents/Resources/manual), next to the plug-in binary's
// folder, so it opens without a network.
juce::File manualFileFor (const juce::File& pluginBinary);
juce::URL manualUrl();

// A mail to the contact address set at build time.
juce::URL helpUrl();

// Hands an address to the system's default browser without waiting. Replaceable so tests can
// see what would be opened.
std::function<void (const juce::URL&)>& urlLauncher();

} // namespace gravlok
