#include "tools/loaddisk/restore.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "common/entry_claims.h"

namespace loaddisk {

namespace {

using platform::Status;
namespace backup = common::backup;

std::unique_ptr<platform::File> openArchive(const std::string& path, Status* status) {
  return platform::fileSystem().open(path, platform::OpenMode::kRead, status);
}

// Puts each file of the back-up in place inside the directory's open unit of work.
class DirectorySink : public backup::BackupSink {
 public:
  DirectorySink(storage::DataDirectory& dir, const RestoreProgress& progress)
      : dir_(dir), progress_(progress) {}

  Status beginFile(const backup::ManifestEntry& entry) override {
    if (progress_) progress_(entry);
    outside_ = backup::installationFilePath(entry.name);
    if (!outside_.empty()) {
      // Outside the directory's unit: kept until the unit is committed.
      held_.push_back({outside_, std::string()});
      return Status::Ok();
    }
    Status status;
    file_ = dir_.openFile(entry.name, platform::OpenMode::kTruncate, &status);
    offset_ = 0;
    return status;
  }
  Status data(const void* bytes, size_t n) override {
    if (!outside_.empty()) {
      held_.back().second.append(static_cast<const char*>(bytes), n);
      return Status::Ok();
    }
    Status status = file_->writeAt(offset_, bytes, n);
    offset_ += n;
    return status;
  }
  Status endFile(const backup::ManifestEntry&) override {
    file_.reset();
    outside_.clear();
    return Status::Ok();
  }

  // The installation's files of the back-up (path, contents), each checked like every member.
  const std::vector<std::pair<std::string, std::string>>& held() const { return held_; }

 private:
  storage::DataDirectory& dir_;
  const RestoreProgress& progress_;
  std::unique_ptr<platform::File> file_;
  uint64_t offset_ = 0;
  std::string outside_;  // path of the installation file being read, when it is one
  std::vector<std::pair<std::string, std::string>> held_;
};

// The history folder, when the back-up holds files of it and the directory has none yet (the
// unit of work creates files, not folders).
Status makeHistoryFolder(storage::DataDirectory& dir, const backup::Manifest& manifest) {
  for (const backup::ManifestEntry& entry : manifest.files) {
    const size_t slash = entry.name.find('/');
    if (slash == std::string::npos || !backup::installationFilePath(entry.name).empty()) continue;
    const std::string folder = entry.name.substr(0, slash);
    const std::string full = dir.path() + "/" + folder;
    auto& fs = platform::fileSystem();
    if (fs.exists(platform::resolveExisting(full))) return Status::Ok();
    Status status = fs.makeDir(full);
    return status ? status : Status::Error(folder + ": " + status.message, status.code);
  }
  return Status::Ok();
}

}  // namespace

std::vector<BackupOnHand> listBackups(const std::string& backup_dir, const std::string& vendor) {
  std::vector<BackupOnHand> found;
  for (const backup::ArchiveOnDisk& archive : backup::archivesOf(backup_dir, vendor)) {
    BackupOnHand b;
    b.path = archive.path;
    b.made = archive.made;
    b.archive_bytes = archive.bytes;
    Status status;
    std::unique_ptr<platform::File> file = openArchive(b.path, &status);
    if (file) status = backup::readManifest(std::move(file), &b.manifest);
    b.readable = static_cast<bool>(status);
    if (!b.readable) b.problem = status.message;
    found.push_back(std::move(b));
  }
  return found;
}

Status restoreBackup(storage::DataDirectory& dir, const std::string& path,
                     const RestoreProgress& progress) {
  // The check, before anything changes.
  Status status;
  backup::Manifest manifest;
  std::unique_ptr<platform::File> file = openArchive(path, &status);
  if (file) status = backup::readBackup(std::move(file), &manifest, nullptr);
  if (!status) return status;
  // Sales files and orders open for entry on another terminal are not replaced under it.
  std::vector<std::string> sets;
  for (const backup::ManifestEntry& entry : manifest.files) {
    const std::string set = common::claimNameOfFile(entry.name);
    if (!set.empty() && std::find(sets.begin(), sets.end(), set) == sets.end()) sets.push_back(set);
  }
  const std::unique_ptr<storage::FileSetClaim> claim =
      common::claimForReplacing(dir, sets, "restore", &status);
  if (!claim) return status;
  if (status = makeHistoryFolder(dir, manifest); !status) return status;
  // The restore: one unit of work.
  if (status = dir.begin(); !status) return status;
  DirectorySink sink(dir, progress);
  file = openArchive(path, &status);
  if (file) status = backup::readBackup(std::move(file), &manifest, &sink);
  if (!status) {
    dir.rollback();
    return status;
  }
  if (status = dir.commit(); !status) return status;
  // The store names and the company information, each replaced whole.
  for (const auto& [outside, contents] : sink.held()) {
    if (status = platform::writeFileAtomic(outside, contents); !status) {
      return Status::Error(outside + ": " + status.message, status.code);
    }
  }
  return Status::Ok();
}

}  // namespace loaddisk
