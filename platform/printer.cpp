// The printer stream: a file, a command's standard input, or a new report file per run.
#include "platform/printer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/printer_pdf.h"
#include "platform/program.h"

extern char** environ;

namespace platform {

namespace {

constexpr uint8_t kReady = printer_bits::kSelected | printer_bits::kNotBusy;  // 90h
constexpr uint8_t kNotReady =
    printer_bits::kTimeOut | printer_bits::kIoError | printer_bits::kOutOfPaper;  // 29h
constexpr const char* kReportsDir = "../reports";
// Runs of one program within the same second get "-2", "-3"... so no report overwrites another.
constexpr int kMaxSameSecondReports = 1000;

// The open destination of this run.
struct Stream {
  int fd = -1;
  pid_t command = -1;               // the "|command" child reading fd
  std::unique_ptr<PdfPrinter> pdf;  // "pdf:PATH": the bytes become pages instead
  bool failed = false;
  // A pipe, FIFO or socket: a write to it raises SIGPIPE when the reader has gone (a file or a
  // device never does). Told once when the destination opens.
  bool raises_pipe_signal = false;
  // Bytes printed but not yet written to fd: a report line costs no system call of its own.
  std::string pending;
  bool open() const { return fd >= 0 || pdf != nullptr; }
};
Stream stream;

// The most held back before it is written: about a dozen pages of a report, well under what a
// pipe or a reader waiting for the text would notice. When it is reached the whole pages held go
// out (up to the last form feed), so a reader at the other end only ever sees whole pages while a
// report prints; the page begun waits for the next write, a key read, a child program or the end.
constexpr size_t kBufferBytes = 64 * 1024;

// Notes whether writes to the destination just opened can raise SIGPIPE.
void noteDestinationKind() {
  struct stat st;
  stream.raises_pipe_signal =
      ::fstat(stream.fd, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

std::optional<std::string> configuredDestination() {
  std::optional<std::string> setting = getEnv("CORVASEL_PRINTER");
  if (setting && setting->empty()) return std::nullopt;
  return setting;
}

bool isPipe(const std::string& destination) { return destination[0] == '|'; }

constexpr char kPdfPrefix[] = "pdf:";
bool isPdf(const std::string& destination) { return destination.rfind(kPdfPrefix, 0) == 0; }
std::string pdfPath(const std::string& destination) {
  return destination.substr(sizeof kPdfPrefix - 1);
}

std::string parentDir(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool isWritableDir(const std::string& dir) {
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(dir.c_str(), W_OK | X_OK) == 0;
}

bool writableOrCreatable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0)
    return !S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK) == 0;
  return errno == ENOENT && isWritableDir(parentDir(path));
}

// Starts /bin/sh -c command with its standard input on a pipe; its chatter on standard output
// ("request id is ...") would scribble over the screen, so that goes to /dev/null.
bool openCommand(const std::string& command) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = -1;
  const int rc =
      ::posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[0]);
  if (rc != 0) {
    ::close(ends[1]);
    return false;
  }
  stream.fd = ends[1];
  stream.command = pid;
  return true;
}

std::string reportName(int attempt) {
  std::string program = programName();
  if (program.empty()) program = "corvasel";
  const DateTime t = now();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "-%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  std::string name = program + stamp;
  if (attempt > 1) {
    name += '-';
    name += std::to_string(attempt);
  }
  return name + ".prn";
}

// Tells the session where this program's printing goes (lastPrintDestination).
void recordDestination(const std::string& where) {
  MachineState& m = machine();
  if (where.size() >= sizeof m.print_destination) {
    m.print_destination[0] = '\0';
    return;
  }
  std::memcpy(m.print_destination, where.c_str(), where.size() + 1);
}

bool openDefaultReport() {
  const std::string dir = resolveExisting(kReportsDir);
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return false;
  for (int attempt = 1; attempt <= kMaxSameSecondReports; ++attempt) {
    const std::string path = dir + "/" + reportName(attempt);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      stream.fd = fd;
      recordDestination(path);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool openDestination() {
  const std::optional<std::string> destination = configuredDestination();
  if (!destination) return openDefaultReport();
  if (isPipe(*destination)) {
    if (!openCommand(destination->substr(1))) return false;
    recordDestination(*destination);
    return true;
  }
  if (isPdf(*destination)) {
    Status status;
    stream.pdf = PdfPrinter::open(pdfPath(*destination), &status);
    if (stream.pdf) recordDestination(stream.pdf->path());
    return stream.pdf != nullptr;
  }
  stream.fd = ::open(destination->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (stream.fd >= 0) recordDestination(*destination);
  return stream.fd >= 0;
}

// Writes everything to fd.
bool writeBytes(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::write(stream.fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

// Writes everything; a reader that has gone away is a failed write, not a SIGPIPE that would
// end the program. Only a pipe's writes need the signal held off around them.
bool writeAll(std::string_view bytes) {
  if (!stream.raises_pipe_signal) return writeBytes(bytes);
  sigset_t pipe_signal, old_mask, pending;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  ::sigprocmask(SIG_BLOCK, &pipe_signal, &old_mask);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE);
  const bool ok = writeBytes(bytes);
  if (!ok && errno == EPIPE && !was_pending) {
    const struct timespec no_wait = {0, 0};
    ::sigtimedwait(&pipe_signal, nullptr, &no_wait);
  }
  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  return ok;
}

// Writes the first `count` bytes held back and keeps the rest.
bool writePending(size_t count) {
  const bool written = writeAll(std::string_view(stream.pending).substr(0, count));
  stream.pending.erase(0, count);
  if (!written) stream.failed = true;
  return written;
}

// Two hex digits, or nothing.
std::optional<uint8_t> statusOverride() {
  const std::optional<std::string> text = getEnv("CORVASEL_PRINTER_STATUS");
  if (!text || text->size() != 2) return std::nullopt;
  unsigned value = 0;
  for (char c : *text) {
    value <<= 4;
    if (c >= '0' && c <= '9') {
      value |= static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value |= static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      value |= static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
  }
  return static_cast<uint8_t>(value);
}

bool destinationWritable() {
  if (stream.open()) return !stream.failed;
  const std::optional<std::string> destination = configuredDestination();
  if (!destination) {
    const std::string dir = resolveExisting(kReportsDir);
    struct stat st;
    return ::stat(dir.c_str(), &st) == 0 ? isWritableDir(dir) : isWritableDir(parentDir(dir));
  }
  if (isPdf(*destination)) return writableOrCreatable(pdfPath(*destination));
  return isPipe(*destination) || writableOrCreatable(*destination);
}

}  // namespace

bool printerWrite(std::string_view bytes) {
  // Nothing to print opens nothing: a report file starts with its first byte.
  if (bytes.empty()) return true;
  if (!stream.open()) {
    if (!openDestination()) return false;
    if (stream.fd >= 0) noteDestinationKind();
  }
  if (stream.failed) return false;
  if (stream.pdf) {
    if (!stream.pdf->write(bytes)) stream.failed = true;
    return !stream.failed;
  }
  stream.pending.append(bytes);
  if (stream.pending.size() < kBufferBytes) return true;
  // The whole pages held; all of it when not even one page has ended (a page longer than the
  // buffer).
  const size_t page_end = stream.pending.rfind('\f');
  return writePending(page_end == std::string::npos ? stream.pending.size() : page_end + 1);
}

bool printerFlush() {
  if (stream.failed) return false;
  if (stream.pending.empty() || stream.fd < 0) return true;
  return writePending(stream.pending.size());
}

void printerClose() {
  printerFlush();
  if (stream.pdf) stream.pdf->close();
  if (stream.fd >= 0) ::close(stream.fd);
  if (stream.command > 0) {
    int wait_status = 0;
    while (::waitpid(stream.command, &wait_status, 0) == -1 && errno == EINTR) {
    }
  }
  stream = Stream{};
}

std::string lastPrintDestination() {
  const MachineState& m = machine();
  return std::string(m.print_destination, strnlen(m.print_destination, sizeof m.print_destination));
}

void forgetPrintDestination() { machine().print_destination[0] = '\0'; }

uint8_t printerStatus() {
  if (const std::optional<uint8_t> forced = statusOverride()) return *forced;
  return destinationWritable() ? kReady : kNotReady;
}

}  // namespace platform
