/*
 * Lays out a new installation on disk: its folders, settings files and item master, with plain or
 * demo contents. createInstallation runs the steps in order and returns at the first failure,
 * leaving in place what earlier steps made. It does not look for an earlier installation itself;
 * existingInstallationFile answers that for a caller who asks first. The helpers put the path in
 * front of an error's message, so a failure names the file or folder it concerns.
 */
#include "tools/setup/installation.h"

#include <filesystem>
#include <memory>
#include <vector>

#include "common/company_file.h"
#include "common/history_file.h"
#include "common/item_master.h"
#include "common/store_titles.h"
#include "storage/transaction.h"
#include "toolkit/text_values.h"
#include "tools/setup/demo_data.h"
#include "tools/setup/installation_files.h"

namespace setup {

namespace {

using common::kStoreTitlesName;
constexpr const char* kCompanyName = common::company::kCompanyFileName;
constexpr const char* kBookendName = common::kBookendFileName;
constexpr char kReportsName[] = "reports";
constexpr const char* kHistoryName = common::kHistoryDirName;

platform::Status failedOn(const std::string& path, const platform::Status& status) {
  return platform::Status::Error(path + ": " + status.message, status.code);
}

platform::Status makeDir(const std::string& path) {
  platform::Status status = platform::fileSystem().makeDir(path);
  return status ? status : failedOn(path, status);
}

// Makes `path` and any of its parent folders that are missing, as mkdir -p does.
platform::Status makeDirWithParents(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // Ends the recursion: for /srv/a/b with only /srv present, the calls go up to /srv, then /srv/a
  // and /srv/a/b are made on the way back.
  if (platform::fileSystem().exists(path)) return platform::Status::Ok();
  const size_t slash = path.rfind('/');
  // A bare relative name has no parent to make, and a slash at position 0 means the parent is the
  // root.
  if (slash != std::string::npos && slash > 0) {
    platform::Status status = makeDirWithParents(path.substr(0, slash));
    if (!status) return status;
  }
  return makeDir(path);
}

platform::Status writeFile(const std::string& path, const std::string& contents) {
  platform::Status status = platform::writeFileAtomic(path, contents);
  return status ? status : failedOn(path, status);
}

common::StoreTitles plainStoreTitles() {
  common::StoreTitles titles = common::emptyStoreTitles();
  for (int store = 1; store <= common::kStoreCount; ++store) {
    common::setStoreTitle(&titles, store, "Store " + std::to_string(store));
  }
  return titles;
}

// The item master, empty or with the demo items, as one unit of work of the vendor directory.
platform::Status createItemMaster(const std::string& vendor_dir, bool demo) {
  platform::Status status;
  std::unique_ptr<storage::DataDirectory> dir = storage::DataDirectory::open(vendor_dir, &status);
  if (!dir) return failedOn(vendor_dir, status);
  if (!(status = dir->begin())) return failedOn(vendor_dir, status);
  std::unique_ptr<common::ItemMaster> master = common::ItemMaster::create(*dir, &status);
  // A failed create gives no master and skips the loop; its error, like one from add, is handled
  // by the status test below.
  if (master && demo) {
    for (const common::ItemRecord& item : demoItems()) {
      uint32_t n = 0;
      if (!(status = master->add(item, &n))) break;
    }
  }
  // The master was created on *dir, so it is let go before the unit of work ends, by rollback or
  // commit.
  master.reset();
  if (!status) {
    dir->rollback();
    return failedOn(vendor_dir + "/" + common::kItemDataName, status);
  }
  status = dir->commit();
  return status ? status : failedOn(vendor_dir + "/" + common::kItemDataName, status);
}

}  // namespace

// Works on the text alone, so the directory need not exist and symbolic links are not followed.
// From /home/x, "../shop/" becomes /home/shop, and an empty dir gives the current directory.
std::string absoluteDir(const std::string& dir) {
  std::filesystem::path path(dir);
  if (path.is_relative()) path = std::filesystem::path(platform::currentDir()) / path;
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Returns the first name found, relative to dir, or an empty string when there is none. The
// history folder needs no entry because it lies inside the vendor directory. Anything new that
// createInstallation puts directly in dir belongs in this list too.
std::string existingInstallationFile(const std::string& dir) {
  std::vector<std::string> names = {kIniName,     kVendorName,  kStoreTitlesName,
                                    kCompanyName, kBookendName, kReportsName};
  for (const InstallationFile& file : installationFiles()) names.push_back(file.name);
  platform::FileSystem& fs = platform::fileSystem();
  for (const std::string& name : names) {
    if (fs.exists(platform::resolveExisting(dir + "/" + name))) return name;
  }
  return {};
}

platform::Status createInstallation(const std::string& dir, bool demo) {
  platform::Status status;
  if (!(status = makeDirWithParents(dir))) return status;
  const std::string vendor_dir = dir + "/" + kVendorName;
  if (!(status = makeDir(dir + "/" + kReportsName))) return status;
  if (!(status = makeDir(vendor_dir))) return status;
  // Needs the vendor directory made just before, as makeDir, unlike makeDirWithParents, is not
  // asked for parents.
  if (!(status = makeDir(vendor_dir + "/" + kHistoryName))) return status;

  const std::string titles_path = dir + "/" + kStoreTitlesName;
  status = common::writeStoreTitles(titles_path, demo ? demoStoreTitles() : plainStoreTitles());
  if (!status) return failedOn(titles_path, status);
  const common::company::CompanyValues company =
      common::company::defaultValues(toolkit::today().year);
  if (!(status =
            writeFile(dir + "/" + kCompanyName, common::company::formatCompanyFile(company)))) {
    return status;
  }
  for (const InstallationFile& file : installationFiles()) {
    // The size is passed explicitly, so zero bytes in the contents do not cut the file short.
    const std::string contents(reinterpret_cast<const char*>(file.bytes), file.size);
    if (!(status = writeFile(dir + "/" + file.name, contents))) return status;
  }
  if (!(status = writeFile(dir + "/" + kBookendName, ""))) return status;
  if (!(status = createItemMaster(vendor_dir, demo))) return status;
  // Written last, so this call creates the ini file only once every other step has succeeded. dir
  // is passed on as received; nothing here makes it absolute.
  return writeFile(dir + "/" + kIniName, common::formatInstallationFile(dir));
}

}  // namespace setup
