// SettingsFilePosix.cpp: replacing the settings file.

#include "SettingsFile.h"
