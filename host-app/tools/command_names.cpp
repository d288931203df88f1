// Prints every host command with its JSON arguments, so that tests outside C++ (the web
// interface's) check the names and keys they send against the dispatcher's own table. The list
// is pretty-printed JSON, one object per command in table order:
//   {"name": "move_singer", "args": [{"key": "requestId", "type": "text"}, ...], "announces": true}
// with the argument types under their command-table names ("text", "u32", "list of pairs",
// "BreakTrack", ...), and whether each success is announced as "rotation-changed".
//
//   corvella_host_command_names              writes the list to standard output
//   corvella_host_command_names FILE         writes it to FILE
//   corvella_host_command_names --check FILE fails, saying how to write FILE anew, unless FILE
//                                            holds exactly this list (the copy checked in beside
//                                            the page, which the page's tests read)
#include "corvella/host/command_table/command_table.h"
#include "corvella/support/json_writer.h"

#include <cstdio>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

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

std::optional<std::string> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Where `found` first differs from `wanted`, as "line N: found `...`, the table gives `...`".
std::string first_difference(const std::string& found, const std::string& wanted) {
  std::istringstream a(found);
  std::istringstream b(wanted);
  std::string line_a;
  std::string line_b;
  for (int line = 1;; ++line) {
    const bool more_a = static_cast<bool>(std::getline(a, line_a));
    const bool more_b = static_cast<bool>(std::getline(b, line_b));
    if (!more_a && !more_b) {
      return "they differ only in their line ends";
    }
    if (more_a != more_b || line_a != line_b) {
      return fmt::format("line {}: the file has `{}`, the table gives `{}`", line,
                         more_a ? line_a : "(end of file)", more_b ? line_b : "(end of list)");
    }
  }
}

int check(const char* tool, const char* path, const std::string& json) {
  const std::optional<std::string> found = read_file(path);
  if (found == json) {
    return 0;
  }
  const std::string why = found ? first_difference(*found, json) : "it cannot be read";
  std::fprintf(stderr,
               "%s is not the host's command list (%s).\n"
               "The page's tests read it. Write it anew from the command table with\n"
               "  %s %s\n"
               "and commit it with the change to the commands.\n",
               path, why.c_str(), tool, path);
  return 1;
}

int write(const char* path, const std::string& json) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << json;
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 1;
  }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  const std::string json = command_list_json(corvella::host::host_command_table());
  if (argc == 3 && std::string_view(argv[1]) == "--check") {
    return check(argv[0], argv[2], json);
  }
  if (argc == 2) {
    return write(argv[1], json);
  }
  if (argc == 1) {
    std::fputs(json.c_str(), stdout);
    return 0;
  }
  std::fprintf(stderr, "usage: %s [FILE | --check FILE]\n", argv[0]);
  return 2;
}
