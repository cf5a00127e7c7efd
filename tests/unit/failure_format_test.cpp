// The compile-time check of the formats that printf is handed as data: this
// file builds only when the check tells the formats apart as printf would.
#include "runner/upgrade_step.h"

namespace {

// The second argument lists the conversions the format must hold: "s" for one %s, "d" for one %d,
// nothing for none.
static_assert(FormatTakes("\n Execute Sql fail: [%s]", "s"));
static_assert(FormatTakes("update verinfo set dbversion=%d", "d"));
static_assert(FormatTakes("\n sql 100%% [%s]", "s"), "%% prints a percent sign");
static_assert(FormatTakes("Save db version fail.", ""));

// A conversion with no argument to match makes printf's behaviour undefined.
static_assert(!FormatTakes("\n Execute Sql fail: [%s] %d", "s"), "a second conversion");
static_assert(!FormatTakes("\n Execute Sql fail: [%s%s]", "s"), "a second %s");
static_assert(!FormatTakes("\n Execute Sql fail: [%d]", "s"),
              "another conversion for the statement");
// printf would accept this one, but the statement that failed would go unprinted.
static_assert(!FormatTakes("\n Execute Sql fail", "s"), "no place for the statement");
// %.10s would cut the statement to its first ten characters.
static_assert(!FormatTakes("\n Execute Sql fail: [%.10s]", "s"), "a precision");
static_assert(!FormatTakes("\n Execute Sql fail: [%s] 100%", "s"), "a '%' that ends the format");
static_assert(!FormatTakes("update verinfo set dbversion=%d", ""),
              "a conversion where none is given");

constexpr const char* kStatements[] = {"select 1;"};
constexpr UpgradeStep kGoodSteps[] = {{1, "[%s]", kStatements}, {2, "\n[%s]", kStatements}};
// The first step is good and the second is not, so the check has to look past the first step.
constexpr UpgradeStep kBadSteps[] = {{1, "[%s]", kStatements}, {2, "\n[%s] %s", kStatements}};
static_assert(EveryFailureFormatTakesOneString(kGoodSteps));
static_assert(!EveryFailureFormatTakesOneString(kBadSteps), "one bad step spoils the table");

}  // namespace
