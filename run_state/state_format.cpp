/*
 * Turns a RunState into lines of text and back. FormatRunState writes the lines in a fixed order;
 * ParseRunState splits the bytes into lines, checks the first and, from version 2 on, the last,
 * and hands the values of the keys it knows to small readers that return false on a malformed one.
 * The first false ends the parse without a state, so what a reader has half filled by then is
 * never handed out. Writer and readers must agree on field order and on the two name tables.
 */
#include "run_state/state_format.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "files/plain_name.h"

namespace {

constexpr char kFirstLine[] = "dbupgrade-state ";
// Version 2 ends with its own last line; version 1, which earlier copies of
// the tool left on desks, has none and is read as it always was.
constexpr int kVersion = 2;
// Stays 2 when kVersion is raised, or states of version 2 would escape the check for their last
// line.
constexpr int kFirstVersionWithLastLine = 2;

constexpr char kLastLine[] = "end\n";
// The position of each name is its RunPhase value, as kMarkNames follows DatabaseMark: both
// directions cast between index and enum, so a new value needs its name at the same place.
constexpr const char* kPhaseNames[] = {"started", "main", "arbitrage", "stamped", "ended"};
constexpr const char* kMarkNames[] = {"upgrading", "stamped", "put-back-pending", "put-back-begun",
                                      "put-back"};

// A decimal number that fills `text`, within the range of T.
template <typename T>
bool ReadNumber(const std::string& text, T* number) {
  // strtoll would skip leading blanks and take a '+'; this check refuses both. A lone '-' passes
  // here but is refused below, as no digits are read and `end` stays on it.
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-')) {
    return false;
  }
  // strtoll sets errno on overflow but never clears it, so an older error would otherwise count as
  // this number's.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  // The cast to T and back finds a value that T cannot hold: 2147483648 read as a 32-bit number
  // comes back as -2147483648 and is refused.
  if (errno != 0 || *end != '\0' || static_cast<long long>(static_cast<T>(value)) != value) {
    return false;
  }
  *number = static_cast<T>(value);
  return true;
}

// An unsigned decimal number that fills `text`. The first character must be a digit because
// strtoull accepts "-1" and wraps it round to the largest value. `*size` is written even when the
// result is false, so only a true result makes it usable.
bool ReadSize(const std::string& text, std::uint64_t* size) {
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) {
    return false;
  }
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  *size = value;
  return errno == 0 && *end == '\0';
}

// "YYYY-MM-DD HH:MM:SS +HH:MM", "YYYY-MM-DD HH:MM:SS" or nothing: the time
// goes into lines as it is.
bool IsStartedText(const std::string& text) {
  // 'd' stands for a digit, 's' for a sign, and any other character for itself. The shorter forms
  // are beginnings of this one, so a single pattern serves all lengths: 19 ends after the seconds,
  // 26 after the offset's minutes.
  static const char kPattern[] = "dddd-dd-dd dd:dd:dd sdd:dd:dd";
  // Without the offset, as earlier copies of the tool wrote it (19); with
  // the offset's seconds, for a zone not whole minutes off UTC (29).
  if (text.size() != 0 && text.size() != 19 && text.size() != 26 &&
      text.size() != sizeof kPattern - 1) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    const bool sign = text[i] == '+' || text[i] == '-';
    if (kPattern[i] == 'd' ? !digit : kPattern[i] == 's' ? !sign : text[i] != kPattern[i]) {
      return false;
    }
  }
  return true;
}

// Sets the phase and with it the exit status, which only an ended run has in its line: "ended 3"
// gives kEnded and 3, "main" gives kMain and 0.
bool ReadPhase(const std::string& text, RunState* state) {
  for (std::size_t i = 0; i < sizeof kPhaseNames / sizeof kPhaseNames[0]; ++i) {
    const std::string name = kPhaseNames[i];
    const RunPhase phase = static_cast<RunPhase>(i);
    if (phase == RunPhase::kEnded) {
      // The compare takes in the blank after the name, so a bare "ended" does not match and is
      // refused, and the substr below always starts within the text. "ended " leaves an empty
      // number, which ReadNumber refuses.
      if (text.compare(0, name.size() + 1, name + " ") == 0) {
        state->phase = phase;
        return ReadNumber(text.substr(name.size() + 1), &state->exit_status);
      }
    } else if (text == name) {
      state->phase = phase;
      state->exit_status = 0;
      return true;
    }
  }
  return false;
}

// The parts of `text` between `separator`s, the last one without it.
std::vector<std::string> Split(const std::string& text, char separator) {
  // The result has at least one part, as an empty text gives one empty part; ParseRunState relies
  // on this when it calls back(). "a\nb\n" split at line feeds gives "a", "b" and "".
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + 1) {
    parts.push_back(text.substr(from, at - from));
  }
  parts.push_back(text.substr(from));
  return parts;
}

// Offsets apart by single blanks, in rising order; none for an empty text.
bool ReadRunStarts(const std::string& text, std::vector<std::uint64_t>* starts) {
  // Split would give one empty word here, which ReadSize refuses, though a record without run
  // starts is valid.
  if (text.empty()) {
    return true;
  }
  for (const std::string& word : Split(text, ' ')) {
    std::uint64_t start;
    // Equal offsets are refused as well: "0 120 120" fails at its third word. Two blanks in a row
    // fail too, through the empty word between them.
    if (!ReadSize(word, &start) || (!starts->empty() && start <= starts->back())) {
      return false;
    }
    starts->push_back(start);
  }
  return true;
}

// The identity of a file, as the platform layer spells it: hex digits and '-'.
bool IsFileIdentity(const std::string& text) {
  // An empty text passes, as there is no character to refuse.
  for (const char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '-') {
      return false;
    }
  }
  return true;
}

// The words of a line, split at blanks; no stream, which would bring the
// iostreams' start-up into every run.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', at);
    if (start == std::string::npos) {
      break;
    }
    // After the last word find gives npos, the largest size, which min brings down to the text's
    // end.
    const std::size_t end = std::min(text.find(' ', start), text.size());
    words.push_back(text.substr(start, end - start));
    at = end;
  }
  return words;
}

// Replaces what `names` held, so a repeated line does not add to the one before. A text without
// words gives an empty list and true.
bool ReadNames(const std::string& text, std::vector<std::string>* names) {
  names->clear();
  for (const std::string& word : Words(text)) {
    if (!IsPlainName(word)) {
      return false;
    }
    names->push_back(word);
  }
  return true;
}

// Leaves `*mark` as it was when no name matches.
bool ReadMark(const std::string& text, DatabaseMark* mark) {
  for (std::size_t i = 0; i < sizeof kMarkNames / sizeof kMarkNames[0]; ++i) {
    if (text == kMarkNames[i]) {
      *mark = static_cast<DatabaseMark>(i);
      return true;
    }
  }
  return false;
}

// Ten words in the order that ReadDatabase takes them by index, then a name and a size for each
// companion. Nothing is quoted, so a blank in a name would shift every field after it.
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
  line += "\n";
  // On a line of its own because ReadDatabase refuses an odd number of words after the tenth. It
  // must follow its database's line, since ReadDatabaseVersion looks only among the databases
  // already read.
  if (database.version_before) {
    line +=
        "database-version " + database.name + " " + std::to_string(*database.version_before) + "\n";
  }
  return line;
}

// "<name> <version>": the version before of the database `name` read last.
bool ReadDatabaseVersion(const std::string& text, std::vector<DatabaseState>* databases) {
  const std::vector<std::string> words = Words(text);
  std::int32_t version = 0;
  if (words.size() != 2 || !IsPlainName(words[0]) || !ReadNumber(words[1], &version)) {
    return false;
  }
  // A version whose name matches no database read so far is passed over, and the state still
  // counts as read.
  for (auto database = databases->rbegin(); database != databases->rend(); ++database) {
    if (database->name == words[0]) {
      database->version_before = version;
      break;
    }
  }
  return true;
}

// Fills `*database`, which must come in fresh, as companions are appended to it. On false it may
// be partly filled.
bool ReadDatabase(const std::string& text, DatabaseState* database) {
  const std::vector<std::string> words = Words(text);
  constexpr std::size_t kFields = 10;
  // Checked before the words are taken by index. Ten words are a database without companions,
  // twelve one with a single companion; eleven would leave a name without its size.
  if (words.size() < kFields || (words.size() - kFields) % 2 != 0) {
    return false;
  }
  database->name = words[0];
  const std::string& mark = words[1];
  const std::string& copied = words[2];
  const std::string& step = words[3];
  const std::string& statements = words[4];
  const std::string& exists = words[5];
  const std::string& volume = words[6];
  const std::string& file = words[7];
  const std::string& size = words[8];
  const std::string& modified = words[9];
  FileStatus& status = database->identity.file;
  // The step and the modification time go through ReadNumber and may be negative; the counts,
  // sizes and identity numbers go through ReadSize and may not.
  if (!IsPlainName(database->name) || !ReadMark(mark, &database->mark) ||
      (copied != "0" && copied != "1") || !ReadNumber(step, &database->step) ||
      !ReadSize(statements, &database->statements) || (exists != "0" && exists != "1") ||
      !ReadSize(volume, &status.volume) || !ReadSize(file, &status.file) ||
      !ReadSize(size, &status.size) || !ReadNumber(modified, &status.modified_ns)) {
    return false;
  }
  database->copied = copied == "1";
  status.exists = exists == "1";
  for (std::size_t i = kFields; i < words.size(); i += 2) {
    CompanionSize companion{words[i], 0};
    if (!IsPlainName(companion.name) || !ReadSize(words[i + 1], &companion.size)) {
      return false;
    }
    database->identity.companions.push_back(companion);
  }
  return true;
}

}  // namespace

// Values go out unchecked, so the caller must give names and times in the form that the readers
// accept. The lines for process, start, started and phase are always written, as ParseRunState
// requires them.
std::string FormatRunState(const RunState& state) {
  std::string text = kFirstLine + std::to_string(kVersion) + "\n";
  text += "process " + std::to_string(state.process_id) + "\n";
  text += "start " + std::to_string(static_cast<long long>(state.start_time)) + "\n";
  text += "started " + state.started + "\n";
  text += "phase " + std::string(kPhaseNames[static_cast<int>(state.phase)]);
  if (state.phase == RunPhase::kEnded) {
    text += " " + std::to_string(state.exit_status);
  }
  text += "\n";
  // Without a record file its size and run starts are left out too, and read back as 0 and none.
  // With one, "runs" is written even when there are no starts, and the bare key reads back as an
  // empty list.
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
  // The start text decides: when it is empty, left_by_process is not kept either and reads back as
  // 0.
  if (!state.left_by_started.empty()) {
    text += "left-by " + std::to_string(state.left_by_process) + " " + state.left_by_started + "\n";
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
  // The last line: a state cut short, by a disk or by hand, is no state.
  return text + kLastLine;
}

std::optional<RunState> ParseRunState(const std::string& bytes) {
  std::vector<std::string> lines = Split(bytes, '\n');
  // Empty bytes give one empty line, which is removed here; the lines.empty() check below then
  // refuses them before lines[0] is touched.
  if (lines.back().empty()) {
    lines.pop_back();  // after the last line's line feed
  }
  int version = 0;
  // sizeof counts the closing null, hence the - 1. What follows the prefix must be a number and
  // nothing else. A version above kVersion is accepted, and its unknown keys are ignored.
  if (lines.empty() || lines[0].compare(0, sizeof kFirstLine - 1, kFirstLine) != 0 ||
      !ReadNumber(lines[0].substr(sizeof kFirstLine - 1), &version) || version < 1) {
    return std::nullopt;
  }
  if (version >= kFirstVersionWithLastLine) {
    // Split took the line feed off, and kLastLine has it, so it is put back to compare. A text
    // with only its first line fails here, as that line is then the last one as well.
    if (lines.back() + "\n" != kLastLine) {
      return std::nullopt;
    }
    lines.pop_back();
  }
  RunState state;
  bool has_process = false;
  bool has_start = false;
  bool has_started = false;
  bool has_phase = false;
  bool read = true;
  for (std::size_t i = 1; read && i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::size_t blank = line.find(' ');
    // A line without a blank is all key, with an empty value: "runs" alone is valid. "started "
    // with nothing after the blank also gives an empty value, which IsStartedText accepts as an
    // unknown time.
    const std::string key = line.substr(0, blank);
    const std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (key == "process") {
      // Each required key sets its flag together with `read`. When a key comes twice, the later
      // value stands.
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
      // Appended even when malformed; `read` is then false and the whole state is dropped.
      read = ReadDatabase(value, &database);
      state.databases.push_back(database);
    } else if (key == "database-version") {
      read = ReadDatabaseVersion(value, &state.databases);
    } else if (key == "left-by") {
      // Only the first blank divides the process from the time, which has blanks of its own.
      const std::size_t gap = value.find(' ');
      read = gap != std::string::npos && ReadNumber(value.substr(0, gap), &state.left_by_process) &&
             IsStartedText(value.substr(gap + 1));
      state.left_by_started = read ? value.substr(gap + 1) : std::string();
    } else if (key == "kept-copies") {
      read = ReadNames(value, &state.kept_copies);
    }
  }
  // These four keys must be there; any other may be missing and leaves its field at the default in
  // RunState.
  if (!read || !has_process || !has_start || !has_started || !has_phase) {
    return std::nullopt;
  }
  return state;
}
