// settings_save FOLDER RUNS: times saves of the settings file in FOLDER, one
// line per run: "save MS" for a save as the panel makes it (a synced
// temporary renamed over the file, the folder synced), then "plain MS" for
// the same text written straight over a file of its own without a sync.

#include "settings/Settings.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

double Milliseconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: settings_save FOLDER RUNS\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int runs = std::atoi(argv[2]);
    const std::string path = folder + "/settings.ini";
    const std::string plain = folder + "/plain.ini";
    Settings settings;
    for (int run = 0; run < runs; ++run)
    {
        settings.records[run % kActuatorCount].zpozdeni = static_cast<float>(run % 300) + 0.5f;
        const auto begin = std::chrono::steady_clock::now();
        Settings stored;
        const settingsfile::Failure failure =
            UpdateSettings(path, [&settings](Settings& read, bool) { read = settings; }, stored);
        if (failure)
        {
            std::fprintf(stderr, "settings_save: %s\n", failure.reason.c_str());
            return 1;
        }
        const auto saved = std::chrono::steady_clock::now();
        const std::string text = RenderSettings(settings);
        std::FILE* file = std::fopen(plain.c_str(), "wb");
        if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0)
        {
            std::fprintf(stderr, "settings_save: cannot write %s\n", plain.c_str());
            return 1;
        }
        const auto written = std::chrono::steady_clock::now();
        std::printf("save %.3f\nplain %.3f\n", Milliseconds(saved - begin), Milliseconds(written - saved));
    }
    return 0;
}
