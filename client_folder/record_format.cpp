#include "client_folder/record_format.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kHeaderStart[] = "=== dbupgrade ";
constexpr char kProcessField[] = ", process ";
constexpr char kStartedField[] = ", started ";
constexpr char kTimeFormat[] = "%Y-%m-%d %H:%M:%S";
constexpr char kClosingFormat[] = "=== process %ld ended with exit status %d";
// Enough of a line to tell a header.
constexpr std::size_t kLineKept = sizeof kHeaderStart - 1;

bool StartsWith(const std::string& line, const char* prefix) {
  return line.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

std::string LocalTimeText(std::time_t time) {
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
    header += std::string(" ") + argv[i];
  }
  return header + "\n";
}

std::string ClosingLine(long process_id, int exit_status) {
  char closing[96];
  std::snprintf(closing, sizeof closing, kClosingFormat, process_id, exit_status);
  return std::string(closing) + "\n";
}

void RecordScanner::Feed(const char* bytes, std::size_t size) {
  const char* piece = bytes;
  const char* const end = bytes + size;
  while (piece < end) {
    const char* feed =
        static_cast<const char*>(std::memchr(piece, '\n', static_cast<std::size_t>(end - piece)));
    const char* stop = feed != nullptr ? feed : end;
    if (line_.size() < kLineKept) {
      line_.append(piece, std::min<std::size_t>(static_cast<std::size_t>(stop - piece),
                                                kLineKept - line_.size()));
    }
    if (feed == nullptr) {
      break;
    }
    TakeLine();
    line_.clear();
    line_start_ = size_ + static_cast<std::uint64_t>(feed + 1 - bytes);
    piece = feed + 1;
  }
  size_ += size;
}

// A header at or past `from_` starts the first run of the part that is kept.
void RecordScanner::TakeLine() {
  if (!run_from_ && line_start_ >= from_ && StartsWith(line_, kHeaderStart)) {
    run_from_ = line_start_;
  }
}

RecordScan RecordScanner::Result() const {
  RecordScan scan;
  scan.size = size_;
  scan.first_run_from = run_from_                                                 ? *run_from_
                        : line_start_ >= from_ && StartsWith(line_, kHeaderStart) ? line_start_
                                                                                  : size_;
  return scan;
}
