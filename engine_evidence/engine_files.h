// The engine's files of a database read for their evidence
// (engine_evidence.h), through the file layer, changing nothing.
#ifndef DBUPGRADE_ENGINE_EVIDENCE_ENGINE_FILES_H_
#define DBUPGRADE_ENGINE_EVIDENCE_ENGINE_FILES_H_

#include <cstdint>
#include <string>

#include "engine_evidence/engine_evidence.h"
#include "files/file_layer.h"
#include "platform/system_error.h"

// The header of the database open as `file`; false with why when it cannot
// be read or is no database of the engine's.
bool ReadHeaderOf(const File& file, DatabaseHeader* header, SystemError* why);

// Whether `database`'s rollback journal is one the engine takes for hot.
bool HasHotJournal(const std::string& database, bool* hot, SystemError* why);

// A database as the engine will find it at its next read.
struct EngineLook {
  DatabaseHeader header;
  bool hot_journal = false;
  // The counter once a hot journal is played back: its copy of the first
  // page's when it holds one, otherwise the database's own.
  std::uint32_t counter_before = 0;
};

bool LookAtEngineFiles(const std::string& database, EngineLook* look, SystemError* why);

#endif  // DBUPGRADE_ENGINE_EVIDENCE_ENGINE_FILES_H_
