// panelcheck.exe: reads what the panel's window shows, for the tests under
// Wine. It finds the visible top-level window whose caption begins with
// "Velmo" and, by the first argument:
//
//   panelcheck.exe focus
//     prints the control that has the keyboard focus in the panel's thread:
//     its class, its window text (with the "&" of an access key) and its
//     rectangle on the screen, "X Y WIDTH HEIGHT" (the X screen's pixels).
//   panelcheck.exe fields DPI
//     for each text field: its text, the width that text takes in the
//     panel's body font at DPI (the system's message font, as the panel
//     takes it), one pixel more for the caret, and the width of the field's
//     text area (EM_GETRECT: inside its frame and margins); a fault where
//     the text does not fit.
//   panelcheck.exe tooltip
//     prints each visible tooltip window of the panel's process with its
//     rectangle on the screen.
//
// Status 0 if what was asked for holds (a focused control, every text
// fits, a tooltip shown), 1 if it does not, 2 if no window of the panel is
// shown.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "panel_window.h"
#include "utf8.h"

namespace
{

std::wstring ClassOf(HWND window)
{
    wchar_t name[256] = L"";
    ::GetClassNameW(window, name, 256);
    return name;
}

// Another process's control tells its text only when asked by message.
std::wstring TextOf(HWND window)
{
    wchar_t text[1024] = L"";
    ::SendMessageW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
    return text;
}

int Focus(HWND frame)
{
    GUITHREADINFO info;
    info.cbSize = sizeof info;
    if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(frame, NULL), &info) || info.hwndFocus == NULL)
    {
        std::printf("no control has the focus\n");
        return 1;
    }
    RECT r;
    ::GetWindowRect(info.hwndFocus, &r);
    std::printf("%s\t%s\t%ld %ld %ld %ld\n", Utf8(ClassOf(info.hwndFocus).c_str()).c_str(),
                Utf8(TextOf(info.hwndFocus).c_str()).c_str(), r.left, r.top, r.right - r.left, r.bottom - r.top);
    return 0;
}

BOOL CALLBACK CollectEdits(HWND window, LPARAM param)
{
    if (::IsWindowVisible(window) && ::lstrcmpiW(ClassOf(window).c_str(), L"Edit") == 0)
        reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
    return TRUE;
}

// The font the panel's controls take at `dpi`: the system's message font.
HFONT BodyFont(int dpi)
{
    NONCLIENTMETRICSW metrics;
    metrics.cbSize = sizeof metrics;
    if (!::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
        return NULL;
    return ::CreateFontIndirectW(&metrics.lfMessageFont);
}

int Fields(HWND frame, int dpi)
{
    std::vector<HWND> edits;
    ::EnumChildWindows(frame, CollectEdits, reinterpret_cast<LPARAM>(&edits));
    HFONT font = BodyFont(dpi);
    HDC dc = ::GetDC(NULL);
    if (font == NULL || dc == NULL || edits.empty())
    {
        std::printf("no font, no screen or no field\n");
        return 1;
    }
    HGDIOBJ old = ::SelectObject(dc, font);
    int faults = 0;
    for (HWND edit : edits)
    {
        const std::wstring text = TextOf(edit);
        SIZE size = {0, 0};
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        RECT area = {0, 0, 0, 0};
        ::SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
        RECT outer;
        ::GetWindowRect(edit, &outer);
        const LRESULT margins = ::SendMessageW(edit, EM_GETMARGINS, 0, 0);
        const long room = area.right - area.left;
        const bool fits = size.cx + 1 <= room;
        std::printf("%s\"%s\" takes %ld+1 px of the text area's %ld (field %ld wide at %ld,%ld, margins %d %d)\n",
                    fits ? "" : "FAULT: ", Utf8(text.c_str()).c_str(), size.cx, room, outer.right - outer.left,
                    outer.left, outer.top, LOWORD(margins), HIWORD(margins));
        if (!fits)
            ++faults;
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(NULL, dc);
    ::DeleteObject(font);
    return faults == 0 ? 0 : 1;
}

struct Tips
{
    DWORD process;
    int shown;
};

BOOL CALLBACK PrintTip(HWND window, LPARAM param)
{
    Tips* tips = reinterpret_cast<Tips*>(param);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process != tips->process || !::IsWindowVisible(window) ||
        ::lstrcmpiW(ClassOf(window).c_str(), L"tooltips_class32") != 0)
        return TRUE;
    RECT r;
    ::GetWindowRect(window, &r);
    std::printf("tooltip %ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    ++tips->shown;
    return TRUE;
}

int Tooltip(HWND frame)
{
    Tips tips = {0, 0};
    ::GetWindowThreadProcessId(frame, &tips.process);
    ::EnumWindows(PrintTip, reinterpret_cast<LPARAM>(&tips));
    return tips.shown > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "";
    const bool fields = std::strcmp(mode, "fields") == 0 && argc > 2;
    if (std::strcmp(mode, "focus") != 0 && !fields && std::strcmp(mode, "tooltip") != 0)
    {
        std::fprintf(stderr, "usage: panelcheck.exe focus | fields DPI | tooltip\n");
        return 2;
    }
    // Rectangles as the panel, which is aware of each monitor's DPI, has
    // them (see layoutcheck.cpp).
    if (!::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
        ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    const HWND frame = FindPanelWindow();
    if (frame == NULL)
    {
        std::printf("no window of the panel is shown\n");
        return 2;
    }
    if (fields)
        return Fields(frame, std::atoi(argv[2]));
    if (std::strcmp(mode, "tooltip") == 0)
        return Tooltip(frame);
    return Focus(frame);
}
