#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// The tests open editors, and an editor makes its preset folder in the user's documents folder.
// They run with a home of their own, made fresh for this process and removed after it, so nothing
// of theirs reaches the real one whichever way they are started.
struct TemporaryHome
{
    TemporaryHome()
    {
        const char* tmp = std::getenv ("TMPDIR");
        std::string pattern = std::string (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/gravlok-test-home-XXXXXX";
        if (mkdtemp (pattern.data()) == nullptr)
        {
            std::fprintf (stderr, "cannot create a temporary home under %s\n", pattern.c_str());
            std::exit (1);
        }
        path = pattern;
        setenv ("HOME", path.c_str(), 1);
    }

    ~TemporaryHome() { juce::File (path).deleteRecursively(); }

    std::string path;
};
} // namespace

// GUI and hosting tests need JUCE's message manager on the main thread for their whole run.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const TemporaryHome home;
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
        juce::DeletedAtShutdown::deleteAll();
    }
    return result;
}
