#include <dlfcn.h>

#include "dblib/library_abi.h"
#include "dblib/library_loader.h"

// The tool is linked with RUNPATH $ORIGIN, so dlopen finds the library beside
// it first, then in the system's usual places; the current folder is not
// searched.
const char* const kDatabaseLibraryName = "libhalvodb.so";

CreateDbFn LoadDatabaseFactory(std::string* error) {
  void* library = dlopen(kDatabaseLibraryName, RTLD_NOW);
  if (library == nullptr) {
    *error = dlerror();
    return nullptr;
  }
  dlerror();
  void* factory = dlsym(library, kFactoryName);
  if (factory == nullptr) {
    const char* reason = dlerror();
    *error = reason != nullptr ? std::string(reason) : std::string(kFactoryName) + " is null";
    return nullptr;
  }
  return reinterpret_cast<CreateDbFn>(factory);
}
