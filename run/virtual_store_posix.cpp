#include "run/virtual_store.h"

// Linux redirects no program's files.
std::optional<RedirectedFile> FindRedirectedCopy(const std::vector<std::string>&) {
  return std::nullopt;
}
