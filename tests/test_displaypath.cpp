// How a file's name is shown in a message.

#include "system/DisplayPath.h"

#include <gtest/gtest.h>

#include <string>

// A name is shown as it is where it is UTF-8; every byte that is not, and
// every control character, as \xHH, so that a message is always text.
TEST(DisplayPath, ShowsUtf8AndEscapesTheRest)
{
    const struct
    {
        const char* what;
        std::string path;
        std::string shown;
    } cases[] = {
        {"ASCII", "/home/jana/.config/velmo/settings.ini", "/home/jana/.config/velmo/settings.ini"},
        {"Czech", "/home/jana/domky/chata-\xC5\x99.ini", "/home/jana/domky/chata-\xC5\x99.ini"},
        {"a Windows name", "C:\\Users\\Jana\\Velmo\\settings.ini", "C:\\Users\\Jana\\Velmo\\settings.ini"},
        {"three and four bytes", "\xE2\x82\xAC\xF0\x9F\x8F\xA0", "\xE2\x82\xAC\xF0\x9F\x8F\xA0"},
        {"Latin-2 byte", "/tmp/chata-\xE8.ini", "/tmp/chata-\\xE8.ini"},
        {"a character cut short", "a\xC5", "a\\xC5"},
        {"a lead byte without its follower", "\xC5/x", "\\xC5/x"},
        {"overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
        {"overlong three bytes", "\xE0\x80\xAF", "\\xE0\\x80\\xAF"},
        {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"a lone follower", "\x80", "\\x80"},
        {"line break and escape", "a\nb\x1B", "a\\x0Ab\\x1B"},
        {"C1 control", "\xC2\x85", "\\xC2\\x85"},
        {"no-break space stays", "\xC2\xA0", "\xC2\xA0"},
        {"empty", "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DisplayPath(c.path), c.shown);
    }
}
