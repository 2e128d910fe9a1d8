/*
 * Changes the environment and current directory for a test and undoes it in destructors, so the
 * old state also returns when a failed ASSERT leaves the test early. It also makes files with
 * exact permissions.
 */
#include "tests/platform/services_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "tests/support/harness.h"

namespace svc_test {

ScopedEnv::~ScopedEnv() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      platform::setEnv(name, *value);
    } else {
      platform::unsetEnv(name);
    }
  }
}

void ScopedEnv::remember(const std::string& name) {
  // Only the value from before the first change is kept: if PATH is set twice, the second call
  // must not save the first call's value as the old one.
  if (!saved_.count(name)) saved_[name] = platform::getEnv(name);
}

void ScopedEnv::set(const std::string& name, const std::string& value) {
  remember(name);
  platform::setEnv(name, value);
}

void ScopedEnv::unset(const std::string& name) {
  remember(name);
  platform::unsetEnv(name);
}

ScopedDir::ScopedDir(const std::string& dir) : previous_(platform::currentDir()) {
  EXPECT_TRUE(platform::changeDir(dir).ok) << dir;
}

ScopedDir::~ScopedDir() { EXPECT_TRUE(platform::changeDir(previous_)); }

void makeFile(const std::string& path, const std::string& contents, int mode) {
  // Setting the mode after the write keeps the umask from clearing any of its bits.
  corvasel_test::writeFile(path, contents);
  ::chmod(path.c_str(), static_cast<mode_t>(mode));
}

namespace {

// Starting a program touches the screen, which maps the session's machine segment; the test
// process is its creator and removes it at the end.
class MachineCleanup : public ::testing::Environment {
 public:
  void TearDown() override { platform::detachMachine(); }
};

const auto* const kCleanup = ::testing::AddGlobalTestEnvironment(new MachineCleanup);

}  // namespace

}  // namespace svc_test
