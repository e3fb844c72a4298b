// velmo-facts: what the panel is made of, for the shell tests and the
// benchmarks, from the same tables the panel is built from.
//
//   velmo-facts message [LOCALE]   the upload message of the default settings
//                                  as rendered under LOCALE (default C)
//   velmo-facts layout             "NAME X Y WIDTH HEIGHT" of every control in
//                                  the client area, then "frame WIDTH HEIGHT"
//   velmo-facts actuators|sensors  the names, one a line

#include "house/Actuators.h"
#include "window/Layout.h"
#include "house/Protocol.h"
#include "house/Prvek.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

int Message(const char* locale)
{
    if (std::setlocale(LC_ALL, locale) == nullptr)
    {
        std::fprintf(stderr, "velmo-facts: no locale %s\n", locale);
        return 1;
    }
    const Prvek defaults[protocol::kBlocks];
    const Prvek* records[protocol::kBlocks];
    for (int k = 0; k < protocol::kBlocks; ++k)
        records[k] = &defaults[k];
    char text[protocol::kBufferLength];
    if (!protocol::RenderMessage(records, text))
        return 1;
    std::fputs(text, stdout);
    return 0;
}

int Layout()
{
    for (int c = 0; c < layout::ControlCount; ++c)
    {
        const layout::Place& place = layout::kPlaces[c];
        int x = 0;
        int y = 0;
        layout::ClientPosition(static_cast<layout::Control>(c), x, y);
        std::printf("%s %d %d %d %d\n", place.control, x, y, place.width, place.height);
    }
    std::printf("frame %d %d\n", layout::kFrameWidth, layout::kFrameHeight);
    return 0;
}

int Names(const char* const* names, int count)
{
    for (int i = 0; i < count; ++i)
        std::printf("%s\n", names[i]);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "message" && argc <= 3)
        return Message(argc == 3 ? argv[2] : "C");
    if (what == "layout" && argc == 2)
        return Layout();
    if (what == "actuators" && argc == 2)
        return Names(kActuatorNames, kActuatorCount);
    if (what == "sensors" && argc == 2)
        return Names(kSensorNames, kSensorCount);
    std::fprintf(stderr, "usage: velmo-facts message [LOCALE] | layout | actuators | sensors\n");
    return 2;
}
