// A game of the series as it runs: a program that stays until it is told to end, holding no handle of
// its own file (the system maps it, as it maps every running program). Started with the names of two
// events: it sets the first once it runs and ends when the second is set, or after two minutes.
#include <windows.h>

#include "toolkit/base/Handles.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const toolkit::UniqueHandle running(OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[1]));
  const toolkit::UniqueHandle end(OpenEventA(SYNCHRONIZE, FALSE, argv[2]));
  if (!running || !end) return 1;
  SetEvent(running.get());
  WaitForSingleObject(end.get(), 120000);
  return 0;
}
