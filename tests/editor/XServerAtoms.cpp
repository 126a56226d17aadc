#include <X11/Xlib.h>

namespace editorTest
{
// A bare X server without a window manager lacks the window-manager atoms, and JUCE then sets
// window properties with an empty atom, which the server rejects. Creating them up front, on a
// connection that stays open so that the server does not reset, makes the server look like a desktop.
void createWindowManagerAtoms()
{
    static Display* const display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    const char* const names[] = {"WM_PROTOCOLS",
                                 "WM_TAKE_FOCUS",
                                 "WM_DELETE_WINDOW",
                                 "WM_CHANGE_STATE",
                                 "WM_STATE",
                                 "_NET_WM_PING",
                                 "_NET_WM_WINDOW_TYPE",
                                 "_NET_WM_WINDOW_TYPE_NORMAL",
                                 "_NET_WM_WINDOW_TYPE_COMBO",
                                 "_NET_WM_STATE",
                                 "_NET_WM_STATE_HIDDEN",
                                 "_NET_WM_STATE_FULLSCREEN",
                                 "_NET_WM_ALLOWED_ACTIONS",
                                 "_NET_WM_ACTION_RESIZE",
                                 "_NET_WM_ACTION_FULLSCREEN",
                                 "_NET_WM_ACTION_MINIMIZE",
                                 "_NET_WM_ACTION_CLOSE",
                                 "_NET_FRAME_EXTENTS",
                                 "_NET_WORKAREA",
                                 "_MOTIF_WM_HINTS"};

    for (const auto* name : names)
        XInternAtom (display, name, False);

    XSync (display, False);
}
} // namespace editorTest

namespace
{
// Before main, so before JUCE connects to the server and looks the atoms up.
const struct AtomsBeforeJuce
{
    AtomsBeforeJuce() { editorTest::createWindowManagerAtoms(); }
} atomsBeforeJuce;
} // namespace
