// ProgramTexts.h: what the save, the upload, the session and the upload
// from the command line say to the user (UTF-8). The message texts the
// house's panel has always shown are kept exactly as they are, without
// diacritics; the rest is Czech.

#ifndef VELMO_PROGRAMTEXTS_H
#define VELMO_PROGRAMTEXTS_H

#include "serial/Serial.h"

#include <string>

namespace programtexts
{

// The save.
extern const char kNothingSelected[];      // "Neni vybran zadny prvek !"
extern const char kChooseSensor[];         // under a refused sensor
// Under a refused number: "Povolený rozsah: LO až HI."
std::string AllowedRange(const std::string& lo, const std::string& hi);
// After either: what this save stored before the refusal ("zpoždění 1,
// trvání 2"), or nothing.
std::string StoredBefore(const std::string& stored);

// The upload's boxes.
extern const char kCommunicationError[];   // "Chyba komunikace s domkem !"
extern const char kMissingRecord[];
extern const char kNoMessage[];
extern const char kNoNewline[];
// The reason of a port that took less than the whole message without
// saying why.
extern const char kNotWhole[];
// The label of the technical line under a failure's reason.
extern const char kDetailLabel[];
// What to do about a failure of the port, after its reason; empty where
// there is nothing to do. "%u" stands for the user's login name.
const char* Remedy(SerialFault fault);
// The COM list's note on the wait after the open, `seconds` as "1,5": the
// wait of a board that restarts, and a wait the settings asked for.
std::string BoardRestartWait(const std::string& seconds);
std::string ChosenWait(const std::string& seconds);

// The session.
// What a store refused for a file left as it is adds to the settings' own
// reason: what to do about it.
extern const char kRefusedStoreRemedy[];
// The window's title after "Velmo": the upload that the records are
// (" – nahráno do domku WHEN (COM n)"), or a change the house has not got.
std::string UploadedTitle(const std::string& when, int port);
extern const char kNotUploadedTitle[];

// The upload from the command line, each a line of its own.
std::string NothingSentAfter(const std::string& problems);
// `reason`: why the file is not there when its folder is the cause, or empty.
std::string NoSuchSettingsFile(const std::string& file, const std::string& reason);
// After a good upload, on standard output: "velmo: nahráno do domku: COM 2 =
// /dev/ttyUSB0 (FT232R USB UART), 197 znaků, 0,23 s".
std::string UploadedLine(int port, const std::string& device, const std::string& description, int characters,
                         double seconds);

}  // namespace programtexts

#endif
