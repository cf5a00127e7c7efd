/*
 * Joins the facts of a run into the record's lines and returns them as strings, each starting with
 * "===" and ending with a line feed. System answers, the library's path and the arguments pass
 * through ShownOnOneLine. A fact that is not known keeps its place in the line, with the reason in
 * brackets.
 */
#include "record/record_format.h"

#include <string>

#include "platform/bounded_format.h"
#include "runner/shown_text.h"

namespace {

constexpr char kHeaderStart[] = "=== dbupgrade ";
constexpr char kProcessField[] = ", process ";
constexpr char kStartedField[] = ", started ";

// A fact on one line: the system's text, or that it is not known and why.
std::string Shown(const SystemAnswer& told) {
  return told.known ? ShownOnOneLine(told.text.c_str())
                    : "not known (" + ShownOnOneLine(told.text.c_str()) + ")";
}

}  // namespace

std::string RecordHeader(const char* tool_version, int bits, long process_id,
                         const std::string& started, int argc, const char* const* argv) {
  std::string header = std::string(kHeaderStart) + tool_version + " " + std::to_string(bits) +
                       "-bit" + kProcessField + std::to_string(process_id) + kStartedField +
                       started + ", command line:";
  // Starts at 0, so the name that the tool was called by comes first.
  for (int i = 0; i < argc; ++i) {
    header += " " + ShownOnOneLine(argv[i]);
  }
  return header + "\n";
}

std::string DeskLine(const SystemAnswer& computer, const SystemAnswer& user,
                     const SystemAnswer& folder) {
  return "=== computer " + Shown(computer) + ", user " + Shown(user) + ", folder " + Shown(folder) +
         "\n";
}

std::string LibraryLine(const LibraryFacts& library) {
  // A known size reads "1024 bytes", an unknown one "size not known (<reason>)". A no_file_version
  // that is not empty wins, whatever file_version holds.
  return "=== library " + ShownOnOneLine(library.path.c_str()) + ", " +
         (library.size.known ? library.size.text + " bytes" : "size " + Shown(library.size)) +
         (library.no_file_version.empty()
              ? ", file version " + Shown(library.file_version)
              : ", no file version (" + ShownOnOneLine(library.no_file_version.c_str()) + ")") +
         ", SHA-256 " + Shown(library.sha256) + "\n";
}

std::string FailedStatementLine(const FailedStatement& failed) {
  return "=== failed: " + failed.database + ", step " + std::to_string(failed.step) +
         ", statement " + std::to_string(failed.statement) + " of its upgrade, Execute returned " +
         std::to_string(failed.code) + "\n";
}

std::string ClosingLine(long process_id, int exit_status, const std::string& ended,
                        double seconds) {
  std::string line = "=== process " + std::to_string(process_id) + " ended with exit status " +
                     std::to_string(exit_status);
  // An empty `ended` drops only the " at <time>" part.
  if (!ended.empty()) {
    line += " at " + ended;
  }
  // The words around the number and the NUL take 10 of the 48 bytes, which leaves 38 for the
  // number: 12.34 gives " after 12.3 s".
  char took[48];
  // A time too long for the line is left out rather than cut.
  if (FormatWhole(took, sizeof took, " after %.1f s", seconds)) {
    line += took;
  }
  return line + "\n";
}
