// The record's header, from any command line: whatever bytes its arguments
// hold, it is one line, ended by its own line feed, holding no other control
// byte, and each argument's bytes that are no control byte stand in it as
// given. So is its line on the desk, the first arguments standing for the
// computer's name, the user's and the folder's path, whose bytes come from the
// system.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "record/record_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The arguments, apart at each NUL, which no argument can hold.
  std::vector<std::string> arguments(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
    } else {
      arguments.back() += static_cast<char>(data[i]);
    }
  }
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(argument.c_str());
  }
  const std::string header = RecordHeader("1.0", 64, 4242, "2026-12-18 19:00:00 +08:00",
                                          static_cast<int>(argv.size()), argv.data());
  const auto told = [&arguments](std::size_t i) {
    return SystemAnswer{i % 2 == 0, i < arguments.size() ? arguments[i] : std::string()};
  };
  for (const std::string& line : {header, DeskLine(told(0), told(1), told(2))}) {
    if (line.empty() || line.back() != '\n') {
      std::abort();
    }
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
      const unsigned char byte = static_cast<unsigned char>(line[i]);
      if (byte < 0x20 || byte == 0x7f) {
        std::abort();
      }
    }
  }
  std::size_t at = 0;
  for (const std::string& argument : arguments) {
    for (const char c : argument) {
      const unsigned char byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && byte != 0x7f && (at = header.find(c, at)) == std::string::npos) {
        std::abort();
      }
    }
  }
  return 0;
}
