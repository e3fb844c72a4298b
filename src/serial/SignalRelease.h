// SignalRelease.h: the ports that a signal ending the process lets go of
// (POSIX only). Not for callers of the port: they use Serial.h.
//
// A terminal keeps its exclusive mode (TIOCEXCL) for as long as the tty
// lives, and a pseudo-terminal's lives on with its master: a process ended
// by SIGINT, SIGTERM or SIGHUP in the middle of an upload would leave the
// port refusing every later open. The port's file records here each
// descriptor whose exclusive mode it sets, from just before it sets it until
// it has given it up again; the handler that LetGoOfPortsOnSignals
// (Serial.h) installs gives it up for them.

#ifndef VELMO_SIGNALRELEASE_H
#define VELMO_SIGNALRELEASE_H

namespace signalrelease
{

// Records `fd` as a terminal whose exclusive mode this process sets. False
// if there is no room left (a few ports at once); the port then works as
// before, but a signal leaves its mode as it was.
bool Hold(int fd);

// Forgets `fd` again; call it before the descriptor is closed, so that the
// handler never touches a number the system has given to something else.
void Forget(int fd);

}  // namespace signalrelease

#endif
