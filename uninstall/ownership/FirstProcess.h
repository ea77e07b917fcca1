// How the copy knows the process that started it, so that it can wait for that process to end.
//
// The first process starts the copy with an inheritable handle of its own process, and names the
// handle's value in one environment variable of the copy. A handle cannot be taken over by another
// process the way a reused process id or a named object that someone else made first can, and a
// copy that someone starts by hand has no such variable, so it waits for nothing.
#pragma once

#include <functional>
#include <string>

// The environment variable that holds the handle's value, in decimal.
extern const char kFirstProcessVariable[];

// Starts `program` with `commandLine` (window shown normally), handing it this process's handle.
// False where the program could not be started.
bool StartProgramHandingOverThisProcess(const std::string& program, const std::string& commandLine);

// Waits until the process that started this one through StartProgramHandingOverThisProcess has
// ended, at most timeoutMs; `pump` handles this thread's pending messages meanwhile. Returns at once
// where this process was not started that way. Takes the handle and its variable out of the process,
// so that nothing started later inherits them.
void WaitForFirstProcess(unsigned long timeoutMs, const std::function<void()>& pump);
