// Prints every host command with its JSON arguments, so that tests outside C++ (the web
// interface's) check the names and keys they send against the dispatcher's own table. The list
// is pretty-printed JSON, one object per command in table order:
//   {"name": "move_singer", "args": [{"key": "requestId", "type": "text"}, ...], "announces": true}
// with the argument types under their command-table names ("text", "u32", "list of pairs",
// "BreakTrack", ...), and whether each success is announced as "rotation-changed". Given a file
// path, it writes the list there instead of to standard output.
#include "corvella/host/command_table/command_table.h"
#include "corvella/support/json_writer.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string command_list_json(const corvella::host::CommandTable& table) {
  corvella::support::json::Writer w(corvella::support::json::Style::Pretty);
  w.begin_array();
  for (const corvella::host::CommandRow& row : table) {
    w.begin_object();
    w.key("name");
    w.write_string(row.name);
    w.key("args");
    w.begin_array();
    for (const corvella::host::ArgSpec& arg : row.args) {
      w.begin_object();
      w.key("key");
      w.write_string(arg.key);
      w.key("type");
      w.write_string(arg.type);
      w.end_object();
    }
    w.end_array();
    w.key("announces");
    w.write_bool(row.announces);
    w.end_object();
  }
  w.end_array();
  return w.take() + "\n";
}

} // namespace

int main(int argc, char** argv) {
  const std::string json = command_list_json(corvella::host::host_command_table());
  if (argc < 2) {
    std::fputs(json.c_str(), stdout);
    return 0;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << json;
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
