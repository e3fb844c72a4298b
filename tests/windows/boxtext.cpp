// boxtext.exe: prints the texts of the message box that a program shows, for
// the tests under Wine: the caption on the first line, then the text of each
// static control in it. Status 1 if no window of that caption is shown.
//
//   boxtext.exe [CAPTION]          (default: Message)
//
// With --answers, it waits instead until the thread of the window CAPTION
// answers a message sent to it, that is, until that thread is back in a
// message loop (its own or a box's) and no handler holds it: status 0 once
// it answered, 1 if no window of that caption is shown, 2 if it did not
// answer within 20 s.
//
//   boxtext.exe --answers CAPTION

#include <windows.h>

#include <cstdio>
#include <string>

namespace
{

std::string Utf8(const wchar_t* text)
{
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
    if (n <= 1)
        return std::string();
    std::string out(static_cast<size_t>(n - 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, NULL, NULL);
    return out;
}

BOOL CALLBACK PrintStatic(HWND child, LPARAM)
{
    wchar_t className[64] = L"";
    ::GetClassNameW(child, className, 64);
    wchar_t text[1024] = L"";
    if (::lstrcmpiW(className, L"Static") == 0 && ::IsWindowVisible(child) && ::GetWindowTextW(child, text, 1024) > 0)
        std::printf("%s\n", Utf8(text).c_str());
    return TRUE;
}

int Answers(const char* caption)
{
    const HWND window = ::FindWindowA(NULL, caption);
    if (window == NULL || !::IsWindowVisible(window))
        return 1;
    DWORD_PTR result = 0;
    return ::SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &result) != 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--answers")
        return Answers(argv[2]);
    const char* caption = argc > 1 ? argv[1] : "Message";
    const HWND box = ::FindWindowA(NULL, caption);
    if (box == NULL || !::IsWindowVisible(box))
        return 1;
    std::printf("%s\n", caption);
    ::EnumChildWindows(box, PrintStatic, 0);
    return 0;
}
