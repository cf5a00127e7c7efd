// What the run record takes from the system; one file for each platform
// (record_file_posix.cpp, record_file_win32.cpp).
#ifndef DBUPGRADE_CLIENT_FOLDER_RECORD_FILE_H_
#define DBUPGRADE_CLIENT_FOLDER_RECORD_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "client_folder/system_handle.h"
#include "platform/system_error.h"

// The record's name, in the current folder beside the databases.
constexpr char kRecordName[] = "dbupgrade.log";

// Opens the record for reading and writing, making it when missing; or, with
// `writable` false, an existing one for reading only. Only a regular file is
// taken. kNoHandle, with why in `*error`, when that fails. The handle is
// never inherited and stays open until the process ends.
SystemHandle OpenRecordFile(bool writable, SystemError* error);

std::uint64_t RecordFileSize(SystemHandle file);

// Reads up to `size` bytes at `offset`; the count read, 0 at the end or on failure.
std::size_t ReadRecordFile(SystemHandle file, std::uint64_t offset, char* data, std::size_t size);

// Writes all `size` bytes at `offset`, before the record is opened for appending.
bool WriteRecordFileAt(SystemHandle file, std::uint64_t offset, const char* data, std::size_t size);

// Cuts the file to `size` bytes.
bool CutRecordFile(SystemHandle file, std::uint64_t size);

// A stream appending to the record, which takes over the handle; in text mode
// on Windows, so that line ends reach it as they reach the console. Null on failure.
std::FILE* AppendToRecordFile(SystemHandle file);

void CloseRecordFile(SystemHandle file);

#endif  // DBUPGRADE_CLIENT_FOLDER_RECORD_FILE_H_
