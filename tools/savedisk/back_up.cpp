/*
 * Makes a back-up archive of a vendor directory and thins out the older ones. Under one read scope
 * the files are chosen, read once for their sizes and sums, then read again into the archive,
 * which opens with the manifest built from the first reading. The second reading must agree with
 * that manifest. The archive grows under a temporary name, is read back and checked, and only then
 * gets its final name. Removing old archives is a separate call, which is told the path of the new
 * one.
 */
#include "tools/savedisk/back_up.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <set>

#include "common/backup_archive.h"
#include "common/graph_settings.h"
#include "common/history_file.h"
#include "platform/clock.h"
#include "storage/unit_scope.h"

namespace savedisk {

namespace {

using platform::Status;
namespace backup = common::backup;

constexpr size_t kChunk = 1 << 20;
// Tries for a name of its own when another back-up of the same second holds the first.
constexpr int kNameTries = 3;

// The listing gives local calendar fields, while an archive member wants seconds. tm counts years
// from 1900 and months from 0, and tm_isdst = -1 lets mktime work out summer time. A date it
// cannot convert becomes 0.
int64_t secondsOf(const platform::DirEntry& entry) {
  std::tm parts{};
  parts.tm_year = entry.year - 1900;
  parts.tm_mon = entry.month - 1;
  parts.tm_mday = entry.day;
  parts.tm_hour = entry.hour;
  parts.tm_min = entry.minute;
  parts.tm_sec = entry.second;
  parts.tm_isdst = -1;
  const std::time_t t = std::mktime(&parts);
  return t == static_cast<std::time_t>(-1) ? 0 : static_cast<int64_t>(t);
}

// The entries of `folder` ("" for the vendor directory) that match a pattern.
void addMatches(const std::string& folder, const std::vector<std::string>& patterns,
                std::vector<SourceFile>* files, std::set<std::string>* seen) {
  for (const std::string& pattern : patterns) {
    for (const platform::DirEntry& entry :
         platform::fileSystem().list(folder.empty() ? "." : folder, pattern)) {
      // Inside a folder the member name carries the folder, and this full name is also the key for
      // duplicates.
      const std::string name = folder.empty() ? entry.name : folder + "/" + entry.name;
      // The journal and the lock file belong to the directory's own transactions, so they stay out
      // even when a pattern such as * matches them. The bare entry name is compared, so this holds
      // inside a folder too.
      if (entry.is_dir || !backup::safeMemberName(name) ||
          platform::sameNameIgnoringCase(entry.name, storage::kJournalName) ||
          platform::sameNameIgnoringCase(entry.name, storage::kLockName)) {
        continue;
      }
      // A file that matches two patterns, as datafile.dat does *.dat and data*, is taken once.
      if (seen->insert(name).second) files->push_back({name, entry.size, secondsOf(entry)});
    }
  }
}

// The status code is kept, so that a caller can still tell the kinds of failure apart.
Status failedOn(const std::string& name, const Status& status) {
  return Status::Error(name + ": " + status.message, status.code);
}

// Reads a file of the directory from its start in pieces, handing each to `use`.
template <typename Use>
Status readWhole(storage::DataDirectory& dir, const SourceFile& file, Use use) {
  Status status;
  // The installation's files lie outside the vendor directory, beside it.
  const std::string outside = backup::installationFilePath(file.name);
  std::unique_ptr<platform::File> handle =
      outside.empty() ? dir.openFile(file.name, platform::OpenMode::kRead, &status)
                      : platform::fileSystem().open(outside, platform::OpenMode::kRead, &status);
  if (!handle) return outside.empty() ? status : failedOn(outside, status);
  std::vector<uint8_t> buffer(kChunk);
  // `use` gets the piece, its length and the offset just past it, which is the total read so far.
  // With full reads, a file of 2.5 MiB gives pieces ending at 1, 2 and 2.5 MiB.
  for (uint64_t offset = 0;;) {
    size_t got = 0;
    if (status = handle->readAt(offset, buffer.data(), buffer.size(), &got); !status) {
      return failedOn(file.name, status);
    }
    // A read of no bytes is the end of the file, so for an empty file `use` is not called at all.
    if (got == 0) return Status::Ok();
    if (status = use(buffer.data(), got, offset + got); !status) return status;
    offset += got;
  }
}

// The sums and sizes of the files, as the manifest gives them.
Status takeSums(storage::DataDirectory& dir, std::vector<SourceFile>& files,
                backup::Manifest* manifest) {
  for (SourceFile& file : files) {
    backup::Sha256 sum;
    uint64_t size = 0;
    Status status = readWhole(dir, file, [&](const uint8_t* data, size_t n, uint64_t end) {
      sum.update(data, n);
      size = end;
      return Status::Ok();
    });
    if (!status) return status;
    // The size counted while reading replaces the one from the listing, so the progress calls made
    // later see the same size as the manifest.
    file.size = size;
    manifest->files.push_back({file.name, size, sum.hexDigest()});
  }
  return Status::Ok();
}

// The manifest goes in as the first member, so a reader knows the names, sizes and sums before the
// files arrive. `files` and `manifest.files` are paired by index: takeSums fills the manifest in
// the order of `files`, and neither may be reordered in between.
Status writeArchive(storage::DataDirectory& dir, const std::vector<SourceFile>& files,
                    const backup::Manifest& manifest, backup::ArchiveWriter& writer,
                    const Progress& progress) {
  const std::string text = backup::formatManifest(manifest);
  Status status = writer.beginMember(backup::kManifestName, text.size(), std::time(nullptr));
  if (status) status = writer.write(text.data(), text.size());
  for (size_t i = 0; status && i < files.size(); ++i) {
    const SourceFile& file = files[i];
    const backup::ManifestEntry& listed = manifest.files[i];
    if (!(status = writer.beginMember(file.name, listed.size, file.mtime))) break;
    backup::Sha256 sum;
    uint64_t copied = 0;
    status = readWhole(dir, file, [&](const uint8_t* data, size_t n, uint64_t end) {
      // The member was begun with the listed size, so a longer file is stopped before the surplus
      // is written. With 100 bytes listed, a piece ending at 120 fails.
      if (end > listed.size) return Status::Error(file.name + " grew while it was read", EAGAIN);
      sum.update(data, n);
      copied = end;
      if (progress.copying) progress.copying(file, end);
      return writer.write(data, n);
    });
    // Catches a file that became shorter, and one of the same length with other contents.
    if (status && (copied != listed.size || sum.hexDigest() != listed.sha256)) {
      status = Status::Error(file.name + " changed while it was read", EAGAIN);
    }
    // An empty file brought no piece and so no progress call; it is reported once here.
    if (status && copied == 0 && progress.copying) progress.copying(file, 0);
  }
  // The archive is finished only when every member went in whole.
  return status ? writer.finish() : status;
}

Status makeBackupDir(const std::string& backup_dir) {
  auto& fs = platform::fileSystem();
  if (fs.exists(backup_dir)) return Status::Ok();
  Status status = fs.makeDir(backup_dir);
  return status ? status : failedOn(backup_dir, status);
}

// A name no back-up holds yet: the time now, or a second later.
Status chooseArchivePath(const std::string& backup_dir, const std::string& vendor,
                         std::string* path) {
  // Names come from the clock, so waiting a second gives a new one. Three tries mean two waits at
  // most.
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    if (attempt > 0) platform::sleepMs(1000);
    const std::string candidate = backup_dir + "/" + backup::archiveName(vendor, platform::now());
    if (!platform::fileSystem().exists(candidate)) {
      *path = candidate;
      return Status::Ok();
    }
  }
  return Status::Error("another back-up is being made at this moment", EEXIST);
}

// Reads the archive written back whole, as a restore checks it (every member, size and sum),
// and holds its manifest against the one written.
Status verifyArchive(const std::string& path, const backup::Manifest& written) {
  Status status;
  std::unique_ptr<platform::File> file =
      platform::fileSystem().open(path, platform::OpenMode::kRead, &status);
  if (!file) return failedOn(path, status);
  backup::Manifest read;
  // Without a sink the archive is only checked and nothing is unpacked.
  if (status = backup::readBackup(std::move(file), &read, nullptr); !status) {
    return Status::Error("the archive does not read back whole: " + status.message, EIO);
  }
  if (read.vendor != written.vendor || read.files != written.files) {
    return Status::Error("the archive does not read back as written", EIO);
  }
  return Status::Ok();
}

// Steps while the directory is held for reading: the sums, then the archive under its temporary
// name, renamed when whole.
Status backUpReading(storage::DataDirectory& dir, const std::string& vendor,
                     const std::string& backup_dir, std::vector<SourceFile>& files,
                     const Progress& progress, Result* result) {
  auto& fs = platform::fileSystem();
  std::string path;
  Status status = chooseArchivePath(backup_dir, vendor, &path);
  if (!status) return status;
  if (progress.started) progress.started(path);
  backup::Manifest manifest;
  manifest.vendor = vendor;
  // The time is taken from the chosen name, so that name and manifest agree; the clock serves only
  // when the name cannot be parsed.
  if (!backup::parseArchiveName(path.substr(backup_dir.size() + 1), vendor, &manifest.made)) {
    manifest.made = platform::now();
  }
  if (status = takeSums(dir, files, &manifest); !status) return status;

  const std::string temporary = path + ".part";
  std::unique_ptr<platform::File> file = fs.open(temporary, platform::OpenMode::kTruncate, &status);
  if (!file) return failedOn(temporary, status);
  std::unique_ptr<backup::ArchiveWriter> writer =
      backup::ArchiveWriter::create(std::move(file), &status);
  if (writer) status = writeArchive(dir, files, manifest, *writer, progress);
  // The byte count has to be fetched before the writer is released, and the writer, which took
  // over the file, is released before the archive is opened again for checking.
  const uint64_t archive_bytes = writer ? writer->archiveBytes() : 0;
  writer.reset();
  if (status) status = verifyArchive(temporary, manifest);
  if (status) status = fs.rename(temporary, path);
  // Syncing the folder makes the new name itself durable, not just the contents.
  if (status) status = fs.syncDir(backup_dir);
  if (!status) {
    platform::ignoreStatus(fs.remove(temporary),
                           "the back-up already failed; the error said is that one");
    return status;
  }
  // The result is filled in only on success; on a failure the caller's values stay as they were.
  result->archive = path;
  result->files = files.size();
  result->bytes = 0;
  for (const backup::ManifestEntry& entry : manifest.files) result->bytes += entry.size;
  result->archive_bytes = archive_bytes;
  return Status::Ok();
}

}  // namespace

std::vector<SourceFile> selectFiles(const std::vector<std::string>& patterns) {
  std::vector<SourceFile> files;
  std::set<std::string> seen;
  addMatches("", patterns, &files, &seen);
  // The graph settings go in whatever the patterns say; `seen` keeps them from being listed twice.
  addMatches("", {common::kGraphSettingsName}, &files, &seen);
  // The store names and the company information of the installation, whatever the patterns.
  for (const char* known : backup::kInstallationFiles) {
    for (const platform::DirEntry& entry : platform::fileSystem().list("..", known)) {
      const std::string name = std::string(backup::kInstallationFolder) + "/" + known;
      // The name must match exactly, since the member is stored under the known name and readWhole
      // finds the file from that.
      if (!entry.is_dir && entry.name == known && seen.insert(name).second) {
        files.push_back({name, entry.size, secondsOf(entry)});
      }
    }
  }
  // Listing the history folder gives its name as it stands on the disk, and nothing when there is
  // none. The same patterns apply inside it.
  for (const platform::DirEntry& entry :
       platform::fileSystem().list(".", common::kHistoryDirName)) {
    if (entry.is_dir) addMatches(entry.name, patterns, &files, &seen);
  }
  // Sorting makes the order independent of the listing and the patterns. It has to come before the
  // sums are taken, as the manifest follows this order.
  std::sort(files.begin(), files.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.name < b.name; });
  return files;
}

Status backUp(storage::DataDirectory& dir, const std::string& vendor, const std::string& backup_dir,
              const std::vector<std::string>& patterns, const Progress& progress, Result* result) {
  // The folder is made before the read scope opens, so a failure here never holds up other
  // programs.
  Status status = makeBackupDir(backup_dir);
  if (!status) return status;
  // Other programs' commits wait while the files are read: the copy is of one moment.
  storage::ReadScope scope(dir);
  if (!scope.status()) return scope.status();
  std::vector<SourceFile> files = selectFiles(patterns);
  if (files.empty()) return Status::Error("no file of the vendor directory matches", ENOENT);
  return backUpReading(dir, vendor, backup_dir, files, progress, result);
}

// Keeps the archive `made` and the first keep - 1 others in the order archivesOf gives them. With
// keep = 3 and five archives, the new one and two others stay and two go. A keep of 0 works like
// 1.
Status keepNewest(const std::string& backup_dir, const std::string& vendor, size_t keep,
                  const std::string& made, std::vector<std::string>* removed) {
  removed->clear();
  size_t kept = 1;  // the one just made, whatever the other names say
  Status status = Status::Ok();
  for (const backup::ArchiveOnDisk& archive : backup::archivesOf(backup_dir, vendor)) {
    if (archive.path == made) continue;
    if (kept < keep) {
      ++kept;
      continue;
    }
    // A failed removal does not stop the loop; the remaining archives are still tried and the
    // first failure is the one returned.
    Status removal = platform::fileSystem().remove(archive.path);
    if (removal) {
      removed->push_back(archive.path);
    } else if (status) {
      status = failedOn(archive.path, removal);
    }
  }
  if (!removed->empty()) {
    Status synced = platform::fileSystem().syncDir(backup_dir);
    // A failed sync is reported only when no removal failed before it.
    if (status && !synced) status = failedOn(backup_dir, synced);
  }
  return status;
}

}  // namespace savedisk
