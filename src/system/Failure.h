// Failure.h: what failed and why, in one shape for the serial port, the
// settings file and the upload.
//
// Each layer names its steps and its faults in enums of its own, whose
// first enumerator, None, means that nothing failed, and words the Czech
// reason of its own failures into `reason` (serialtexts::FaultReason for
// the port, settingsfile::FaultText within the settings file's sentences).
// A layer above may add what to do about it (the upload adds the remedy of
// a port's failure); whoever tells the user (the window, the command line)
// shows or prints it. The layers themselves print nothing.

#ifndef VELMO_FAILURE_H
#define VELMO_FAILURE_H

#include <string>
#include <utility>

template <typename Step, typename Fault>
struct Failure
{
    Step step = Step::None;      // the step of the work that failed
    Fault fault = Fault::None;   // what the failure means for the user, whatever the system said
    int code = 0;                // the system's error number or code; 0 for a time-out or a refused setting
    std::string system;          // the system's text for it (English), or what the check found
    std::string reason;          // for the user (Czech, UTF-8), as the failing layer words it

    explicit operator bool() const { return fault != Fault::None; }

    // Records a failure of `failedStep`.
    void Set(Step failedStep, Fault what, std::string text, int systemCode = 0)
    {
        step = failedStep;
        fault = what;
        code = systemCode;
        system = std::move(text);
    }
};

#endif
