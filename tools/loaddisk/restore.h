// The back-ups of a vendor directory on hand, and the restore of one of them.
//
// A restore reads the archive once (common/backup_archive.h checks the manifest, sums, names, no
// links as it goes) and replaces every file it holds inside one unit of work of the directory;
// nothing changes unless every check passes: a back-up found not sound on the way, a restore
// that fails or one killed half-way leaves the files as they were. When the restore cannot go
// ahead (a file set open elsewhere, the directory in use), a back-up that is not sound is told
// first, as a check before the restore would tell it.
// Files of the directory that the back-up does not hold are left alone. While a sales file or an
// order the back-up holds is open for entry on another terminal (common/entry_claims.h), nothing
// is restored: the status says what is open (storage::isClaimed).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/backup_archive.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "storage/transaction.h"

namespace loaddisk {

struct BackupOnHand {
  std::string path;  // of the archive
  platform::DateTime made;
  uint64_t archive_bytes = 0;
  bool readable = false;              // its manifest could be read
  common::backup::Manifest manifest;  // when readable
  std::string problem;                // when not
};

// The back-ups of `vendor` in `backup_dir`, newest first.
std::vector<BackupOnHand> listBackups(const std::string& backup_dir, const std::string& vendor);

// Called as each file of the back-up is being put in place.
using RestoreProgress = std::function<void(const common::backup::ManifestEntry& file)>;

// Restores the archive at `path` over the files of `dir`. On failure nothing has changed, and the
// message says why (a damaged back-up, the directory in use, or a file set open for entry).
platform::Status restoreBackup(storage::DataDirectory& dir, const std::string& path,
                               const RestoreProgress& progress);

}  // namespace loaddisk
