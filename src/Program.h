// Program.h: what the program's entry point needs of its platform, one
// source per platform (ProgramPosix.cpp, ProgramWin32.cpp).

#ifndef VELMO_PROGRAM_H
#define VELMO_PROGRAM_H

#include <wx/arrstr.h>

#include <cstdio>
#include <string>

// The program's arguments as the system hands them over, its name first.
wxArrayString ProgramArguments(int argc, char** argv);

// Lets what the program writes to standard output and standard error reach
// the console it was started from, where the system would not.
void UseParentConsole();

// Writes UTF-8 text to `stream` so that a console shows it as written.
void WriteText(std::FILE* stream, const std::string& text);

// Runs the window: the toolkit's entry point; returns the exit status.
int RunWindow(int argc, char** argv);

#endif
