// The operations that the tool calls on the client's database library
// (halvodb.dll), in the library's declaration order. Texts are NUL-terminated
// GBK byte strings; every int result is 0 for success, anything else for
// failure.
//
// The ABI assumed of the client's classes, which Microsoft's compiler builds:
// the operations below are the first virtual slots, in this order, with no
// virtual destructor or other operation before them; thiscall on 32-bit; a
// one-byte bool. The test library built for that ABI (tests/msvc_abi/) holds
// the Windows builds of the tool to it.
#ifndef DBUPGRADE_DBLIB_DATABASE_H_
#define DBUPGRADE_DBLIB_DATABASE_H_

#include <cstdint>

class DbRecordset {
 public:
  // True when there is no current row; a new result stands on its first row.
  virtual bool IsEof() = 0;
  virtual std::int32_t GetInt(int column) = 0;
  // Valid until Release(); columns count from 0.
  virtual const char* GetString(int column) = 0;
  // Ownership: the routine that called Query() releases a non-null result
  // exactly once, whatever Query() returned, and never touches it again.
  virtual void Release() = 0;

 protected:
  ~DbRecordset() = default;
};

class DbConnection {
 public:
  virtual int Open(const char* file_name, int reserved, int mode, int arg4, int arg5) = 0;
  virtual int Execute(const char* statement) = 0;
  // The caller sets *result to null first; on return it is null or a result
  // set, which may come back together with a nonzero status.
  virtual int Query(const char* statement, DbRecordset** result) = 0;
  virtual int Close() = 0;

 protected:
  ~DbConnection() = default;
};

// Ownership: each call makes a new, unopened connection that the caller holds
// until the process ends; the tool never destroys one.
using CreateDbFn = DbConnection* (*)();

#endif  // DBUPGRADE_DBLIB_DATABASE_H_
