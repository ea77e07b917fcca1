// How the first process and the copy it starts know each other, so that the first process can wait
// for the removal's outcome and the copy can wait for the first process to end.
//
// The first process starts the copy with two inheritable handles and names their values in two
// environment variables of the copy: its own process (to wait for) and the write end of a pipe
// (for the outcome). A handle cannot be taken over by another process the way a reused process id or
// a named object that someone else made first can, and a copy that someone starts by hand has no
// such variables, so it waits for nothing and tells nobody. The first process holds the only read
// end: a copy that ends without writing breaks the pipe, so the first process never waits for a
// copy that is gone.
#pragma once

#include <functional>
#include <string>

#include "toolkit/base/Handles.h"

namespace handover {

// The environment variables that hold the handles' values, in decimal.
extern const char kFirstProcessVariable[];
extern const char kOutcomeVariable[];

// ---- The first process's side.

// Starts `program` with `commandLine` (window shown normally), handing it this process's handle and
// the pipe's write end. False where the program could not be started. `outcome` receives the read
// end, from which WaitForOutcome reads what the copy tells.
bool StartProgramHandingOverThisProcess(const std::string& program, const std::string& commandLine,
                                        toolkit::UniqueHandle& outcome);

// Waits until the copy tells its exit code, or ends without telling it; false in that case.
bool WaitForOutcome(const toolkit::UniqueHandle& outcome, int& code);

// ---- The copy's side.

// The command line the first process was started with, as it handed it on for the run's log; empty
// where no first process handed one over.
std::string FirstProcessCommandLine();

// Takes both handles and their variables out of the process, once, at its start, so that nothing
// started later inherits them. Later calls change nothing.
void TakeHandOver();

// Whether the process that started this one still runs and its program file is `path` (by identity).
bool FirstProcessRunsFrom(const std::wstring& path);

// Whether any process but the first one and this one runs from the file `path`, told by the file its
// image was mapped from (volume and file ID), whatever name it was started by. A process that cannot
// be asked is taken to run from another file; where no list of processes can be had, false too.
bool AnotherProcessRunsFrom(const std::wstring& path);

// Tells the first process the exit code, once; later calls change nothing. Where the first process
// has ended (or there is none), nothing happens.
void TellFirstProcess(int code);

// A wait for a handle to be signalled, at most some ms: the face's, which may answer its window
// meanwhile.
using Wait = std::function<void(HANDLE object, unsigned long timeoutMs)>;

// Waits until the first process has ended, at most timeoutMs, through `wait`. Returns at once where
// there is no first process.
void WaitForFirstProcessToEnd(unsigned long timeoutMs, const Wait& wait);

// TakeHandOver, then WaitForFirstProcessToEnd.
void WaitForFirstProcess(unsigned long timeoutMs, const Wait& wait);

}  // namespace handover
