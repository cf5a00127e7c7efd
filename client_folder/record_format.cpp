/*
 * Builds the text of the record's header and closing lines without touching the file; the start
 * time is made first, by LocalTimeText, and passed into the header.
 */
#include "client_folder/record_format.h"

#include <cstdio>

#include "runner/shown_text.h"

namespace {

constexpr char kHeaderStart[] = "=== dbupgrade ";
constexpr char kProcessField[] = ", process ";
constexpr char kStartedField[] = ", started ";
constexpr char kTimeFormat[] = "%Y-%m-%d %H:%M:%S";
constexpr char kClosingFormat[] = "=== process %ld ended with exit status %d";

}  // namespace

std::string LocalTimeText(std::time_t time) {
  // Stays empty when the time cannot be converted; a four-digit year takes 19 characters and the
  // terminator.
  char text[32] = "";
  const std::tm* local = std::localtime(&time);
  if (local != nullptr) {
    std::strftime(text, sizeof text, kTimeFormat, local);
  }
  return text;
}

std::string RecordHeader(const char* tool_version, int bits, long process_id,
                         const std::string& started, int argc, const char* const* argv) {
  std::string header = std::string(kHeaderStart) + tool_version + " " + std::to_string(bits) +
                       "-bit" + kProcessField + std::to_string(process_id) + kStartedField +
                       started + ", command line:";
  for (int i = 0; i < argc; ++i) {
    header += " " + ShownOnOneLine(argv[i]);
  }
  return header + "\n";
}

std::string ClosingLine(long process_id, int exit_status) {
  // Room enough for the longest line: 12 and 24 fixed characters, up to 20 for a 64-bit process id
  // and 11 for the status make 67.
  char closing[96];
  std::snprintf(closing, sizeof closing, kClosingFormat, process_id, exit_status);
  return std::string(closing) + "\n";
}
