// versioninfo.exe: prints the version resource of a program as Windows reads
// it for its Properties (GetFileVersionInfo), for the package test under
// Wine: the fixed file and product version, then each string of its first
// translation, one "Name=Value" a line in UTF-8. Status 1 if FILE has none.
//
//   versioninfo.exe FILE

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "utf8.h"

namespace
{

std::string Version(DWORD high, DWORD low)
{
    char text[64];
    std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", static_cast<unsigned long>(HIWORD(high)),
                  static_cast<unsigned long>(LOWORD(high)), static_cast<unsigned long>(HIWORD(low)),
                  static_cast<unsigned long>(LOWORD(low)));
    return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
    {
        std::fputs("usage: versioninfo.exe FILE\n", stderr);
        return 2;
    }
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(argv[1], &ignored);
    if (size == 0)
        return 1;
    std::vector<unsigned char> data(size);
    if (!::GetFileVersionInfoW(argv[1], 0, size, data.data()))
        return 1;

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed != nullptr)
    {
        std::printf("FixedFileVersion=%s\n", Version(fixed->dwFileVersionMS, fixed->dwFileVersionLS).c_str());
        std::printf("FixedProductVersion=%s\n", Version(fixed->dwProductVersionMS, fixed->dwProductVersionLS).c_str());
    }

    struct Translation
    {
        WORD language;
        WORD codePage;
    }* translation = nullptr;
    if (!::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                          &length) ||
        length < sizeof *translation)
        return 1;
    wchar_t block[64];
    std::swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language, translation->codePage);
    std::printf("Translation=%04x%04x\n", translation->language, translation->codePage);
    for (const wchar_t* name : {L"ProductName", L"FileDescription", L"FileVersion", L"ProductVersion",
                                L"LegalCopyright", L"CompanyName", L"OriginalFilename"})
    {
        wchar_t* value = nullptr;
        if (::VerQueryValueW(data.data(), (std::wstring(block) + name).c_str(), reinterpret_cast<void**>(&value),
                             &length) &&
            value != nullptr)
            std::printf("%s=%s\n", Utf8(name).c_str(), Utf8(value).c_str());
    }
    return 0;
}
