// A numbered upgrade step and the loop that runs a table of them. Each
// statement goes to Execute exactly as stored; a failure prints the step's
// format with the statement and the run goes on with the next statement.
// Tables of steps are constant data: nothing is built or allocated at run time.
#ifndef DBUPGRADE_RUNNER_UPGRADE_STEP_H_
#define DBUPGRADE_RUNNER_UPGRADE_STEP_H_

#include <cstddef>
#include <cstdint>

#include "dblib/database.h"

// A view of a constant array, as std::span is from C++20 on; the project
// builds as C++17.
template <typename T>
class ConstantArray {
 public:
  template <std::size_t N>
  constexpr ConstantArray(const T (&items)[N]) : items_(items), size_(N) {}

  constexpr const T* begin() const { return items_; }
  constexpr const T* end() const { return items_ + size_; }
  constexpr std::size_t size() const { return size_; }
  constexpr const T& operator[](std::size_t index) const { return items_[index]; }
  constexpr bool empty() const { return size_ == 0; }

  // The items from `first` on; none when `first` is at or past the end.
  constexpr ConstantArray From(std::size_t first) const {
    return first < size_ ? ConstantArray(items_ + first, size_ - first)
                         : ConstantArray(items_ + size_, 0);
  }

 private:
  constexpr ConstantArray(const T* items, std::size_t size) : items_(items), size_(size) {}

  const T* items_;
  std::size_t size_;
};

struct UpgradeStep {
  std::int32_t number;         // taken by a run from this version or one below it
  const char* failure_format;  // printf format with one %s, the statement
  ConstantArray<const char*> statements;
};

// True when the printf conversions of `format` are exactly those that
// `conversions` lists, one letter each in order ("s" for one %s, "" for
// none). "%%" prints a percent sign and takes nothing; flags, widths and a
// '%' that ends the format are refused. A format handed to printf as data is
// checked with this at compile time, as the compiler checks only literals.
constexpr bool FormatTakes(const char* format, const char* conversions) {
  for (; *format != '\0'; ++format) {
    if (*format != '%') {
      continue;
    }
    ++format;
    if (*format == '%') {
      continue;
    }
    if (*conversions == '\0' || *format != *conversions) {
      return false;
    }
    ++conversions;
  }
  return *conversions == '\0';
}

// True when every step's failure format takes exactly one %s, the statement.
constexpr bool EveryFailureFormatTakesOneString(ConstantArray<UpgradeStep> steps) {
  for (const UpgradeStep& step : steps) {
    if (!FormatTakes(step.failure_format, "s")) {
      return false;
    }
  }
  return true;
}

// True when the step numbers rise through the table, as StepsFrom needs.
constexpr bool NumbersRise(ConstantArray<UpgradeStep> steps) {
  for (std::size_t i = 1; i < steps.size(); ++i) {
    if (steps[i - 1].number >= steps[i].number) {
      return false;
    }
  }
  return true;
}

// The steps of `steps` (numbers rising) that a run from `version` takes:
// those numbered `version` or above.
ConstantArray<UpgradeStep> StepsFrom(ConstantArray<UpgradeStep> steps, std::int32_t version);

// The driver's watch over every statement of the upgrades, set once before
// the first: `stop_requested` is asked before each statement (once true, no
// further one runs), `statement_ran` is told after each, with the step it
// belongs to and the code that Execute returned (0 when it succeeded).
// Without a watch every statement runs.
struct StatementWatch {
  bool (*stop_requested)();
  void (*statement_ran)(const char* statement, std::int32_t step, int code);
};
void WatchStatements(const StatementWatch& watch);

enum class StatementRun { kSucceeded, kFailed, kStopped };

// Runs `statement` of `step` unless a stop was requested.
StatementRun ExecuteStatement(DbConnection& db, const char* statement, std::int32_t step);

// Runs `statement`; on failure prints `failure_format` with it. False when a
// stop kept it from running.
bool RunStatement(DbConnection& db, const char* statement, const char* failure_format,
                  std::int32_t step);

// Runs every statement of `steps`, in table order. False when a stop was
// requested before one of them, which then did not run.
bool RunSteps(DbConnection& db, ConstantArray<UpgradeStep> steps);

#endif  // DBUPGRADE_RUNNER_UPGRADE_STEP_H_
