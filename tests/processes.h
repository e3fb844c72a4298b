// processes.h: programs of the build (velmo, velmo-house) run by a test as
// processes of their own, and waited on.

#ifndef VELMO_TESTS_PROCESSES_H
#define VELMO_TESTS_PROCESSES_H

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

// Starts `arguments` with the environment of the test, `set` added and
// DISPLAY and every VELMO_COMn taken out; its standard output and error go
// to the file `output` (made or emptied), or are thrown away.
pid_t Start(const std::vector<std::string>& arguments, const std::vector<std::string>& set,
            const std::string& output = "/dev/null");

// Waits up to 10 s for `done`, looking every few milliseconds.
bool WaitFor(const std::function<bool()>& done);

// Whether process `pid` has `device` open.
bool HasOpen(pid_t pid, const std::filesystem::path& device);

// How a process of this one's ended, as waitpid says; -1 if it cannot be
// waited for.
int WaitStatus(pid_t pid);

// The exit status of a process that ended, or -1 (also when a signal ended it).
int Reap(pid_t pid);

#endif
