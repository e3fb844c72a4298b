// boxtext.exe: prints the texts of the message box or dialog that a program
// shows, for the tests under Wine: the caption on the first line, then the
// text of each static control in it (with --all, of every control that has
// a text, buttons too). Status 1 if no visible window has that caption.
//
//   boxtext.exe [--all] [CAPTION]      (default: Message)
//
// With --answers, it waits instead until the thread of the window whose
// caption begins with CAPTION (the panel's title says more after an upload)
// answers a message sent to it, that is, until that thread is back in a
// message loop (its own or a box's) and no handler holds it: status 0 once
// it answered, 1 if no such window is shown, 2 if it did not answer within
// 20 s.
//
//   boxtext.exe --answers CAPTION

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "utf8.h"

namespace
{

bool g_all = false;

BOOL CALLBACK PrintText(HWND child, LPARAM)
{
    wchar_t className[64] = L"";
    ::GetClassNameW(child, className, 64);
    wchar_t text[1024] = L"";
    if ((g_all || ::lstrcmpiW(className, L"Static") == 0) && ::IsWindowVisible(child) &&
        ::GetWindowTextW(child, text, 1024) > 0)
        std::printf("%s\n", Utf8(text).c_str());
    return TRUE;
}

// The first visible top-level window with the caption (or one that begins
// with it), spaces at its end aside (an installer's inner pages add one): a
// program may hold hidden windows of the same caption too.
struct Search
{
    const char* caption;
    bool start;
    HWND found;
};

BOOL CALLBACK FindVisible(HWND window, LPARAM param)
{
    Search* search = reinterpret_cast<Search*>(param);
    char text[256] = "";
    int n = ::IsWindowVisible(window) ? ::GetWindowTextA(window, text, sizeof text) : 0;
    while (n > 0 && text[n - 1] == ' ')
        text[--n] = '\0';
    const bool same = search->start ? std::strncmp(text, search->caption, std::strlen(search->caption)) == 0
                                    : std::strcmp(text, search->caption) == 0;
    if (n > 0 && same)
    {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND FindShown(const char* caption, bool start = false)
{
    Search search = {caption, start, NULL};
    ::EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

int Answers(const char* caption)
{
    const HWND window = FindShown(caption, true);
    if (window == NULL)
        return 1;
    DWORD_PTR result = 0;
    return ::SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &result) != 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--answers") == 0)
        return Answers(argv[2]);
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--all") == 0)
    {
        g_all = true;
        ++arg;
    }
    const char* caption = arg < argc ? argv[arg] : "Message";
    const HWND found = FindShown(caption);
    if (found == NULL)
        return 1;
    std::printf("%s\n", caption);
    ::EnumChildWindows(found, PrintText, 0);
    return 0;
}
