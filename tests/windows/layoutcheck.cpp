// layoutcheck.exe: checks the controls of the panel's window as Windows has
// placed them, for the tests under Wine. It finds the visible top-level
// window whose caption begins with "Velmo" and checks that
//  - the window stands at DPI (the DPI the test set for the session),
//  - no two controls overlap, each stands inside the client area and inside
//    its panel, and none runs into a panel it is not on (the line under
//    the fields aside, which starts at the left panel's edge),
//  - the text of each label (a Static control with a text) fits its control,
//    measured with the control's own font, as are the buttons' texts,
//  - with --at-layout, each control of the layout table stands at its
//    pixels in the client area (and has its size where the table gives one).
// It prints every control and every fault; status 0 if all holds, 1 if a
// check failed, 2 if no such window is shown.
//
//   layoutcheck.exe DPI [--at-layout]

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "window/Layout.h"
#include "panel_window.h"
#include "utf8.h"

namespace
{

struct Control
{
    HWND window;
    std::wstring className;
    std::wstring text;
    RECT rect;   // in the frame's client area
    bool leaf;   // holds no visible control of its own
};

struct Walk
{
    HWND frame;
    std::vector<Control> controls;
};

bool HasVisibleChild(HWND window)
{
    for (HWND child = ::GetWindow(window, GW_CHILD); child != NULL; child = ::GetWindow(child, GW_HWNDNEXT))
        if (::IsWindowVisible(child))
            return true;
    return false;
}

BOOL CALLBACK Collect(HWND window, LPARAM param)
{
    Walk* walk = reinterpret_cast<Walk*>(param);
    if (!::IsWindowVisible(window))
        return TRUE;
    Control c;
    c.window = window;
    wchar_t buffer[1024] = L"";
    ::GetClassNameW(window, buffer, 1024);
    c.className = buffer;
    buffer[0] = L'\0';
    ::GetWindowTextW(window, buffer, 1024);
    c.text = buffer;
    ::GetWindowRect(window, &c.rect);
    ::MapWindowPoints(HWND_DESKTOP, walk->frame, reinterpret_cast<POINT*>(&c.rect), 2);
    c.leaf = !HasVisibleChild(window);
    walk->controls.push_back(c);
    return TRUE;
}

// Another process's font handle means nothing here, so the texts are
// measured in the fonts the panel takes at the window's DPI: the system's
// message font for the body text, bold Tahoma of 12 and 16 points for the
// headings. Each label is measured in the font whose line is nearest its
// height.
struct Fonts
{
    std::vector<HFONT> fonts;
    explicit Fonts(int dpi)
    {
        NONCLIENTMETRICSW metrics;
        metrics.cbSize = sizeof metrics;
        if (::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
            fonts.push_back(::CreateFontIndirectW(&metrics.lfMessageFont));
        for (int points : {12, 16})
        {
            LOGFONTW heading = {};
            heading.lfHeight = -::MulDiv(points, dpi, 72);
            heading.lfWeight = FW_BOLD;
            heading.lfCharSet = DEFAULT_CHARSET;
            ::lstrcpyW(heading.lfFaceName, L"Tahoma");
            fonts.push_back(::CreateFontIndirectW(&heading));
        }
    }
    ~Fonts()
    {
        for (HFONT font : fonts)
            if (font != NULL)
                ::DeleteObject(font);
    }
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;
};

// The size the control's text takes in `font`, as the control draws it
// (several lines, & as a mnemonic unless the control says not).
SIZE TextSize(const Control& c, HFONT font)
{
    SIZE size = {0, 0};
    HDC dc = ::GetDC(NULL);
    if (dc == NULL || font == NULL)
        return size;
    HGDIOBJ old = ::SelectObject(dc, font);
    RECT r = {0, 0, 0, 0};
    UINT format = DT_CALCRECT | DT_EXPANDTABS;
    if (::lstrcmpiW(c.className.c_str(), L"Static") == 0 && (::GetWindowLongW(c.window, GWL_STYLE) & SS_NOPREFIX))
        format |= DT_NOPREFIX;
    ::DrawTextW(dc, c.text.c_str(), -1, &r, format);
    size.cx = r.right - r.left;
    size.cy = r.bottom - r.top;
    ::SelectObject(dc, old);
    ::ReleaseDC(NULL, dc);
    return size;
}

SIZE TextSize(const Control& c, const Fonts& fonts, int height)
{
    SIZE best = {0, 0};
    for (HFONT font : fonts.fonts)
    {
        const SIZE size = TextSize(c, font);
        if (best.cy == 0 || std::abs(size.cy - height) < std::abs(best.cy - height))
            best = size;
    }
    return best;
}

int g_faults = 0;

void Fault(const char* what, const Control& c)
{
    std::printf("FAULT: %s: %s \"%s\" %ld,%ld %ldx%ld\n", what, Utf8(c.className.c_str()).c_str(),
                Utf8(c.text.c_str()).c_str(), c.rect.left, c.rect.top, c.rect.right - c.rect.left,
                c.rect.bottom - c.rect.top);
    ++g_faults;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: layoutcheck.exe DPI [--at-layout]\n");
        return 2;
    }
    const int dpi = std::atoi(argv[1]);
    const bool atLayout = argc > 2 && std::strcmp(argv[2], "--at-layout") == 0;

    // Rectangles and DPI as the panel, which is aware of each monitor's
    // DPI, has them: to a program unaware of DPI, Windows (and Wine from
    // version 10) gives them scaled to 96 DPI. Wine 8 refuses both calls,
    // but there a program is aware of each monitor's DPI already.
    if (!::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
        ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    if (::GetAwarenessFromDpiAwarenessContext(::GetThreadDpiAwarenessContext()) == DPI_AWARENESS_UNAWARE)
    {
        std::printf("unaware of DPI, it would see the window scaled to 96 dpi\n");
        return 1;
    }

    Walk walk = {FindPanelWindow(), {}};
    if (walk.frame == NULL)
    {
        std::printf("no window of the panel is shown\n");
        return 2;
    }
    const int shown = static_cast<int>(::GetDpiForWindow(walk.frame));
    std::printf("window at %d dpi\n", shown);
    if (shown != dpi)
    {
        std::printf("FAULT: the window stands at %d dpi, not %d\n", shown, dpi);
        ++g_faults;
    }

    ::EnumChildWindows(walk.frame, Collect, reinterpret_cast<LPARAM>(&walk));
    RECT client;
    ::GetClientRect(walk.frame, &client);
    std::printf("client area %ldx%ld, %zu controls\n", client.right, client.bottom, walk.controls.size());

    const Fonts fonts(dpi);
    std::vector<const Control*> leaves;
    for (const Control& c : walk.controls)
    {
        std::printf("  %s \"%s\" %ld,%ld %ldx%ld%s\n", Utf8(c.className.c_str()).c_str(), Utf8(c.text.c_str()).c_str(),
                    c.rect.left, c.rect.top, c.rect.right - c.rect.left, c.rect.bottom - c.rect.top,
                    c.leaf ? "" : " (holds controls)");
        if (c.leaf)
            leaves.push_back(&c);
    }
    if (leaves.size() != layout::ControlCount - 2)
    {
        std::printf("FAULT: %zu controls shown, the layout has %d\n", leaves.size(), layout::ControlCount - 2);
        ++g_faults;
    }

    for (size_t i = 0; i < leaves.size(); ++i)
    {
        const Control& a = *leaves[i];
        RECT inside;
        if (!::IntersectRect(&inside, &a.rect, &client) || !::EqualRect(&inside, &a.rect))
            Fault("stands outside the window", a);
        RECT parent;
        ::GetWindowRect(::GetParent(a.window), &parent);
        ::MapWindowPoints(HWND_DESKTOP, walk.frame, reinterpret_cast<POINT*>(&parent), 2);
        if (!::IntersectRect(&inside, &a.rect, &parent) || !::EqualRect(&inside, &a.rect))
            Fault("stands outside its panel", a);
        const bool line = ::lstrcmpiW(a.className.c_str(), L"Static") == 0 && a.text.empty();
        for (const Control& panel : walk.controls)
        {
            RECT both;
            if (!panel.leaf && !line && panel.window != ::GetParent(a.window) && !::IsChild(panel.window, a.window) &&
                ::IntersectRect(&both, &a.rect, &panel.rect))
                Fault("runs into a panel it is not on", a);
        }
        for (size_t j = i + 1; j < leaves.size(); ++j)
        {
            RECT both;
            if (::IntersectRect(&both, &a.rect, &leaves[j]->rect))
            {
                Fault("overlaps", a);
                Fault("  the control it overlaps", *leaves[j]);
            }
        }
        const bool label = ::lstrcmpiW(a.className.c_str(), L"Static") == 0;
        const bool button = ::lstrcmpiW(a.className.c_str(), L"Button") == 0;
        if ((label || button) && !a.text.empty())
        {
            RECT room;
            ::GetClientRect(a.window, &room);
            const SIZE text = button ? TextSize(a, fonts.fonts.front()) : TextSize(a, fonts, room.bottom);
            // A button draws its text inside its edge and a focus rectangle.
            const int edge = button ? 2 * ::GetSystemMetrics(SM_CXEDGE) + 2 : 0;
            std::printf("  \"%s\" takes %ldx%ld of %ldx%ld\n", Utf8(a.text.c_str()).c_str(), text.cx, text.cy,
                        room.right - edge, room.bottom - (button ? edge : 0));
            if (text.cx > room.right - edge || text.cy > room.bottom - (button ? edge : 0))
                Fault("its text does not fit", a);
        }
    }

    if (atLayout)
    {
        for (int i = 0; i < layout::ControlCount; ++i)
        {
            const layout::Control c = static_cast<layout::Control>(i);
            if (c == layout::WxPanel1)   // stretched over the client area
                continue;
            const layout::Place& place = layout::kPlaces[c];
            int x = 0;
            int y = 0;
            layout::ClientPosition(c, x, y);
            // A drop-down list takes the height of its font, whatever it
            // was given.
            bool found = false;
            for (const Control& shownControl : walk.controls)
            {
                const RECT& r = shownControl.rect;
                if (r.left == x && r.top == y && (place.width < 0 || r.right - r.left == place.width) &&
                    (place.height < 0 || r.bottom - r.top == place.height ||
                     ::lstrcmpiW(shownControl.className.c_str(), L"ComboBox") == 0))
                    found = true;
            }
            if (!found)
            {
                std::printf("FAULT: no control stands where the layout puts %s: %d,%d %dx%d\n", place.control, x, y,
                            place.width, place.height);
                ++g_faults;
            }
        }
    }

    std::printf("%d faults\n", g_faults);
    return g_faults == 0 ? 0 : 1;
}
