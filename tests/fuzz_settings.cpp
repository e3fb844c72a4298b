// The settings' text under libFuzzer: the input is a file's text after four
// bytes that choose the writes; each write's text must read back whole as
// exactly what was written (settings_property.h).

#include "settings_property.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size < 4)
        return 0;
    const std::uint32_t seed = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                               static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    settingsproperty::Random random(seed);
    std::string data(reinterpret_cast<const char*>(bytes) + 4, size - 4);
    Settings read;
    ParseSettings(data, read);
    for (int w = 0; w < 3; ++w)
    {
        const Settings after = settingsproperty::AnyWrite(random, read);
        std::string written;
        const std::string fault = settingsproperty::WriteFault(data, after, written);
        if (!fault.empty())
        {
            std::fprintf(stderr, "write %d of the file:\n%s\nwritten as:\n%s\n%s\n", w + 1, data.c_str(),
                         written.c_str(), fault.c_str());
            std::abort();
        }
        data = written;
        read = after;
    }
    return 0;
}
