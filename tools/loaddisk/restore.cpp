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
  explicit DirectorySink(storage::DataDirectory& dir) : dir_(dir) {}

  Status beginFile(const backup::ManifestEntry& entry) override {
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
  std::unique_ptr<platform::File> file_;
  uint64_t offset_ = 0;
  std::string outside_;  // path of the installation file being read, when it is one
  std::vector<std::pair<std::string, std::string>> held_;
};

// The history folder, when the back-up holds files of it and the directory has none yet (the
// unit of work creates files, not folders); *made tells whether it was made here.
Status makeHistoryFolder(storage::DataDirectory& dir, const backup::Manifest& manifest,
                         std::string* made) {
  for (const backup::ManifestEntry& entry : manifest.files) {
    const size_t slash = entry.name.find('/');
    if (slash == std::string::npos || !backup::installationFilePath(entry.name).empty()) continue;
    const std::string folder = entry.name.substr(0, slash);
    const std::string full = dir.path() + "/" + folder;
    auto& fs = platform::fileSystem();
    if (fs.exists(platform::resolveExisting(full))) return Status::Ok();
    Status status = fs.makeDir(full);
    if (!status) return Status::Error(folder + ": " + status.message, status.code);
    *made = full;
    return status;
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

namespace {

// The whole check of the back-up, changing nothing: what a restore that cannot go ahead says
// first when the back-up is also not sound.
Status checkBackup(const std::string& path) {
  Status status;
  backup::Manifest manifest;
  std::unique_ptr<platform::File> file = openArchive(path, &status);
  if (file) status = backup::readBackup(std::move(file), &manifest, nullptr);
  return status;
}

}  // namespace

Status restoreBackup(storage::DataDirectory& dir, const std::string& path,
                     const RestoreProgress& progress) {
  // The manifest names the files, and so the file sets the restore replaces.
  Status status;
  backup::Manifest manifest;
  std::unique_ptr<platform::File> file = openArchive(path, &status);
  if (file) status = backup::readManifest(std::move(file), &manifest);
  if (!status) return status;
  // Sales files and orders open for entry on another terminal are not replaced under it.
  std::vector<std::string> sets;
  for (const backup::ManifestEntry& entry : manifest.files) {
    const std::string set = common::claimNameOfFile(entry.name);
    if (!set.empty() && std::find(sets.begin(), sets.end(), set) == sets.end()) sets.push_back(set);
  }
  // A back-up that is not sound is told before the directory being in use.
  const std::unique_ptr<storage::FileSetClaim> claim =
      common::claimForReplacing(dir, sets, "restore", &status);
  if (!claim) {
    const Status check = checkBackup(path);
    return check ? status : check;
  }
  if (status = dir.begin(); !status) {
    const Status check = checkBackup(path);
    return check ? status : check;
  }
  std::string made_folder;
  if (status = makeHistoryFolder(dir, manifest, &made_folder); !status) {
    dir.rollback();
    return status;
  }
  // The restore: the archive read once, every file written as it comes, inside one unit of work;
  // the sums are checked as the files go by, and a back-up found not sound on the way leaves
  // nothing of it behind.
  DirectorySink sink(dir);
  file = openArchive(path, &status);
  if (file) status = backup::readBackup(std::move(file), &manifest, &sink);
  if (!status) {
    dir.rollback();
    if (!made_folder.empty()) {
      platform::ignoreStatus(platform::fileSystem().removeDir(made_folder),
                             "a folder that something else put files in stays");
    }
    return status;
  }
  if (progress) {
    for (const backup::ManifestEntry& entry : manifest.files) progress(entry);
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
