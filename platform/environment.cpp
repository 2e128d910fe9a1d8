/*
 * Reads and changes the process environment through the C library, telling a name that is not set
 * from one set to an empty text.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace platform {

std::optional<std::string> getEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool hasEnv(const char* name) { return std::getenv(name) != nullptr; }

void setEnv(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

void unsetEnv(const std::string& name) { ::unsetenv(name.c_str()); }

}  // namespace platform
