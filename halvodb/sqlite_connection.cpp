#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "gbk/gbk_text.h"
#include "halvodb/halvodb.h"
#include "halvodb/test_switches.h"

namespace {

// Mode bits; the tool's kOpenReadWrite and kOpenReadWriteCreate are sets of them.
constexpr int kReadWrite = 2;
constexpr int kCreate = 4;
static_assert(kOpenReadWrite == kReadWrite && kOpenReadWriteCreate == (kReadWrite | kCreate),
              "the tool's open modes must be the library's bits");

// No C++ exception may reach the tool, which would abort: an operation that
// runs out of memory, converting a long text say, answers failure instead.
template <typename Operation>
int Guarded(Operation operation) {
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    return SQLITE_NOMEM;
  } catch (const std::exception&) {
    return SQLITE_ERROR;
  }
}

// Whether `rc` says that the engine or the system failed, not the statement:
// a lock held past the busy timeout, memory, the disk, the file or its
// journal. After one of these, a later statement that succeeds would leave a
// database that only part of a step reached, stamped as if all had run.
bool IsEngineFault(int rc) {
  switch (rc & 0xff) {  // the primary code, whatever the extended one
    case SQLITE_INTERNAL:
    case SQLITE_PERM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_NOLFS:
    case SQLITE_NOTADB:
      return true;
    default:
      return false;
  }
}

// Keeps `rc` in `*fault` when it is the connection's first engine fault.
void NoteFault(int rc, int* fault) {
  if (*fault == SQLITE_OK && IsEngineFault(rc)) {
    *fault = rc;
  }
}

// A text that does not convert is the statement's or the value's own fault;
// a converter that cannot be opened is the library's, which cannot do its
// work on this system.
int ConversionResult(Conversion conversion) {
  switch (conversion) {
    case Conversion::kDone:
      return SQLITE_OK;
    case Conversion::kInvalidText:
      return SQLITE_MISMATCH;
    case Conversion::kNoConverter:
      break;
  }
  return SQLITE_INTERNAL;
}

using OwnedDatabase = std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)>;
using OwnedStatement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

class SqliteRecordset final : public DbRecordset {
 public:
  // `fault`: the connection's first engine fault, which a text that cannot be
  // copied out for want of memory sets. The tool releases each result before
  // it closes the connection.
  SqliteRecordset(sqlite3_stmt* statement, bool has_row, int* fault)
      : statement_(statement),
        has_row_(has_row),
        fault_(fault),
        texts_(static_cast<std::size_t>(sqlite3_column_count(statement))) {}
  SqliteRecordset(const SqliteRecordset&) = delete;
  SqliteRecordset& operator=(const SqliteRecordset&) = delete;

  bool IsEof() override { return !has_row_; }

  std::int32_t GetInt(int column) override {
    if (!HasValue(column)) {
      return 0;
    }
    const sqlite3_int64 value = sqlite3_column_int64(statement_, column);
    if (value > std::numeric_limits<std::int32_t>::max()) {
      return std::numeric_limits<std::int32_t>::max();
    }
    if (value < std::numeric_limits<std::int32_t>::min()) {
      return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
  }

  const char* GetString(int column) override {
    if (!HasValue(column) || sqlite3_column_type(statement_, column) == SQLITE_NULL) {
      return nullptr;
    }
    const unsigned char* utf8 = sqlite3_column_text(statement_, column);
    if (utf8 == nullptr) {
      NoteFault(sqlite3_errcode(sqlite3_db_handle(statement_)), fault_);
      return nullptr;
    }
    std::string& text = texts_[static_cast<std::size_t>(column)];
    const int rc = Guarded([&] {
      return ConversionResult(
          Utf8ToGbk(reinterpret_cast<const char*>(utf8),
                    static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)), &text));
    });
    NoteFault(rc, fault_);
    if (rc != SQLITE_OK) {
      std::string().swap(text);  // what a failed copy holds is of no use
      return nullptr;
    }
    return text.c_str();
  }

  void Release() override {
    sqlite3_finalize(statement_);
    delete this;
  }

 private:
  ~SqliteRecordset() = default;

  bool HasValue(int column) const {
    return has_row_ && column >= 0 && static_cast<std::size_t>(column) < texts_.size();
  }

  sqlite3_stmt* statement_;
  bool has_row_;
  int* fault_;
  // The GBK copy of each column's text, kept until Release.
  std::vector<std::string> texts_;
};

class SqliteConnection final : public DbConnection {
 public:
  int Open(const char* file_name, int /*reserved*/, int mode, int /*arg4*/, int /*arg5*/) override {
    return Guarded([&] { return OpenFile(file_name, mode); });
  }

  int Execute(const char* statement) override {
    return Remember(Guarded([&] {
      OnExecute();
      return fault_ != SQLITE_OK ? fault_ : ExecuteText(statement);
    }));
  }

  int Query(const char* statement, DbRecordset** result) override {
    if (result == nullptr) {
      return SQLITE_MISUSE;
    }
    *result = nullptr;
    return Remember(Guarded([&] {
      OnQuery();
      return fault_ != SQLITE_OK ? fault_ : QueryText(statement, result);
    }));
  }

  int Close() override {
    if (db_ == nullptr) {
      return SQLITE_MISUSE;
    }
    // Waits for results not yet released instead of failing.
    const int rc = sqlite3_close_v2(db_);
    db_ = nullptr;
    fault_ = SQLITE_OK;
    OnClosed();
    return rc;
  }

 private:
  int OpenFile(const char* file_name, int mode) {
    if (db_ != nullptr || file_name == nullptr) {
      return SQLITE_MISUSE;
    }
    int flags = 0;
    switch (mode) {
      case kReadWrite:
        flags = SQLITE_OPEN_READWRITE;
        break;
      case kReadWrite | kCreate:
        flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
      default:
        return SQLITE_MISUSE;
    }
    std::string name;
    const Conversion named = GbkToUtf8(file_name, std::strlen(file_name), &name);
    if (named != Conversion::kDone) {
      // A name that is not GBK names no file.
      return named == Conversion::kInvalidText ? SQLITE_CANTOPEN : ConversionResult(named);
    }
    sqlite3* opened = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &opened, flags, nullptr);
    OwnedDatabase db(opened, sqlite3_close_v2);
    if (rc == SQLITE_OK && sqlite3_db_readonly(db.get(), "main") == 1) {
      rc = SQLITE_READONLY;
    }
    if (rc == SQLITE_OK) {
      sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
      OnOpened(db.get());
      rc = CheckIsDatabase(db.get());
    }
    if (rc != SQLITE_OK) {
      return rc;
    }
    db_ = db.release();
    return SQLITE_OK;
  }

  int ExecuteText(const char* statement) {
    std::string sql;
    const int rc = ToSql(statement, &sql);
    if (rc != SQLITE_OK) {
      return rc;
    }
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  }

  int QueryText(const char* statement, DbRecordset** result) {
    std::string sql;
    int rc = ToSql(statement, &sql);
    if (rc != SQLITE_OK) {
      return rc;
    }
    sqlite3_stmt* prepared = nullptr;
    rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size() + 1), &prepared, nullptr);
    OwnedStatement owned(prepared, sqlite3_finalize);
    if (rc != SQLITE_OK) {
      return rc;
    }
    if (prepared == nullptr) {
      return SQLITE_MISUSE;  // nothing but blanks or comments
    }
    rc = sqlite3_step(prepared);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      return rc;
    }
    *result = new SqliteRecordset(prepared, rc == SQLITE_ROW, &fault_);
    // The recordset finalizes the statement from here on.
    static_cast<void>(owned.release());
    return SQLITE_OK;
  }

  // Reading the schema reads the file's header: a file that is not a database
  // fails here, before anything can be written to it. So does a file that
  // another process keeps from being read past the busy timeout: opened, its
  // version could not be read and the tool would run every step again.
  static int CheckIsDatabase(sqlite3* db) {
    return sqlite3_exec(db, kOpenReadStatement, nullptr, nullptr, nullptr);
  }

  // Keeps the first engine fault of the open file, after which every
  // statement is refused; hands `rc` back.
  int Remember(int rc) {
    if (db_ != nullptr) {
      NoteFault(rc, &fault_);
    }
    return rc;
  }

  int ToSql(const char* statement, std::string* sql) const {
    if (db_ == nullptr || statement == nullptr) {
      return SQLITE_MISUSE;
    }
    return ConversionResult(GbkToUtf8(statement, std::strlen(statement), sql));
  }

  sqlite3* db_ = nullptr;
  // SQLITE_OK, or the first engine fault since the file was opened.
  int fault_ = SQLITE_OK;
};

}  // namespace

DbConnection* CreateHalvoDB() { return new (std::nothrow) SqliteConnection(); }
