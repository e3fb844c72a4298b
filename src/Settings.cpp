// Settings.cpp: the settings file, its text and its checks.

#include "Settings.h"

#include <fstream>

std::string RenderSettings(const Settings&)
{
    return std::string();
}

SettingsRead ReadSettings(const std::string&)
{
    return SettingsRead();
}

bool WriteSettings(const std::string& path, const Settings& settings, std::string& error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << RenderSettings(settings);
    if (!out)
        error = "Nastavení nelze uložit do souboru " + path + ".";
    return bool(out);
}
