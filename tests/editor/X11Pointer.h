#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace gravlok::test
{

// Mouse events sent by the X server to one window, as a user's mouse would deliver them, without
// moving the display's shared pointer: tests that run side by side on one virtual display neither
// see these presses nor disturb them. Reaches windows of any toolkit in the process, such as those
// of a hosted plug-in's own copy of the framework. libX11 is loaded at run time, as the framework does.
class X11Pointer
{
public:
    X11Pointer();
    ~X11Pointer();

    bool ready() const { return display != nullptr; }

    // The deepest window inside `topLevel` (a native window handle) at a point of the screen, and
    // how many levels below `topLevel` it lies (0: none of its child windows is there).
    int depthAt (void* topLevel, juce::Point<int> screen);

    // A left-button press on the deepest window inside `topLevel` at the point, then moves with the
    // button held and its release, sent to that same window.
    bool press (void* topLevel, juce::Point<int> screen);
    void dragTo (juce::Point<int> screen);
    void release (juce::Point<int> screen);

private:
    unsigned long windowAt (void* topLevel, juce::Point<int> screen, int& depth);
    void send (int type, long mask, juce::Point<int> screen, unsigned int state);

    void* display = nullptr;
    unsigned long pressed = 0; // the window of the last press
    unsigned long time = 1;    // server time of the events sent, rising by 10 ms each

    struct Functions;
    std::unique_ptr<Functions> x;
};

} // namespace gravlok::test
