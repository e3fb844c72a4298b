// panel_window.h: the panel's main window as the test programs under Wine
// find it: the first visible top-level window whose caption begins with
// "Velmo" (the title says more after a save or an upload).

#ifndef VELMO_TESTS_PANEL_WINDOW_H
#define VELMO_TESTS_PANEL_WINDOW_H

#include <windows.h>

#include <cstring>

inline BOOL CALLBACK FindPanelWindowOf(HWND window, LPARAM param)
{
    char text[256] = "";
    if (::IsWindowVisible(window) && ::GetWindowTextA(window, text, sizeof text) > 0 &&
        std::strncmp(text, "Velmo", 5) == 0)
    {
        *reinterpret_cast<HWND*>(param) = window;
        return FALSE;
    }
    return TRUE;
}

// The panel's window; null if none is shown.
inline HWND FindPanelWindow()
{
    HWND frame = NULL;
    ::EnumWindows(FindPanelWindowOf, reinterpret_cast<LPARAM>(&frame));
    return frame;
}

#endif
