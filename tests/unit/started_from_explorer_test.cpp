// The double click's decision on its facts alone: only a console window that
// Explorer opened for the tool alone, shown, with standard input on it, waits
// for a key at the end.
#include "platform/started_from_explorer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct StartCase {
  const char* name;
  ConsoleStart start;
  bool waits;
};

ConsoleStart Start(bool input_is_console, unsigned long processes, const char* parent,
                   bool visible) {
  ConsoleStart start;
  start.input_is_console = input_is_console;
  start.console_processes = processes;
  start.parent_name = parent;
  start.window_visible = visible;
  return start;
}

class StartedFromExplorerTest : public testing::TestWithParam<StartCase> {};

TEST_P(StartedFromExplorerTest, WaitsOnlyForADoubleClicksOwnShownWindow) {
  EXPECT_EQ(WaitsForAKeyAtTheEnd(GetParam().start), GetParam().waits);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, StartedFromExplorerTest,
    testing::Values(
        StartCase{"DoubleClicked", Start(true, 1, "explorer.exe", true), true},
        StartCase{"ExplorerInAnyLetterCase", Start(true, 1, "EXPLORER.EXE", true), true},
        // A scheduled task or a deployment agent's console of its own, hidden.
        StartCase{"HiddenConsoleOfItsOwn", Start(true, 1, "explorer.exe", false), false},
        StartCase{"StartedFromAConsoleWindow", Start(true, 2, "explorer.exe", true), false},
        StartCase{"ACommandPromptsChild", Start(true, 2, "cmd.exe", true), false},
        StartCase{"NoConsoleProcessesKnown", Start(true, 0, "explorer.exe", true), false},
        StartCase{"InputRedirected", Start(false, 1, "explorer.exe", true), false},
        StartCase{"StartedByAnotherProgram", Start(true, 1, "svchost.exe", true), false},
        StartCase{"ANameThatOnlyEndsLikeExplorers", Start(true, 1, "myexplorer.exe", true), false},
        StartCase{"ExplorerWithoutItsExtension", Start(true, 1, "explorer", true), false},
        StartCase{"ParentGone", Start(true, 1, "", true), false},
        StartCase{"NothingKnown", ConsoleStart{}, false}),
    [](const testing::TestParamInfo<StartCase>& test) { return std::string(test.param.name); });

}  // namespace
