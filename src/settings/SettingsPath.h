// SettingsPath.h: where the settings file of the user lives.

#ifndef VELMO_SETTINGSPATH_H
#define VELMO_SETTINGSPATH_H

#include <string>

// Linux: $XDG_CONFIG_HOME/velmo/settings.ini, or $HOME/.config/velmo/settings.ini
// when that variable is unset or empty; the home folder comes from the
// password database only when HOME is unset or empty. The variables are
// taken as the bytes they are, in any locale. Windows:
// %APPDATA%\Velmo\settings.ini, in UTF-8.
std::string DefaultSettingsPath();

#endif
