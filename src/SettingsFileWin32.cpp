// SettingsFileWin32.cpp: replacing the settings file.

#include "SettingsFile.h"
