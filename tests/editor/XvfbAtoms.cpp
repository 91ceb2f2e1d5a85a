// A bare virtual X server has no window manager, so the window-manager atoms JUCE looks up
// without creating them do not exist; JUCE then sets window properties with atom 0 and the X
// library aborts the process with BadAtom as soon as a test puts a window on the desktop (an
// alert, a file dialog, a popup menu). Creating the atoms once, before JUCE opens its display,
// gives the server what a desktop session would have. The connection stays open for the whole
// run: a virtual server resets, and forgets its atoms, when its last client disconnects.

#include <dlfcn.h>
#include <cstdlib>
#include <initializer_list>

namespace
{
struct CreateWindowManagerAtoms
{
    CreateWindowManagerAtoms()
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;

        void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (x11 == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        auto open = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        auto intern = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));

        if (open != nullptr && intern != nullptr)
        {
            if (void* display = open (nullptr))
            {
                for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE",
                                          "WM_STATE", "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                          "_NET_WM_STATE_FULLSCREEN", "_NET_WM_WINDOW_TYPE",
                                          "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                                          "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_ALLOWED_ACTIONS",
                                          "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_WIN_HINTS",
                                          "KWM_WIN_DECORATION" })
                    intern (display, name, 0); // 0: create when missing
            }
        }
    }
};

const CreateWindowManagerAtoms createAtomsBeforeJuceStarts;
} // namespace
