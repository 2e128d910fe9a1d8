// The back-up of a vendor directory into one archive (common/backup_archive.h).
//
// What goes in: every file of the vendor directory and of its history folder whose name matches
// one of the patterns (DOS wildcards, case-insensitive), and the graph settings file CORVASEL.GPH.
// The files are read while the directory's lock is held shared (other programs' commits wait, so
// the copy is of one moment), twice: once for their sums (the manifest comes first in the
// archive), once into the archive, where a file whose bytes differ from the first reading fails
// the back-up. The archive is written under a temporary name
// (<name>.part), read back whole as a restore checks it (every member, its size and its sum) and
// renamed only then, so a failed or killed back-up never leaves an archive that looks whole.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "storage/transaction.h"

namespace savedisk {

struct SourceFile {
  std::string name;  // relative to the vendor directory: "datafile.dat", "history/hist#1.dat"
  uint64_t size = 0;
  int64_t mtime = 0;  // seconds since 1970
};

// The files the patterns select in the current directory, in name order, each once.
std::vector<SourceFile> selectFiles(const std::vector<std::string>& patterns);

struct Progress {
  // The archive's path, once chosen.
  std::function<void(const std::string& archive)> started;
  // `done` bytes of `file` are in the archive (called as the copy goes on and once at its end).
  std::function<void(const SourceFile& file, uint64_t done)> copying;
};

struct Result {
  std::string archive;  // path of the finished archive
  size_t files = 0;
  uint64_t bytes = 0;          // of the files
  uint64_t archive_bytes = 0;  // of the archive
};

// Backs the selected files up into a new archive in `backup_dir` (made when missing), named for
// `vendor` and the time now. Fails when nothing is selected.
platform::Status backUp(storage::DataDirectory& dir, const std::string& vendor,
                        const std::string& backup_dir, const std::vector<std::string>& patterns,
                        const Progress& progress, Result* result);

// Keeps the newest `keep` archives of `vendor` in `backup_dir`, `made` (the archive just made)
// always among them, and removes the others; *removed receives their paths. Files that are not
// archives of that vendor are never touched. REQUIRES: keep >= 1.
platform::Status keepNewest(const std::string& backup_dir, const std::string& vendor, size_t keep,
                            const std::string& made, std::vector<std::string>* removed);

}  // namespace savedisk
