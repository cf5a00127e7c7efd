// dbupgrade: brings halvodb.dat to version 52 and NewArbitrage.dat to
// version 5 through the client's database library.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "dblib/library_abi.h"
#include "dblib/library_loader.h"
#include "driver/command_line.h"
#include "driver/connections.h"
#include "driver/process.h"
#include "driver/run_guard.h"
#include "driver/status.h"

namespace {

// Without the library there is nothing to upgrade: say why and stop. What
// the main upgrade printed goes out first, so a file that takes both
// outputs keeps them in the order they happened.
[[noreturn]] void FailToStart(const std::string& reason) {
  std::fflush(stdout);
  std::fprintf(stderr, "dbupgrade: cannot use the database library %s: %s\n",
               kDatabaseLibraryName, reason.c_str());
  std::exit(1);
}

DbConnection* MakeConnection(CreateDbFn factory) {
  DbConnection* connection = factory();
  if (connection == nullptr) {
    FailToStart(std::string(kFactoryName) + " returned no connection");
  }
  return connection;
}

}  // namespace

int main(int argc, char** argv) {
  KeepRunningWhenOutputCloses();

  const Request request = ReadCommandLine(argc, argv);
  if (request.kind == Request::kHelp) {
    PrintUsage();
    std::exit(0);
  }
  if (request.kind == Request::kVersion) {
    PrintVersion();
    std::exit(0);
  }
  if (request.kind == Request::kRefused) {
    PrintRefusal(request.refused);
    std::exit(kExitBadCommandLine);
  }
  if (request.kind == Request::kStatus) {
    std::string error;
    const std::optional<int> status = ShowStatus(&error);
    if (!status) {
      FailToStart(error);
    }
    std::exit(*status);
  }

  TakeRunGuard();
  std::string error;
  CreateDbFn factory = LoadDatabaseFactory(&error);
  if (factory == nullptr) {
    FailToStart(error);
  }

  g_mainConnection = MakeConnection(factory);
  if (g_mainConnection->Open("halvodb.dat", 1, kOpenReadWrite, 0, 0) != 0) {
    g_mainConnection->Open("halvodb.dat", 1, kOpenReadWriteCreate, 0, 0);
  }
  const std::int32_t start_version =
      request.start_version ? *request.start_version : ReadMainDatabaseVersion();
  UpgradeMainDatabase(start_version);
  g_mainConnection->Close();

  g_arbitrageConnection = MakeConnection(factory);
  if (g_arbitrageConnection->Open("NewArbitrage.dat", 1, kOpenReadWrite, 0, 0) != 0) {
    std::printf("\n打开 NewArbitrage.dat 失败");
  }
  UpgradeArbitrageDatabase();
  std::exit(0);
}
