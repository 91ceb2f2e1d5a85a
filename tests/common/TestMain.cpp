#include "TemporaryHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

// GUI and hosting tests need JUCE's message manager on the main thread for their whole run.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const gravlok::test::TemporaryHome home; // the tests open editors
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
        juce::DeletedAtShutdown::deleteAll();
    }
    return result;
}
