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

 private:
  const T* items_;
  std::size_t size_;
};

struct UpgradeStep {
  std::int32_t number;         // runs when the version it starts from is at most this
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

// Runs `statement`; on failure prints `failure_format` with it.
void RunStatement(DbConnection& db, const char* statement, const char* failure_format);

// Runs, in table order, every step whose number is at least `version`.
void RunUpgradeSteps(DbConnection& db, ConstantArray<UpgradeStep> steps, std::int32_t version);

#endif  // DBUPGRADE_RUNNER_UPGRADE_STEP_H_
