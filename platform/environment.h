// The environment (PATH, COMSPEC, the CORVASEL_ settings).
#pragma once

#include <optional>
#include <string>

namespace platform {

std::optional<std::string> getEnv(const std::string& name);
void setEnv(const std::string& name, const std::string& value);
void unsetEnv(const std::string& name);

}  // namespace platform
