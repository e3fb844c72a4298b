// CommandUpload.h: one upload from the command line, without a window.

#ifndef VELMO_COMMANDUPLOAD_H
#define VELMO_COMMANDUPLOAD_H

#include "program/CommandLine.h"

#include <string>

class CSerial;

// Exit statuses of the upload.
constexpr int kExitSent = 0;
constexpr int kExitNotSent = 1;
constexpr int kExitBadUsage = 2;   // also an unreadable settings file

// Uploads the settings of `path` (the user's own file unless --settings
// named one; the defaults with --defaults) over --port N or the house's
// remembered device, through `port`, waiting after the open as --wait-after-open
// MS, else the file's open_wait, else the device asks (OpenWaitMs), and
// after a good upload remembers it in the file. A named file that does not exist is refused, so that a mistyped
// profile never sends the defaults. What there is to tell (after a
// failed upload its own line, then the remedy its box gives) goes to
// `report` (UTF-8, one line each), which the caller writes on standard
// error; after a good upload, unless --quiet, `sent` has the line that
// says where it went (programtexts::UploadedLine), for standard output.
// Without --port the upload goes to the device the house was last reached
// on (FindHousePort), and sends nothing when it is missing.
// Returns the exit status.
int UploadFromCommandLine(const CommandLine& command, const std::string& path, CSerial& port,
                          std::string& report, std::string& sent);

// The wait after the open that an upload from the command line asks for:
// --wait-after-open's `commandWait` when it was given (0 to kMaxOpenWaitMs,
// 0 a wait of none), else the settings file's `fileWait` (which may leave it
// to the device, kOpenWaitByDevice).
int CommandOpenWait(int commandWait, int fileWait);

#endif
