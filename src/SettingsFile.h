// SettingsFile.h: the file operations of the settings file, one source per
// platform (SettingsFilePosix.cpp, SettingsFileWin32.cpp).

#ifndef VELMO_SETTINGSFILE_H
#define VELMO_SETTINGSFILE_H

#endif
