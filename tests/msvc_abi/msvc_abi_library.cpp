// A test stand-in for the client's halvodb.dll as Microsoft's compiler lays it
// out: built by clang for the *-pc-windows-msvc targets, with no C runtime and
// only Win32 calls. Its classes are declared here, as the client's DLL
// declares them, and not taken from the tool's dblib/database.h: a tool whose
// header drifts from this layout calls the wrong slots here and fails.
//
// It reads the recording library's script and writes its log, in the formats
// described at the top of tests/recording/recording_library.cpp, with these
// rules only:
//   open-fail N [MODE]
//   exec-fail N all
//   query N STATUS none | eof | row INT [TEXT | -]
// and, as the recording library unscripted, a Query of the engine's catalogue
// (sqlite_master) gives a row of 0: no such table.
// Any other rule, or a script or log it cannot use, stops the process with a
// line on standard error and status 3.

using Dword = unsigned long;  // 32 bits on both Windows targets
using Handle = void*;
using Size = __SIZE_TYPE__;

extern "C" {
__declspec(dllimport) Handle __stdcall GetStdHandle(Dword which);
__declspec(dllimport) Handle
    __stdcall CreateFileA(const char* name, Dword access, Dword share, void* security,
                          Dword disposition, Dword flags, Handle model);
__declspec(dllimport) int __stdcall ReadFile(Handle file, void* data, Dword size, Dword* done,
                                             void* overlapped);
__declspec(dllimport) int __stdcall WriteFile(Handle file, const void* data, Dword size,
                                              Dword* done, void* overlapped);
__declspec(dllimport) Dword __stdcall GetFileSize(Handle file, Dword* high);
__declspec(dllimport) int __stdcall CloseHandle(Handle file);
__declspec(dllimport) Dword
    __stdcall GetEnvironmentVariableA(const char* name, char* value, Dword size);
__declspec(dllimport) Handle __stdcall GetProcessHeap();
__declspec(dllimport) void* __stdcall HeapAlloc(Handle heap, Dword flags, Size size);
__declspec(dllimport) int __stdcall HeapFree(Handle heap, Dword flags, void* block);
[[noreturn]] __declspec(dllimport) void __stdcall ExitProcess(unsigned status);
}

// There is no <new> without a C++ runtime.
void* operator new(Size, void* where) noexcept { return where; }

namespace {

const Handle kInvalidHandle = reinterpret_cast<Handle>(static_cast<__INTPTR_TYPE__>(-1));
constexpr Dword kStdError = static_cast<Dword>(-12);
constexpr Dword kGenericRead = 0x80000000;
constexpr Dword kAppendData = 0x4;
constexpr Dword kShareReadWrite = 0x3;
constexpr Dword kOpenExisting = 3;
constexpr Dword kOpenAlways = 4;
constexpr Dword kNormalFile = 0x80;
constexpr Dword kZeroMemory = 0x8;
constexpr int kFailure = 1;
constexpr int kMaxConnection = 8;

Size Length(const char* text) {
  Size n = 0;
  while (text[n] != '\0') {
    ++n;
  }
  return n;
}

bool Contains(const char* text, const char* part) {
  for (; *text != '\0'; ++text) {
    const char* a = text;
    const char* b = part;
    while (*b != '\0' && *a == *b) {
      ++a;
      ++b;
    }
    if (*b == '\0') {
      return true;
    }
  }
  return false;
}

bool Same(const char* a, const char* b) {
  for (; *a == *b; ++a, ++b) {
    if (*a == '\0') {
      return true;
    }
  }
  return false;
}

void Write(Handle file, const char* data, Size size) {
  Dword done = 0;
  while (size > 0 && WriteFile(file, data, static_cast<Dword>(size), &done, nullptr) && done > 0) {
    data += done;
    size -= done;
  }
}

[[noreturn]] void Stop(const char* reason, const char* detail) {
  const Handle err = GetStdHandle(kStdError);
  const char* parts[] = {"halvodb (Microsoft-ABI test library): ", reason, detail, "\n"};
  for (const char* part : parts) {
    Write(err, part, Length(part));
  }
  ExitProcess(3);
}

void* Allocate(Size size) {
  void* block = HeapAlloc(GetProcessHeap(), kZeroMemory, size);
  if (block == nullptr) {
    Stop("out of memory", "");
  }
  return block;
}

// One log line at a time, written out whole when it ends.
class LogLine {
 public:
  LogLine& Text(const char* text) {
    while (*text != '\0') {
      Char(*text++);
    }
    return *this;
  }
  LogLine& Tab() { return Char('\t'); }
  LogLine& Int(int value) {
    char digits[12];
    int n = 0;
    unsigned magnitude =
        value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
      digits[n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
      Char('-');
    }
    while (n > 0) {
      Char(digits[--n]);
    }
    return *this;
  }
  LogLine& Escaped(const char* text) {
    if (text == nullptr) {
      return Text("NULL");
    }
    for (; *text != '\0'; ++text) {
      switch (*text) {
        case '\\':
          Text("\\\\");
          break;
        case '\t':
          Text("\\t");
          break;
        case '\r':
          Text("\\r");
          break;
        case '\n':
          Text("\\n");
          break;
        default:
          Char(*text);
      }
    }
    return *this;
  }
  LogLine& Result(int id) { return Char('r').Int(id); }
  void End() {
    Char('\n');
    Flush();
  }

 private:
  LogLine& Char(char c) {
    if (length_ == sizeof buffer_) {
      Flush();
    }
    buffer_[length_++] = c;
    return *this;
  }
  void Flush();

  char buffer_[4096];
  Size length_;
};

LogLine the_line;
Handle the_log = nullptr;

void LogLine::Flush() {
  if (the_log == nullptr) {
    static char path[1024];
    const Dword n = GetEnvironmentVariableA("HALVODB_LOG", path, sizeof path);
    const char* name = n == 0 ? "halvodb-calls.log" : path;
    if (n >= sizeof path) {
      Stop("HALVODB_LOG is too long", "");
    }
    the_log =
        CreateFileA(name, kAppendData, kShareReadWrite, nullptr, kOpenAlways, kNormalFile, nullptr);
    if (the_log == kInvalidHandle) {
      Stop("cannot open the log ", name);
    }
  }
  Write(the_log, buffer_, length_);
  length_ = 0;
}

LogLine& Log() { return the_line; }

enum class Kind { kNone, kEof, kRow };

struct Answer {
  int status;
  Kind kind;
  int value;
  const char* text;  // null for a null text
};

struct Rules {
  bool open_fails_always;
  unsigned open_fail_modes;  // bit MODE set
  bool exec_fails_always;
  Answer query;
};

// By connection number; connections past the script's numbers follow [0],
// which no rule names.
Rules the_rules[kMaxConnection + 1];

// The words of one script line, NUL-terminated in place; a copy of the line
// is kept for the message that refuses it.
class Words {
 public:
  explicit Words(char* line) : at_(line), line_(static_cast<char*>(Allocate(Length(line) + 1))) {
    for (Size i = 0; (line_[i] = line[i]) != '\0'; ++i) {
    }
  }
  ~Words() { HeapFree(GetProcessHeap(), 0, line_); }
  Words(const Words&) = delete;
  Words& operator=(const Words&) = delete;

  // The next word, or "" at the end of the line.
  const char* Next() {
    Skip();
    const char* word = at_;
    while (*at_ != '\0' && !Blank(*at_)) {
      ++at_;
    }
    if (*at_ != '\0') {
      *at_++ = '\0';
    }
    return word;
  }

  int Int() {
    const char* word = Next();
    const bool negative = *word == '-';
    const char* digit = negative ? word + 1 : word;
    unsigned value = 0;
    const unsigned limit = negative ? 0x80000000u : 0x7fffffffu;
    do {
      const unsigned d = static_cast<unsigned>(*digit - '0');
      if (d > 9 || value > (limit - d) / 10) {
        Bad();
      }
      value = value * 10 + d;
    } while (*++digit != '\0');
    return negative ? static_cast<int>(0u - value) : static_cast<int>(value);
  }

  // The rest of the line after its blanks, as the recording library reads
  // a query's text.
  char* Rest() {
    Skip();
    return at_;
  }

  void End() {
    if (*Next() != '\0') {
      Bad();
    }
  }

  [[noreturn]] void Bad() { Stop("script rule not known here: ", line_); }

 private:
  static bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
  void Skip() {
    while (Blank(*at_)) {
      ++at_;
    }
  }

  char* at_;
  char* line_;
};

void ReadRule(char* line) {
  Words words(line);
  const char* rule = words.Next();
  if (*rule == '\0' || *rule == '#') {
    return;
  }
  const int n = words.Int();
  if (n < 1 || n > kMaxConnection) {
    words.Bad();
  }
  Rules& rules = the_rules[n];
  if (Same(rule, "open-fail")) {
    if (const char* mode = words.Rest(); *mode == '\0') {
      rules.open_fails_always = true;
    } else {
      const int m = words.Int();
      if (m < 0 || m > 31) {
        words.Bad();
      }
      rules.open_fail_modes |= 1u << m;
    }
    words.End();
  } else if (Same(rule, "exec-fail")) {
    if (!Same(words.Next(), "all")) {
      words.Bad();
    }
    rules.exec_fails_always = true;
    words.End();
  } else if (Same(rule, "query")) {
    Answer& answer = rules.query;
    answer.status = words.Int();
    const char* kind = words.Next();
    if (Same(kind, "none")) {
      answer.kind = Kind::kNone;
    } else if (Same(kind, "eof")) {
      answer.kind = Kind::kEof;
    } else if (Same(kind, "row")) {
      answer.kind = Kind::kRow;
      answer.value = words.Int();
      // The text runs to the end of the line, a final CR dropped.
      char* text = words.Rest();
      const Size length = Length(text);
      if (length > 0 && text[length - 1] == '\r') {
        text[length - 1] = '\0';
      }
      answer.text = Same(text, "-") ? nullptr : text;
      return;
    } else {
      words.Bad();
    }
    words.End();
  } else {
    words.Bad();
  }
}

// The script is read once, at the first factory call; its texts stay in the
// buffer for the whole run.
void ReadScript() {
  for (Rules& rules : the_rules) {
    rules.query = {0, Kind::kEof, 0, nullptr};
  }
  static char path[1024];
  const Dword n = GetEnvironmentVariableA("HALVODB_SCRIPT", path, sizeof path);
  if (n == 0) {
    return;
  }
  if (n >= sizeof path) {
    Stop("HALVODB_SCRIPT is too long", "");
  }
  const Handle file = CreateFileA(path, kGenericRead, kShareReadWrite, nullptr, kOpenExisting,
                                  kNormalFile, nullptr);
  Dword high = 0;
  const Dword size = file == kInvalidHandle ? 0 : GetFileSize(file, &high);
  if (file == kInvalidHandle || size == static_cast<Dword>(-1) || high != 0) {
    Stop("cannot read the script ", path);
  }
  char* text = static_cast<char*>(Allocate(size + 1));
  Dword total = 0;
  Dword done = 0;
  while (total < size && ReadFile(file, text + total, size - total, &done, nullptr) && done > 0) {
    total += done;
  }
  CloseHandle(file);
  if (total != size) {
    Stop("cannot read the script ", path);
  }
  text[size] = '\0';
  for (char* line = text; *line != '\0';) {
    char* end = line;
    while (*end != '\0' && *end != '\n') {
      ++end;
    }
    char* next = *end == '\0' ? end : end + 1;
    *end = '\0';
    ReadRule(line);
    line = next;
  }
}

}  // namespace

// The client's classes, in the client's order. Each has one more operation
// after the ones the tool calls, as the client's DLL has more: a tool that
// reaches past its slots stops here.
class DbRecordset {
 public:
  DbRecordset(int id, const Answer& answer) : id_(id), answer_(answer) {}

  virtual bool IsEof() {
    const bool eof = answer_.kind != Kind::kRow;
    Log().Result(id_).Tab().Text("IsEof").Tab().Int(eof ? 1 : 0).End();
    return eof;
  }
  virtual int GetInt(int column) {
    const int value = column == 0 ? answer_.value : 0;
    Log().Result(id_).Tab().Text("GetInt").Tab().Int(column).Tab().Int(value).End();
    return value;
  }
  virtual const char* GetString(int column) {
    const char* text = column == 1 ? answer_.text : nullptr;
    Log().Result(id_).Tab().Text("GetString").Tab().Int(column).Tab().Escaped(text).End();
    return text;
  }
  virtual void Release() {
    Log().Result(id_).Tab().Text("Release").End();
    HeapFree(GetProcessHeap(), 0, this);
  }
  virtual int MoveNext() { Stop("the tool called DbRecordset::MoveNext", ""); }

 private:
  int id_;
  Answer answer_;
};

class DbConnection {
 public:
  explicit DbConnection(int id) : id_(id), rules_(the_rules[id <= kMaxConnection ? id : 0]) {}

  virtual int Open(const char* file_name, int reserved, int mode, int arg4, int arg5) {
    const bool mode_fails = mode >= 0 && mode <= 31 && (rules_.open_fail_modes >> mode & 1u) != 0;
    const int status = rules_.open_fails_always || mode_fails ? kFailure : 0;
    Log()
        .Int(id_)
        .Tab()
        .Text("Open")
        .Tab()
        .Escaped(file_name)
        .Tab()
        .Int(reserved)
        .Tab()
        .Int(mode)
        .Tab()
        .Int(arg4)
        .Tab()
        .Int(arg5)
        .Tab()
        .Int(status)
        .End();
    return status;
  }
  virtual int Execute(const char* statement) {
    const int status = rules_.exec_fails_always ? kFailure : 0;
    Log().Int(id_).Tab().Text("Execute").Tab().Escaped(statement).Tab().Int(status).End();
    return status;
  }
  virtual int Query(const char* statement, DbRecordset** result) {
    static int results = 0;
    static const Answer kNoSuchTable = {0, Kind::kRow, 0, nullptr};
    const Answer& answer = Contains(statement, "from sqlite_master") ? kNoSuchTable : rules_.query;
    Log().Int(id_).Tab().Text("Query").Tab().Escaped(statement).Tab().Int(answer.status).Tab();
    if (answer.kind == Kind::kNone) {
      Log().Text("none").End();
    } else {
      ++results;
      *result = new (Allocate(sizeof(DbRecordset))) DbRecordset(results, answer);
      Log().Result(results).End();
    }
    return answer.status;
  }
  virtual int Close() {
    Log().Int(id_).Tab().Text("Close").Tab().Int(0).End();
    return 0;
  }
  virtual const char* GetErrorText() { Stop("the tool called DbConnection::GetErrorText", ""); }

 private:
  int id_;
  const Rules& rules_;
};

extern "C" DbConnection* CreateHalvoDB() {
  static int calls = 0;
  if (calls == 0) {
    ReadScript();
  }
  ++calls;
  Log().Text("create").Tab().Int(calls).End();
  return new (Allocate(sizeof(DbConnection))) DbConnection(calls);
}
