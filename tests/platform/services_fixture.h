// What the in-process service tests share: settings and the current directory put back after
// each test.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace svc_test {

// Changes environment settings for one test and puts the old values back at its end.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

 private:
  void remember(const std::string& name);
  std::map<std::string, std::optional<std::string>> saved_;
};

// Makes `dir` the current directory until the end of the scope.
class ScopedDir {
 public:
  explicit ScopedDir(const std::string& dir);
  ~ScopedDir();
  ScopedDir(const ScopedDir&) = delete;
  ScopedDir& operator=(const ScopedDir&) = delete;

 private:
  std::string previous_;
};

// Creates a file with `contents` and the given permission bits.
void makeFile(const std::string& path, const std::string& contents, int mode = 0644);

}  // namespace svc_test
