// An in-memory connection that records the statements handed to it and fails
// the ones a test names, for the upgrade routines' unit tests.
#ifndef DBUPGRADE_TESTS_UNIT_FAKE_CONNECTION_H_
#define DBUPGRADE_TESTS_UNIT_FAKE_CONNECTION_H_

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "dblib/database.h"

class FakeRecordset final : public DbRecordset {
 public:
  FakeRecordset(bool has_row, std::int32_t value, int* releases)
      : has_row_(has_row), value_(value), releases_(releases) {}
  bool IsEof() override { return !has_row_; }
  std::int32_t GetInt(int) override { return value_; }
  const char* GetString(int) override { return nullptr; }
  void Release() override {
    ++*releases_;
    delete this;
  }

 private:
  ~FakeRecordset() = default;
  bool has_row_;
  std::int32_t value_;
  int* releases_;
};

class FakeConnection final : public DbConnection {
 public:
  enum class Answer { kNone, kEof, kRow };

  int Open(const char*, int, int, int, int) override { return 0; }
  int Execute(const char* statement) override {
    executed.emplace_back(statement);
    return fail_all || failing.count(statement) != 0 ? failure_code : 0;
  }
  int Query(const char* statement, DbRecordset** result) override {
    queries.emplace_back(statement);
    if (answer != Answer::kNone) {
      *result = new FakeRecordset(answer == Answer::kRow, value, &releases);
    }
    return query_status;
  }
  int Close() override { return 0; }

  // What the test sets up.
  bool fail_all = false;
  std::set<std::string> failing;
  int failure_code = 1;  // what a failing Execute returns
  int query_status = 0;
  Answer answer = Answer::kEof;
  std::int32_t value = 0;

  // What the test reads back.
  std::vector<std::string> executed;
  std::vector<std::string> queries;
  int releases = 0;
};

#endif  // DBUPGRADE_TESTS_UNIT_FAKE_CONNECTION_H_
