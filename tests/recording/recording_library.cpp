// A test stand-in for the database library: records every call with its exact
// argument bytes and answers from a script, so tests can drive the real tool
// through its real loading path, failures that SQLite cannot easily give
// included.
//
// HALVODB_LOG names the log (default halvodb-calls.log). One call per line,
// fields separated by tabs, texts with \ tab CR LF escaped as \\ \t \r \n:
//   create  N | null
//   N Open NAME RESERVED MODE A4 A5 STATUS
//   N Execute TEXT STATUS
//   N Query TEXT STATUS rR | none
//   N Close STATUS
//   rR IsEof 0|1, rR GetInt COLUMN VALUE, rR GetString COLUMN TEXT | NULL, rR Release
// N counts factory calls from 1; R counts results handed out from 1.
//
// HALVODB_SCRIPT names an optional script, one rule a line, # for comments:
//   factory-null N                   the Nth factory call gives null
//   open-fail N [MODE]               Open on connection N fails (with MODE only)
//   exec-fail N all | K              every, or the Kth, Execute on N fails
//   exec-fail-text N TEXT            Execute on N of exactly TEXT fails
//   exec-code N CODE TEXT            Execute on N of exactly TEXT returns CODE
//   query N STATUS none | eof | row INT [TEXT | -]
//                                    what every Query on N gives; - is a null text
//   tables N STATUS none | eof | row INT
//                                    what a Query on N of the engine's catalogue
//                                    (sqlite_master) gives; unscripted, a row
//                                    of 0: no such table
//   version-file N PATH              the version of N lasts in PATH between runs:
//                                    a Query on N gives a row of the number in
//                                    PATH (and the query rule's text), an eof
//                                    without one; an Execute of "update verinfo
//                                    set dbversion=V" on N writes V there
// Unscripted calls succeed, and a query gives a result without a row. A rule
// that cannot be read stops the process with status 97, saying so on stderr.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "dblib/library_export.h"

namespace {

constexpr int kFailure = 1;

std::string Escape(const char* text) {
  if (text == nullptr) {
    return "NULL";
  }
  std::string out;
  for (; *text != '\0'; ++text) {
    switch (*text) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += *text;
    }
  }
  return out;
}

// Ends the tool at once with status 97, saying why on standard error, when
// standard error takes it: the status alone already fails the test.
[[noreturn]] void StopLoudly(const std::string& why) {
  static_cast<void>(std::fprintf(stderr, "recording library: %s\n", why.c_str()));
  static_cast<void>(std::fflush(stderr));
  std::_Exit(97);
}

void Log(const std::string& line) {
  static std::FILE* log = [] {
    const char* path = std::getenv("HALVODB_LOG");
    return std::fopen(path != nullptr ? path : "halvodb-calls.log", "ab");
  }();
  if (log != nullptr && (std::fwrite(line.data(), 1, line.size(), log) != line.size() ||
                         std::fputc('\n', log) == EOF || std::fflush(log) != 0)) {
    // A log with a call missing would pass a test that looks for its absence.
    StopLoudly("cannot write the call log: " + line);
  }
}

struct QueryAnswer {
  int status = 0;
  std::string kind = "eof";  // none, eof or row
  std::int32_t value = 0;
  bool null_text = false;
  std::string text;
};

struct ConnectionRules {
  bool open_fails_always = false;
  std::set<int> open_fail_modes;
  bool exec_fails_always = false;
  std::set<int> exec_fail_numbers;
  std::set<std::string> exec_fail_texts;
  std::map<std::string, int> exec_codes;
  QueryAnswer query;
  QueryAnswer tables{0, "row", 0, false, ""};
  std::string version_file;
};

struct Script {
  std::set<int> null_factory_calls;
  std::map<int, ConnectionRules> connections;
};

std::string RestOfLine(std::istringstream& in) {
  std::string rest;
  std::getline(in >> std::ws, rest);
  if (!rest.empty() && rest.back() == '\r') {
    rest.pop_back();
  }
  return rest;
}

// A script that says what it does not mean would make its test pass without
// testing anything: stop the tool at once, loudly.
[[noreturn]] void BadRule(const std::string& line) { StopLoudly("bad script rule: " + line); }

// Nothing but blanks may follow a rule's last field.
bool AtEnd(std::istringstream& in) {
  in >> std::ws;
  return in.eof() || in.peek() == '\r';
}

void ParseRule(const std::string& line, Script* parsed) {
  std::istringstream in(line);
  std::string rule;
  if (!(in >> rule) || rule[0] == '#') {
    return;
  }
  int n = 0;
  if (!(in >> n) || n < 1) {
    BadRule(line);
  }
  ConnectionRules& rules = parsed->connections[n];
  if (rule == "factory-null") {
    parsed->null_factory_calls.insert(n);
  } else if (rule == "open-fail") {
    int mode = 0;
    if (AtEnd(in)) {
      rules.open_fails_always = true;
    } else if (in >> mode) {
      rules.open_fail_modes.insert(mode);
    } else {
      BadRule(line);
    }
  } else if (rule == "exec-fail") {
    std::string which;
    int k = 0;
    if (!(in >> which)) {
      BadRule(line);
    }
    if (which == "all") {
      rules.exec_fails_always = true;
    } else if (std::istringstream(which) >> k && k >= 1 && std::to_string(k) == which) {
      rules.exec_fail_numbers.insert(k);
    } else {
      BadRule(line);
    }
  } else if (rule == "exec-fail-text") {
    rules.exec_fail_texts.insert(RestOfLine(in));
    return;
  } else if (rule == "exec-code") {
    int code = 0;
    if (!(in >> code)) {
      BadRule(line);
    }
    rules.exec_codes[RestOfLine(in)] = code;
    return;
  } else if (rule == "version-file") {
    rules.version_file = RestOfLine(in);
    if (rules.version_file.empty()) {
      BadRule(line);
    }
    return;
  } else if (rule == "query" || rule == "tables") {
    QueryAnswer& answer = rule == "query" ? rules.query : rules.tables;
    if (!(in >> answer.status >> answer.kind) ||
        (answer.kind != "none" && answer.kind != "eof" && answer.kind != "row")) {
      BadRule(line);
    }
    if (answer.kind == "row") {
      if (!(in >> answer.value)) {
        BadRule(line);
      }
      answer.text = RestOfLine(in);
      answer.null_text = answer.text == "-";
      return;
    }
  } else {
    BadRule(line);
  }
  if (!AtEnd(in)) {
    BadRule(line);
  }
}

const Script& TheScript() {
  static const Script script = [] {
    Script parsed;
    const char* path = std::getenv("HALVODB_SCRIPT");
    if (path == nullptr) {
      return parsed;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      BadRule(std::string("(cannot read ") + path + ")");
    }
    std::string line;
    while (std::getline(file, line)) {
      ParseRule(line, &parsed);
    }
    return parsed;
  }();
  return script;
}

constexpr char kStampPrefix[] = "update verinfo set dbversion=";

// What a Query gives on a connection whose version lasts in a file.
QueryAnswer VersionFromFile(const std::string& path, QueryAnswer answer) {
  std::ifstream file(path);
  answer.status = 0;
  answer.kind = file >> answer.value ? "row" : "eof";
  return answer;
}

class RecordingRecordset final : public DbRecordset {
 public:
  RecordingRecordset(int id, const QueryAnswer& answer)
      : id_("r" + std::to_string(id)), answer_(answer) {}

  bool IsEof() override {
    const bool eof = answer_.kind != "row";
    Log(id_ + "\tIsEof\t" + (eof ? "1" : "0"));
    return eof;
  }
  std::int32_t GetInt(int column) override {
    const std::int32_t value = column == 0 ? answer_.value : 0;
    Log(id_ + "\tGetInt\t" + std::to_string(column) + "\t" + std::to_string(value));
    return value;
  }
  const char* GetString(int column) override {
    const char* text = column == 1 && !answer_.null_text ? answer_.text.c_str() : nullptr;
    Log(id_ + "\tGetString\t" + std::to_string(column) + "\t" + Escape(text));
    return text;
  }
  void Release() override {
    Log(id_ + "\tRelease");
    delete this;
  }

 private:
  ~RecordingRecordset() = default;

  std::string id_;
  QueryAnswer answer_;
};

class RecordingConnection final : public DbConnection {
 public:
  explicit RecordingConnection(int number)
      : id_(std::to_string(number)), rules_(RulesFor(number)) {}

  int Open(const char* file_name, int reserved, int mode, int arg4, int arg5) override {
    const bool fails = rules_.open_fails_always || rules_.open_fail_modes.count(mode) != 0;
    const int status = fails ? kFailure : 0;
    Log(id_ + "\tOpen\t" + Escape(file_name) + "\t" + std::to_string(reserved) + "\t" +
        std::to_string(mode) + "\t" + std::to_string(arg4) + "\t" + std::to_string(arg5) + "\t" +
        std::to_string(status));
    return status;
  }

  int Execute(const char* statement) override {
    ++executes_;
    const auto coded =
        statement != nullptr ? rules_.exec_codes.find(statement) : rules_.exec_codes.end();
    const bool fails = rules_.exec_fails_always || rules_.exec_fail_numbers.count(executes_) != 0 ||
                       (statement != nullptr && rules_.exec_fail_texts.count(statement) != 0);
    const int status = coded != rules_.exec_codes.end() ? coded->second : fails ? kFailure : 0;
    if (status == 0 && !rules_.version_file.empty() && statement != nullptr &&
        std::string(statement).rfind(kStampPrefix, 0) == 0) {
      std::ofstream(rules_.version_file) << std::atoi(statement + sizeof kStampPrefix - 1) << "\n";
    }
    Log(id_ + "\tExecute\t" + Escape(statement) + "\t" + std::to_string(status));
    return status;
  }

  int Query(const char* statement, DbRecordset** result) override {
    static int results = 0;
    const bool of_tables = std::string(statement).find("from sqlite_master") != std::string::npos;
    const QueryAnswer answer = of_tables ? rules_.tables
                               : rules_.version_file.empty()
                                   ? rules_.query
                                   : VersionFromFile(rules_.version_file, rules_.query);
    std::string handed = "none";
    if (answer.kind != "none") {
      ++results;
      *result = new RecordingRecordset(results, answer);
      handed = "r" + std::to_string(results);
    }
    Log(id_ + "\tQuery\t" + Escape(statement) + "\t" + std::to_string(answer.status) + "\t" +
        handed);
    return answer.status;
  }

  int Close() override {
    Log(id_ + "\tClose\t0");
    return 0;
  }

 private:
  ~RecordingConnection() = default;

  static const ConnectionRules& RulesFor(int number) {
    static const ConnectionRules none;
    const auto found = TheScript().connections.find(number);
    return found != TheScript().connections.end() ? found->second : none;
  }

  std::string id_;
  const ConnectionRules& rules_;
  int executes_ = 0;
};

}  // namespace

DbConnection* CreateHalvoDB() {
  static int calls = 0;
  ++calls;
  if (TheScript().null_factory_calls.count(calls) != 0) {
    Log("create\tnull");
    return nullptr;
  }
  Log("create\t" + std::to_string(calls));
  return new RecordingConnection(calls);
}
