/*
 * Turns a RunState into lines of text and back. The first line names the format and its version;
 * each later line is a key, a blank and a value. FormatRunState writes the lines, and
 * ParseRunState hands each value to a strict reader, giving no state at all when a value does not
 * fit. The two sides share the name tables and the field order, so a change to one needs the same
 * change to the other.
 */
#include "client_folder/state_format.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace {

constexpr char kFirstLine[] = "dbupgrade-state ";
constexpr int kVersion = 1;

// A name's position is taken as the number of its RunPhase, in writing and in reading, so the
// order must follow the enum's. kMarkNames is tied to DatabaseMark in the same way.
constexpr const char* kPhaseNames[] = {"started", "main", "arbitrage", "stamped", "ended"};
constexpr const char* kMarkNames[] = {"upgrading", "stamped", "put-back-pending", "put-back-begun",
                                      "put-back"};

// A decimal number that fills `text`, within the range of T.
template <typename T>
bool ReadNumber(const std::string& text, T* number) {
  // strtoll would skip leading blanks and take a plus sign; testing the first character refuses
  // both. A lone minus passes here but fails below, where nothing was converted.
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-')) {
    return false;
  }
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  // Refuses overflow of long long, bytes after the number, and a value that T cannot hold. For a
  // 32-bit int, 3000000000 turns into -1294967296 in the cast, differs from the value and is
  // refused.
  if (errno != 0 || *end != '\0' || static_cast<long long>(static_cast<T>(value)) != value) {
    return false;
  }
  *number = static_cast<T>(value);
  return true;
}

bool ReadSize(const std::string& text, std::uint64_t* size) {
  // A minus has to be refused here, since strtoull would take "-1" and give 18446744073709551615.
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) {
    return false;
  }
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  *size = value;
  return errno == 0 && *end == '\0';
}

// "YYYY-MM-DD HH:MM:SS" or nothing: the time goes into lines as it is.
bool IsStartedText(const std::string& text) {
  // A 'd' stands for a digit and another character for itself. The shape alone is checked, not
  // whether the month or hour exists.
  static const char kPattern[] = "dddd-dd-dd dd:dd:dd";
  if (text.empty()) {
    return true;
  }
  if (text.size() != sizeof kPattern - 1) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    if (kPattern[i] == 'd' ? !digit : text[i] != kPattern[i]) {
      return false;
    }
  }
  return true;
}

bool ReadPhase(const std::string& text, RunState* state) {
  for (std::size_t i = 0; i < sizeof kPhaseNames / sizeof kPhaseNames[0]; ++i) {
    const std::string name = kPhaseNames[i];
    const RunPhase phase = static_cast<RunPhase>(i);
    if (phase == RunPhase::kEnded) {
      // This phase carries the exit status after a blank: "ended 3" gives status 3. A bare "ended"
      // lacks the blank, matches nothing and is refused.
      if (text.compare(0, name.size() + 1, name + " ") == 0) {
        state->phase = phase;
        return ReadNumber(text.substr(name.size() + 1), &state->exit_status);
      }
    } else if (text == name) {
      state->phase = phase;
      // The other phases have no status in their line, so it is set to 0.
      state->exit_status = 0;
      return true;
    }
  }
  return false;
}

// Adds to `*starts`, which the caller empties first. The offsets must rise strictly: "0 512 900"
// is read, "0 512 512" is refused.
bool ReadRunStarts(const std::string& text, std::vector<std::uint64_t>* starts) {
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    std::uint64_t start;
    if (!ReadSize(word, &start) || (!starts->empty() && start <= starts->back())) {
      return false;
    }
    starts->push_back(start);
  }
  return true;
}

// The identity of a file, as the platform layer spells it: hex digits and '-'.
bool IsFileIdentity(const std::string& text) {
  for (const char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '-') {
      return false;
    }
  }
  return true;
}

// A file's or a folder's name of the tool's own: no blank, no separator, no
// control byte, so it goes into lines and paths as it is.
bool IsPlainName(const std::string& text) {
  // Both dot names would pass the character test below, yet they lead to a folder and not to an
  // entry in it.
  if (text.empty() || text == "." || text == "..") {
    return false;
  }
  for (const char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') {
      return false;
    }
  }
  return true;
}

bool ReadNames(const std::string& text, std::vector<std::string>* names) {
  std::istringstream words(text);
  std::string word;
  names->clear();
  while (words >> word) {
    if (!IsPlainName(word)) {
      return false;
    }
    names->push_back(word);
  }
  return true;
}

bool ReadMark(const std::string& text, DatabaseMark* mark) {
  for (std::size_t i = 0; i < sizeof kMarkNames / sizeof kMarkNames[0]; ++i) {
    if (text == kMarkNames[i]) {
      *mark = static_cast<DatabaseMark>(i);
      return true;
    }
  }
  return false;
}

// Writes ten fields parted by blanks, then a name and a size for each companion. ReadDatabase
// splits at blanks and takes the fields in this order, so a name may hold no blank.
std::string FormatDatabase(const DatabaseState& database) {
  const FileStatus& file = database.identity.file;
  std::string line = "database " + database.name + " " +
                     kMarkNames[static_cast<int>(database.mark)] + " " +
                     (database.copied ? "1" : "0") + " " + std::to_string(database.step) + " " +
                     std::to_string(database.statements) + " " + (file.exists ? "1" : "0") + " " +
                     std::to_string(file.volume) + " " + std::to_string(file.file) + " " +
                     std::to_string(file.size) + " " + std::to_string(file.modified_ns);
  for (const CompanionSize& companion : database.identity.companions) {
    line += " " + companion.name + " " + std::to_string(companion.size);
  }
  return line + "\n";
}

bool ReadDatabase(const std::string& text, DatabaseState* database) {
  std::istringstream words(text);
  std::string mark, copied, step, statements, exists, volume, file, size, modified;
  FileStatus& status = database->identity.file;
  // The words are all taken before one is checked, so a line with fewer than ten fields fails at
  // once. The flags must be exactly 0 or 1; another number is refused.
  if (!(words >> database->name >> mark >> copied >> step >> statements >> exists >> volume >>
        file >> size >> modified) ||
      !IsPlainName(database->name) || !ReadMark(mark, &database->mark) ||
      (copied != "0" && copied != "1") || !ReadNumber(step, &database->step) ||
      !ReadSize(statements, &database->statements) || (exists != "0" && exists != "1") ||
      !ReadSize(volume, &status.volume) || !ReadSize(file, &status.file) ||
      !ReadSize(size, &status.size) || !ReadNumber(modified, &status.modified_ns)) {
    return false;
  }
  database->copied = copied == "1";
  status.exists = exists == "1";
  std::string name;
  std::string companion_size;
  while (words >> name) {
    CompanionSize companion{name, 0};
    // Companions come in pairs, so a name left without its size makes the whole line bad.
    if (!(words >> companion_size) || !IsPlainName(name) ||
        !ReadSize(companion_size, &companion.size)) {
      return false;
    }
    database->identity.companions.push_back(companion);
  }
  return true;
}

}  // namespace

std::string FormatRunState(const RunState& state) {
  std::string text = kFirstLine + std::to_string(kVersion) + "\n";
  text += "process " + std::to_string(state.process_id) + "\n";
  text += "start " + std::to_string(static_cast<long long>(state.start_time)) + "\n";
  text += "started " + state.started + "\n";
  text += "phase " + std::string(kPhaseNames[static_cast<int>(state.phase)]);
  // The status is written with the ended phase alone, as ReadPhase expects it.
  if (state.phase == RunPhase::kEnded) {
    text += " " + std::to_string(state.exit_status);
  }
  text += "\n";
  // The three record lines go together, and an empty record_file leaves them all out. With no run
  // starts the last one is the bare word "runs", which reads back as an empty list.
  if (!state.record_file.empty()) {
    text += "record " + state.record_file + "\n";
    text += "record-size " + std::to_string(state.record_size) + "\n";
    text += "runs";
    for (const std::uint64_t start : state.run_starts) {
      text += " " + std::to_string(start);
    }
    text += "\n";
  }
  if (!state.copy_folder.empty()) {
    text += "copy-folder " + state.copy_folder + "\n";
  }
  for (const DatabaseState& database : state.databases) {
    text += FormatDatabase(database);
  }
  if (!state.kept_copies.empty()) {
    text += "kept-copies";
    for (const std::string& name : state.kept_copies) {
      text += " " + name;
    }
    text += "\n";
  }
  return text;
}

std::optional<RunState> ParseRunState(const std::string& bytes) {
  std::istringstream lines(bytes);
  std::string line;
  int version = 0;
  // The prefix is compared first because substr throws when it starts past the end of a shorter
  // line. Versions above kVersion are accepted as well.
  if (!std::getline(lines, line) || line.compare(0, sizeof kFirstLine - 1, kFirstLine) != 0 ||
      !ReadNumber(line.substr(sizeof kFirstLine - 1), &version) || version < kVersion) {
    return std::nullopt;
  }
  RunState state;
  bool has_process = false;
  bool has_start = false;
  bool has_started = false;
  bool has_phase = false;
  bool read = true;
  // The first value that cannot be read ends the loop, and the state gathered so far is dropped
  // below. A key that no branch knows leaves `read` true, so its line is skipped.
  while (read && std::getline(lines, line)) {
    const std::size_t blank = line.find(' ');
    const std::string key = line.substr(0, blank);
    // A line without a blank is all key with an empty value, which "started" and "runs" accept but
    // a number does not.
    const std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (key == "process") {
      read = has_process = ReadNumber(value, &state.process_id);
    } else if (key == "start") {
      read = has_start = ReadNumber(value, &state.start_time);
    } else if (key == "started") {
      read = has_started = IsStartedText(value);
      state.started = value;
    } else if (key == "phase") {
      read = has_phase = ReadPhase(value, &state);
    } else if (key == "record") {
      read = IsFileIdentity(value);
      state.record_file = value;
    } else if (key == "record-size") {
      read = ReadSize(value, &state.record_size);
    } else if (key == "runs") {
      state.run_starts.clear();
      read = ReadRunStarts(value, &state.run_starts);
    } else if (key == "copy-folder") {
      read = IsPlainName(value);
      state.copy_folder = value;
    } else if (key == "database") {
      DatabaseState database;
      read = ReadDatabase(value, &database);
      // Each database line adds an entry, in file order, whereas a repeated line of another key
      // replaces the earlier value. A half-read entry does no harm, as the state is then not
      // returned.
      state.databases.push_back(database);
    } else if (key == "kept-copies") {
      read = ReadNames(value, &state.kept_copies);
    }
  }
  // Process, start, started and phase must all be there; the record, copy and database lines may
  // be absent and leave their fields as RunState made them.
  if (!read || !has_process || !has_start || !has_started || !has_phase) {
    return std::nullopt;
  }
  return state;
}
