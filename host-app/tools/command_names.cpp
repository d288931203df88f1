// Prints the name of every host command, one per line in table order, so that tests outside
// C++ (the web interface's) can compare the names they call with the dispatcher's.
#include "corvella/host/shell/command_table.h"

#include <cstdio>

int main() {
  for (const corvella::host::CommandRow& row : corvella::host::host_command_table()) {
    std::printf("%.*s\n", static_cast<int>(row.name.size()), row.name.data());
  }
  return 0;
}
