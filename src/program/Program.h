// Program.h: what the program's entry point needs of its platform, one
// source per platform (ProgramPosix.cpp, ProgramWin32.cpp).

#ifndef VELMO_PROGRAM_H
#define VELMO_PROGRAM_H

#include "program/Session.h"

#include <cstdio>
#include <string>
#include <vector>

// The program's arguments, its name first: on POSIX the bytes the system
// hands over, undecoded (a file name need not be text in the locale, or at
// all); on Windows the UTF-16 command line in UTF-8.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Lets what the program writes to standard output and standard error reach
// the console it was started from, where the system would not.
void UseParentConsole();

// Writes UTF-8 text to `stream` so that a console shows it as written.
void WriteText(std::FILE* stream, const std::string& text);

// The status when the window cannot start: no display, or no window's
// program to run; as for bad usage.
constexpr int kExitNoWindow = 2;

// Runs the window for `start`, the options the command line gave (`argv`
// holds them as given); returns the exit status. On Linux the window's
// program (velmo-window) replaces this process, same arguments, same
// process; velmo.exe runs the window itself; velmo.com starts velmo.exe.
int RunWindow(int argc, char** argv, const SessionStart& start);

#endif
