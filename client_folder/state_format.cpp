#include "client_folder/state_format.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace {

constexpr char kFirstLine[] = "dbupgrade-state ";
constexpr int kVersion = 1;

constexpr const char* kPhaseNames[] = {"started", "main", "arbitrage", "stamped", "ended"};

// A decimal number that fills `text`, within the range of T.
template <typename T>
bool ReadNumber(const std::string& text, T* number) {
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-')) {
    return false;
  }
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || static_cast<long long>(static_cast<T>(value)) != value) {
    return false;
  }
  *number = static_cast<T>(value);
  return true;
}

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

// "YYYY-MM-DD HH:MM:SS" or nothing: the time goes into lines as it is.
bool IsStartedText(const std::string& text) {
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
  if (text.empty()) {
    return true;
  }
  for (const std::string& word : Split(text, ' ')) {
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

}  // namespace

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
  if (!state.record_file.empty()) {
    text += "record " + state.record_file + "\n";
    text += "record-size " + std::to_string(state.record_size) + "\n";
    text += "runs";
    for (const std::uint64_t start : state.run_starts) {
      text += " " + std::to_string(start);
    }
    text += "\n";
  }
  return text;
}

std::optional<RunState> ParseRunState(const std::string& bytes) {
  std::vector<std::string> lines = Split(bytes, '\n');
  if (lines.back().empty()) {
    lines.pop_back();  // after the last line's line feed
  }
  int version = 0;
  if (lines.empty() || lines[0].compare(0, sizeof kFirstLine - 1, kFirstLine) != 0 ||
      !ReadNumber(lines[0].substr(sizeof kFirstLine - 1), &version) || version < kVersion) {
    return std::nullopt;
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
    const std::string key = line.substr(0, blank);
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
    }
  }
  if (!read || !has_process || !has_start || !has_started || !has_phase) {
    return std::nullopt;
  }
  return state;
}
