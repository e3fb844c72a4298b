// SettingsPath.h: where the settings file of the user lives.

#ifndef VELMO_SETTINGSPATH_H
#define VELMO_SETTINGSPATH_H

#include <string>

// Linux: $XDG_CONFIG_HOME/velmo/settings.ini (~/.config/velmo/settings.ini
// when the variable is unset); Windows: %APPDATA%\Velmo\settings.ini. UTF-8.
std::string DefaultSettingsPath();

#endif
