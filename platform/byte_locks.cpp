/*
 * Wraps one descriptor for two jobs: locking single bytes through fcntl and moving small blocks of
 * content. The lock methods share range() and typeOf() to describe a byte, and ownership of its
 * lock rests with fd_, which the destructor closes. System calls that may be interrupted go
 * through retry(), and failures come back as a Status built from errno.
 */
#include "platform/byte_locks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// The call must return a negative value and set errno on failure; any error but EINTR goes back
// with errno intact for the caller.
template <typename Call>
auto retry(Call call) {
  for (;;) {
    auto rc = call();
    if (rc >= 0 || errno != EINTR) return rc;
  }
}

struct flock range(uint64_t offset, short type) {
  struct flock lock;
  // Zeroing also clears l_pid, which the F_OFD commands require to be 0.
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = 1;
  return lock;
}

short typeOf(LockMode mode) { return mode == LockMode::kShared ? F_RDLCK : F_WRLCK; }

}  // namespace

std::unique_ptr<ByteLockFile> ByteLockFile::open(const std::string& path, Status* status) {
  const std::string on_disk = resolveExisting(path);
  int fd = retry([&] { return ::open(on_disk.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666); });
  bool writable = fd >= 0;
  if (fd < 0) {
    fd = retry([&] { return ::open(on_disk.c_str(), O_RDONLY | O_CLOEXEC); });
  }
  if (fd < 0) {
    *status = Status::Error(path + ": " + systemError(errno).message, errno);
    return nullptr;
  }
  *status = Status::Ok();
  return std::unique_ptr<ByteLockFile>(new ByteLockFile(fd, writable));
}

ByteLockFile::~ByteLockFile() { ::close(fd_); }

Status ByteLockFile::tryLock(uint64_t offset, LockMode mode, bool* got) {
  *got = false;
  struct flock lock = range(offset, typeOf(mode));
  if (retry([&] { return ::fcntl(fd_, F_OFD_SETLK, &lock); }) == 0) {
    *got = true;
    return Status::Ok();
  }
  // Either errno can mean a conflicting lock, so this returns Ok with *got still false.
  if (errno == EAGAIN || errno == EACCES) return Status::Ok();
  return systemError(errno);
}

Status ByteLockFile::unlock(uint64_t offset) {
  struct flock lock = range(offset, F_UNLCK);
  if (retry([&] { return ::fcntl(fd_, F_OFD_SETLK, &lock); }) == 0) return Status::Ok();
  return systemError(errno);
}

bool ByteLockFile::lockedByOther(uint64_t offset, LockMode mode) {
  struct flock lock = range(offset, typeOf(mode));
  // F_OFD_GETLK sets no lock: it overwrites l_type with the conflicting holder's type, or with
  // F_UNLCK when nothing conflicts.
  if (::fcntl(fd_, F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK;
}

Status ByteLockFile::readAt(uint64_t offset, void* buffer, size_t n) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  // A read may come back short. With n = 8 and 5 bytes left, the first pass takes 5, the next gets
  // 0, and the last 3 are zeroed.
  while (done < n) {
    const ssize_t got = retry(
        [&] { return ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done)); });
    if (got < 0) return systemError(errno);
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  std::memset(out + done, 0, n - done);
  return Status::Ok();
}

Status ByteLockFile::writeAt(uint64_t offset, const void* data, size_t n) {
  const auto* in = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < n) {
    const ssize_t put = retry(
        [&] { return ::pwrite(fd_, in + done, n - done, static_cast<off_t>(offset + done)); });
    if (put < 0) return systemError(errno);
    done += static_cast<size_t>(put);
  }
  return Status::Ok();
}

}  // namespace platform
