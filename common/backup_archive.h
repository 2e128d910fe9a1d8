// Back-ups of a vendor directory: one gzip-compressed tar archive per back-up, written by savedisk
// and restored by loaddisk.
//
// Archive file: <backup dir>/<vendor>-<YYYYMMDD-HHMMSS>.tar.gz, where the back-up directory is
// $CORVASEL_BACKUP_DIR, else ../backups (relative to the vendor directory: beside the vendor
// directories of the installation). Members, in this order:
//
//   corvasel.manifest   what the back-up holds (below); always the first member
//   <name>              each file of the manifest, in manifest order: a name of the vendor
//                       directory ("datafile.dat"), of its history folder ("history/hist#1.dat"),
//                       or of the installation's own files the vendor directory's programs read
//                       from its parent, in a folder of their own ("installation/titles.nfo",
//                       "installation/company.nfo"; back-ups made before they were held lack them)
//
// Every member is a regular file; a back-up never holds directories or links. The manifest is text,
// one "\n" after each line:
//
//   corvasel back-up 1
//   vendor INVNTORY
//   made 2026-12-20 08:30:00
//   files 3
//   <sha-256 of the file, 64 lower-case hex digits> <size in bytes> <name>
//   ... one such line per file
//
// A back-up is sound when the manifest reads as above, every name in it is one a back-up may hold
// (safeMemberName) and appears once, and the members after it are exactly those files, each of its
// size and sum. readBackup checks all of that while it reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"

struct archive;  // libarchive's handle

namespace common::backup {

inline constexpr char kManifestName[] = "corvasel.manifest";
inline constexpr char kBackupDirSetting[] = "CORVASEL_BACKUP_DIR";
inline constexpr char kDefaultBackupDir[] = "../backups";
inline constexpr char kArchiveSuffix[] = ".tar.gz";

// Where back-ups are kept: $CORVASEL_BACKUP_DIR when set and not empty, else ../backups.
std::string backupDir();

// "<vendor>-YYYYMMDD-HHMMSS.tar.gz".
std::string archiveName(const std::string& vendor, const platform::DateTime& when);
// The time in a name made by archiveName for `vendor` (vendor compared without regard to case);
// false for any other name.
bool parseArchiveName(const std::string& name, const std::string& vendor, platform::DateTime* when);

// "2026-12-20 08:30:00".
std::string timeText(const platform::DateTime& when);

// An archive of a vendor directory in the back-up folder, as its name and the folder tell it.
struct ArchiveOnDisk {
  std::string path;  // backup_dir + "/" + its name
  platform::DateTime made;
  uint64_t bytes = 0;
};

// The archives of `vendor` in `backup_dir` (names made by archiveName; what a killed back-up
// leaves, "<name>.part", is none), newest first.
std::vector<ArchiveOnDisk> archivesOf(const std::string& backup_dir, const std::string& vendor);

// A size as the back-up screens show it: "22,800,010".
std::string groupedNumber(uint64_t value);

struct ManifestEntry {
  std::string name;
  uint64_t size = 0;
  std::string sha256;  // 64 lower-case hex digits
  bool operator==(const ManifestEntry&) const = default;
};

struct Manifest {
  std::string vendor;
  platform::DateTime made;
  std::vector<ManifestEntry> files;
};

std::string formatManifest(const Manifest& manifest);
// Reads a manifest; a failure's message says what is wrong with it.
platform::Result<Manifest> parseManifest(std::string_view text);

// The folder of the installation's files inside a back-up, and the files it may hold: the store
// names and the company information, kept in the installation directory (the vendor directory's
// parent).
inline constexpr char kInstallationFolder[] = "installation";
inline constexpr const char* kInstallationFiles[] = {"titles.nfo", "company.nfo"};

// For a member of the installation folder, the file's path from the vendor directory
// ("installation/titles.nfo" -> "../titles.nfo"); empty for any other name.
std::string installationFilePath(std::string_view member);

// True for a name a back-up may hold: a plain file name of the vendor directory, one inside its
// history folder ("history/hist#1.dat", the folder's name in any case), or one of the
// installation files in the installation folder. Never absolute, never
// "." or "..", no other folders, no backslashes or control characters, not the manifest's name
// nor the directory's journal or lock file.
bool safeMemberName(std::string_view name);

// SHA-256, fed in pieces.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(const void* data, size_t n);
  // 64 lower-case hex digits. Ends the sum: no update() after it.
  std::string hexDigest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Writes a back-up archive into a file, member by member.
class ArchiveWriter {
 public:
  // Takes the file over; the archive is written from its start.
  static std::unique_ptr<ArchiveWriter> create(std::unique_ptr<platform::File> file,
                                               platform::Status* status);
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // Starts a regular file member of exactly `size` bytes, last changed at `mtime` (seconds since
  // 1970).
  platform::Status beginMember(const std::string& name, uint64_t size, int64_t mtime);
  platform::Status write(const void* data, size_t n);
  // Ends the archive: every byte reaches the file, which is synced. Nothing may follow.
  platform::Status finish();
  // Bytes of the archive written to the file so far.
  uint64_t archiveBytes() const;

  struct Sink;  // the file behind libarchive's output

 private:
  ArchiveWriter() = default;
  platform::Status failure(const std::string& what);

  struct archive* archive_ = nullptr;
  std::unique_ptr<Sink> sink_;
};

// What a pass over a sound back-up does with the files it holds. Each file's data arrives in
// pieces between beginFile and endFile; its size and sum are checked only after its last byte, so
// a sink that changes anything must be able to take it back when readBackup fails.
class BackupSink {
 public:
  virtual ~BackupSink() = default;
  virtual platform::Status beginFile(const ManifestEntry& entry) = 0;
  virtual platform::Status data(const void* bytes, size_t n) = 0;
  virtual platform::Status endFile(const ManifestEntry& entry) = 0;
};

// Reads the manifest alone (the first member), for a list of back-ups.
platform::Status readManifest(std::unique_ptr<platform::File> file, Manifest* manifest);

// Reads the whole back-up, checking everything named at the top of this file, and hands each file
// to `sink` (may be null: a check only). A failure's message says what is wrong in words for the
// user ("datafile.dat does not match its sum").
platform::Status readBackup(std::unique_ptr<platform::File> file, Manifest* manifest,
                            BackupSink* sink);

}  // namespace common::backup
