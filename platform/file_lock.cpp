#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// A holder removes the file while it holds the lock; a process that opened the old file and got
// its lock afterwards finds the path gone or naming another file, and tries again.
constexpr int kAttempts = 8;

bool namesSameFile(int fd, const std::string& path) {
  struct stat held, named;
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

FileLock::~FileLock() { ::close(fd_); }

std::unique_ptr<FileLock> lockFile(const std::string& path, Status* status) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    int fd = -1;
    do {
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      *status = systemError(errno);
      return nullptr;
    }
    int rc = 0;
    do {
      rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      const int code = errno;
      ::close(fd);
      *status = systemError(code);
      return nullptr;
    }
    if (namesSameFile(fd, path)) {
      *status = Status::Ok();
      return std::make_unique<FileLock>(fd);
    }
    ::close(fd);
  }
  *status = systemError(EWOULDBLOCK);
  return nullptr;
}

}  // namespace platform
