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
constexpr std::size_t kTimeLength = 19;  // YYYY-MM-DD HH:MM:SS
constexpr char kClosingFormat[] = "=== process %ld ended with exit status %d";
// Enough of a line to tell a header or a closing line and read its fields.
constexpr std::size_t kLineKept = 512;

bool StartsWith(const std::string& line, const char* prefix) {
  return line.compare(0, std::strlen(prefix), prefix) == 0;
}

// Takes in one line of the record, which starts at `start`: a header starts a
// run, a closing line of the same process finishes it.
void ParseLine(std::string line, std::uint64_t start, std::uint64_t from, LastRun* last,
               std::optional<std::uint64_t>* run_from) {
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  if (StartsWith(line, kHeaderStart)) {
    const std::size_t process = line.find(kProcessField);
    const std::size_t started = line.find(kStartedField);
    if (process == std::string::npos || started == std::string::npos) {
      return;
    }
    *last = LastRun{};
    last->state = LastRun::kUnfinished;
    last->process_id =
        std::strtol(line.c_str() + process + std::strlen(kProcessField), nullptr, 10);
    last->started = line.substr(started + std::strlen(kStartedField), kTimeLength);
    if (start >= from && !*run_from) {
      *run_from = start;
    }
    return;
  }
  long process_id = 0;
  int status = 0;
  if (last->state == LastRun::kUnfinished &&
      std::sscanf(line.c_str(), kClosingFormat, &process_id, &status) == 2 &&
      process_id == last->process_id) {
    last->state = LastRun::kFinished;
    last->exit_status = status;
  }
}

}  // namespace

std::string RecordHeader(const char* tool_version, int bits, long process_id,
                         const std::tm* started, int argc, const char* const* argv) {
  char started_text[32] = "";
  if (started != nullptr) {
    std::strftime(started_text, sizeof started_text, kTimeFormat, started);
  }
  std::string header = std::string(kHeaderStart) + tool_version + " " + std::to_string(bits) +
                       "-bit" + kProcessField + std::to_string(process_id) + kStartedField +
                       started_text + ", command line:";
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
    ParseLine(line_, line_start_, from_, &last_, &run_from_);
    line_.clear();
    line_start_ = size_ + static_cast<std::uint64_t>(feed + 1 - bytes);
    piece = feed + 1;
  }
  size_ += size;
}

RecordScan RecordScanner::Result() const {
  LastRun last = last_;
  std::optional<std::uint64_t> run_from = run_from_;
  if (!line_.empty()) {
    ParseLine(line_, line_start_, from_, &last, &run_from);
  }
  RecordScan scan;
  scan.last = last;
  scan.size = size_;
  scan.first_run_from = run_from.value_or(size_);
  return scan;
}
