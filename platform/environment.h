// The environment (PATH, COMSPEC, the CORVASEL_ settings).
#pragma once

#include <optional>
#include <string>

namespace platform {

std::optional<std::string> getEnv(const std::string& name);
// Whether the setting is there at all, without a copy of its name or value (asked at every key).
bool hasEnv(const char* name);
void setEnv(const std::string& name, const std::string& value);
void unsetEnv(const std::string& name);

}  // namespace platform
