/*
 * Implements X11Pointer by loading libX11 at run time and resolving the six Xlib calls it uses
 * into a table, opening a display only when every one of them resolves. press() descends from the
 * given top-level window through the child windows under the screen point, stores the deepest one
 * and sends it a button press. dragTo() and release() then address that stored window, so press()
 * has to come first. Each event goes out through XSendEvent, XSync waits for the server to process
 * it, and every event carries a timestamp 10 later than the one before.
 */
#include "X11Pointer.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace gravlok::test
{

// The pointers take their types from the Xlib declarations, so calls through them are checked
// against the real signatures even though the library is loaded only at run time.
struct X11Pointer::Functions
{
    decltype (&XOpenDisplay) openDisplay = nullptr;
    decltype (&XCloseDisplay) closeDisplay = nullptr;
    decltype (&XDefaultRootWindow) rootWindow = nullptr;
    decltype (&XTranslateCoordinates) translate = nullptr;
    decltype (&XSendEvent) sendEvent = nullptr;
    decltype (&XSync) sync = nullptr;
};

X11Pointer::X11Pointer() : x (std::make_unique<Functions>())
{
    // The handle is never closed, so the resolved pointers stay valid for the whole lifetime of
    // the object.
    void* lib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (lib == nullptr)
        return;
    x->openDisplay = reinterpret_cast<decltype (&XOpenDisplay)> (dlsym (lib, "XOpenDisplay"));
    x->closeDisplay = reinterpret_cast<decltype (&XCloseDisplay)> (dlsym (lib, "XCloseDisplay"));
    x->rootWindow = reinterpret_cast<decltype (&XDefaultRootWindow)> (dlsym (lib, "XDefaultRootWindow"));
    x->translate = reinterpret_cast<decltype (&XTranslateCoordinates)> (dlsym (lib, "XTranslateCoordinates"));
    x->sendEvent = reinterpret_cast<decltype (&XSendEvent)> (dlsym (lib, "XSendEvent"));
    x->sync = reinterpret_cast<decltype (&XSync)> (dlsym (lib, "XSync"));
    if (x->openDisplay != nullptr && x->closeDisplay != nullptr && x->rootWindow != nullptr && x->translate != nullptr
        && x->sendEvent != nullptr && x->sync != nullptr)
        display = x->openDisplay (nullptr);
}

X11Pointer::~X11Pointer()
{
    if (display != nullptr)
        x->closeDisplay (static_cast<Display*> (display));
}

unsigned long X11Pointer::windowAt (void* topLevel, juce::Point<int> screen, int& depth)
{
    auto* d = static_cast<Display*> (display);
    const auto root = x->rootWindow (d);
    // The native handle is the X window id carried in a pointer.
    auto window = (Window) reinterpret_cast<juce::pointer_sized_uint> (topLevel);
    depth = 0;
    for (;;)
    {
        int localX = 0, localY = 0;
        Window child = 0;
        // The child result is the child of window that contains the point, or 0 when none does;
        // for example, top-level, then content window, then embedded window gives a depth of 2.
        if (! x->translate (d, root, window, screen.x, screen.y, &localX, &localY, &child) || child == 0)
            return window;
        window = child;
        ++depth;
    }
}

int X11Pointer::depthAt (void* topLevel, juce::Point<int> screen)
{
    int depth = 0;
    windowAt (topLevel, screen, depth);
    return depth;
}

bool X11Pointer::press (void* topLevel, juce::Point<int> screen)
{
    int depth = 0;
    pressed = windowAt (topLevel, screen, depth);
    // Depth 0 means the point hits no child window, so nothing is sent.
    if (depth == 0)
        return false;
    send (ButtonPress, ButtonPressMask, screen, 0);
    return true;
}

void X11Pointer::dragTo (juce::Point<int> screen)
{
    // Button1Mask in the state marks the left button as held during the motion.
    send (MotionNotify, PointerMotionMask | ButtonMotionMask, screen, Button1Mask);
}

void X11Pointer::release (juce::Point<int> screen)
{
    // The state describes the buttons as they were just before the event, so a release still
    // reports button 1 as down.
    send (ButtonRelease, ButtonReleaseMask, screen, Button1Mask);
}

void X11Pointer::send (int type, long mask, juce::Point<int> screen, unsigned int state)
{
    auto* d = static_cast<Display*> (display);
    const auto root = x->rootWindow (d);
    int localX = 0, localY = 0;
    Window child = 0;
    // Coordinates relative to the pressed window fill the event's x and y, and the screen point
    // fills x_root and y_root.
    x->translate (d, root, pressed, screen.x, screen.y, &localX, &localY, &child);

    XEvent event {};
    time += 10;
    if (type == ButtonPress || type == ButtonRelease)
    {
        auto& e = event.xbutton;
        // The fields follow XButtonEvent's order: type, serial, send_event, display, window, root,
        // subwindow, time, x, y, x_root, y_root, state, button, same_screen.
        e = { type, 0, True, d, pressed, root, None, time, localX, localY, screen.x, screen.y, state, Button1, True };
    }
    else
    {
        auto& e = event.xmotion;
        e = { MotionNotify, 0, True, d, pressed, root, None, time, localX, localY, screen.x, screen.y, state, NotifyNormal, True };
    }
    // XSync then blocks until the server has handled the sent event, so the event has been
    // delivered before the caller's next step.
    x->sendEvent (d, pressed, False, mask, &event);
    x->sync (d, False);
}

} // namespace gravlok::test
