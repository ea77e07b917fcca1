// baseline.exe: deletes what the uninstall deletes, with nothing but the bare file calls: find, delete,
// remove directory (and clearing read-only where a delete is refused). The yardstick for bench.exe.
//
//   baseline.exe FILE|FOLDER\ ...   a path ending with '\' is a folder: its files, then itself
#include "baredeletion.h"

int main(int argc, char** argv) {
  baredeletion::DeleteAll(argc, argv);
  return 0;
}
