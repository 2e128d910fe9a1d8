// savedisk and loaddisk end to end: what a back-up holds, a back-up - change - restore round trip
// byte for byte, the newest-first list, the back-up folder setting, and the archives loaddisk
// refuses (nothing changes then).
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "common/backup_archive.h"
#include "platform/file_lock.h"
#include "storage/directory_lock.h"
#include "storage/transaction.h"
#include "tests/support/kill_safety.h"
#include "tests/support/shop.h"
#include "tools/savedisk/back_up.h"

namespace {

namespace backup = common::backup;
using corvasel_test::Outcome;
using corvasel_test::readFile;
using corvasel_test::writeFile;

// The heading loaddisk puts above the reason when it turns an archive down; the tests look for the
// heading and the reason separately.
constexpr char kRefused[] = "This back-up cannot be restored:";

// Every file below `dir` (relative name -> contents).
std::map<std::string, std::string> filesBelow(const std::string& dir) {
  // Whole contents are kept, so comparing two of these maps compares two directories byte for
  // byte, including files added or missing. Directories have no entry of their own, so an empty
  // one does not show.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    // The lock file of the vendor directory is the transaction layer's, not data.
    if (entry.is_regular_file() && !corvasel_test::isStorageFile(entry.path())) {
      files[std::filesystem::relative(entry.path(), dir).string()] = readFile(entry.path());
    }
  }
  return files;
}

// The archives in a folder.
std::vector<std::string> archivesIn(const std::string& dir) {
  std::vector<std::string> names;
  // A folder that was never made counts as empty; directory_iterator would throw on it.
  if (!std::filesystem::exists(dir)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // The order of a directory listing is not defined. The time in an archive name runs from year to
  // second in fixed width, so for one vendor the sorted order is oldest first, and the tests count
  // on made[0] being the oldest.
  std::sort(names.begin(), names.end());
  return names;
}

// One member of a hand-made archive.
struct Member {
  // What data means depends on the kind: the contents of a file, the target of a symbolic or hard
  // link, and nothing for a directory.
  std::string name;
  std::string data;
  enum Kind { kFile, kSymlink, kHardlink, kDirectory } kind = kFile;
};

// Returns nothing because ASSERT_EQ needs a void function. A failed assertion leaves only this
// helper; the calling test goes on.
void writeTarGz(const std::string& path, const std::vector<Member>& members) {
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
  for (const Member& m : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.name.c_str());
    archive_entry_set_perm(e, 0644);
    switch (m.kind) {
      case Member::kFile:
        archive_entry_set_filetype(e, AE_IFREG);
        // The size must be known before the header is written, since a tar header carries it ahead
        // of the contents.
        archive_entry_set_size(e, static_cast<la_int64_t>(m.data.size()));
        break;
      case Member::kSymlink:
        archive_entry_set_filetype(e, AE_IFLNK);
        archive_entry_set_symlink(e, m.data.c_str());
        break;
      case Member::kHardlink:
        // A hard link has no file type of its own: it is an entry with a link target set, so a
        // reader must look at the target and not at the type alone.
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_hardlink(e, m.data.c_str());
        break;
      case Member::kDirectory:
        // The tar writer of libarchive adds a slash to the name of a directory, which is why the
        // refusal expected for the member "history" reads "history/".
        archive_entry_set_filetype(e, AE_IFDIR);
        break;
    }
    archive_write_header(a, e);
    if (m.kind == Member::kFile) archive_write_data(a, m.data.data(), m.data.size());
    archive_entry_free(e);
  }
  // Closing writes the end of the archive and flushes the gzip stream; until then the file on disk
  // is not complete.
  archive_write_close(a);
  archive_write_free(a);
}

// Uses the program's own Sha256, so these sums agree with those of the restore by construction.
// The tests built on it show that sums are compared, not that the algorithm is right.
std::string sumOf(const std::string& data) {
  backup::Sha256 sum;
  sum.update(data.data(), data.size());
  return sum.hexDigest();
}

// The manifest member for files of these names and contents.
Member manifestFor(const std::vector<std::pair<std::string, std::string>>& files) {
  // Sizes and sums come from the contents passed in here, not from the members put in the archive.
  // Passing other contents than the member has is how the tests make an archive whose sum is
  // wrong.
  backup::Manifest m;
  m.vendor = "INVNTORY";
  // The same time as in the name INVNTORY-20261220-090000.tar.gz, under which most of the
  // hand-made archives are written.
  m.made = {2026, 12, 20, 9, 0, 0};
  for (const auto& [name, data] : files) m.files.push_back({name, data.size(), sumOf(data)});
  return {backup::kManifestName, backup::formatManifest(m)};
}

// GoogleTest builds a new fixture for each test, so every test starts from an installation of its
// own and no archive or changed file carries over from another.
class BackupTest : public ::testing::Test {
 protected:
  BackupTest() : shop_(true) {}

  std::string backups() const { return shop_.path("backups"); }

  Outcome run(const std::string& program, const std::vector<std::string>& args,
              const std::string& keys, std::map<std::string, std::string> env = {}) {
    // The vendor directory is the working directory, so the programs' default folder "../backups"
    // is the one backups() names.
    return corvasel_test::runProgram({.program = program,
                                      .args = args,
                                      .keys = keys,
                                      .cwd = shop_.vendor(),
                                      .env = std::move(env)});
  }
  Outcome saveDisk(std::map<std::string, std::string> env = {}) {
    // These patterns name neither the history folder nor the graph settings nor the installation's
    // files; savedisk adds those by itself.
    return run("savedisk", {"*.dat", "*.ndx", "*.stx"}, "", std::move(env));
  }
  Outcome loadDisk(const std::string& keys, std::map<std::string, std::string> env = {}) {
    return run("loaddisk", {}, keys, std::move(env));
  }
  void addItems(const std::string& csv) {
    writeFile(shop_.path("more.csv"), csv);
    // The items go in through itemedit and not by writing bytes, so that the data file and its
    // index change together. The path starts with ".." because the list lies one level above the
    // vendor directory.
    Outcome o = shop_.run("itemedit", {"--import", "../more.csv"});
    ASSERT_EQ(o.status, 0) << o.out;
  }

  corvasel_test::Installation shop_;
};

TEST_F(BackupTest, TheArchiveHoldsTheMatchingFilesTheHistoryAndTheGraphSettings) {
  // Four files that differ in why they are held: P7#2.DAT matches "*.dat" only if case is ignored,
  // the history file and CORVASEL.GPH are held without a pattern of their own, and notes.txt must
  // stay out.
  writeFile(shop_.vendor() + "/P7#2.DAT", "order");
  writeFile(shop_.vendor() + "/history/hist#1.dat", "history");
  writeFile(shop_.vendor() + "/CORVASEL.GPH", "2024");
  writeFile(shop_.vendor() + "/notes.txt", "not backed up");
  Outcome o = saveDisk();
  ASSERT_EQ(o.status, 0) << o.screen << o.err;
  EXPECT_TRUE(o.shows("Back-up complete.")) << o.screen;
  const std::vector<std::string> made = archivesIn(backups());
  ASSERT_EQ(made.size(), 1u);
  platform::DateTime when;
  EXPECT_TRUE(backup::parseArchiveName(made[0], "INVNTORY", &when)) << made[0];
  EXPECT_TRUE(archivesIn(backups()).size() == 1) << "no temporary file is left";

  // Read back with the restore's own check, which also compares every sum.
  struct Collect : backup::BackupSink {
    std::map<std::string, std::string> files;
    // Points at a value inside the map. That stays valid while other files are added, since
    // std::map does not move its elements.
    std::string* current = nullptr;
    platform::Status beginFile(const backup::ManifestEntry& e) override {
      // Indexing makes the entry at once, so a file of no bytes, for which data may never be
      // called, is still recorded.
      current = &files[e.name];
      return {};
    }
    platform::Status data(const void* bytes, size_t n) override {
      // Appends, because the contents of one file may come in several pieces.
      current->append(static_cast<const char*>(bytes), n);
      return {};
    }
    platform::Status endFile(const backup::ManifestEntry&) override { return {}; }
  } collect;
  platform::Status status;
  auto file =
      platform::fileSystem().open(backups() + "/" + made[0], platform::OpenMode::kRead, &status);
  ASSERT_TRUE(file);
  backup::Manifest manifest;
  status = backup::readBackup(std::move(file), &manifest, &collect);
  ASSERT_TRUE(status) << status.message;
  // Expected is what lies in the directory now, less the one file that must not be held. A file
  // left out of the back-up, or one too many in it, makes the maps differ.
  std::map<std::string, std::string> expected = filesBelow(shop_.vendor());
  expected.erase("notes.txt");
  // The store names and the company information of the installation, in a folder of their own.
  expected["installation/titles.nfo"] = readFile(shop_.path("titles.nfo"));
  expected["installation/company.nfo"] = readFile(shop_.path("company.nfo"));
  EXPECT_EQ(collect.files, expected);
  EXPECT_EQ(manifest.vendor, "INVNTORY");
}

TEST_F(BackupTest, BackUpChangeRestoreGivesEveryFileBackByteForByte) {
  writeFile(shop_.vendor() + "/history/hist#1.dat", "history before");
  ASSERT_EQ(saveDisk().status, 0);
  const std::map<std::string, std::string> saved = filesBelow(shop_.vendor());

  // The changes cover what a restore can meet: a file with other contents, a folder gone, a file
  // gone, and a file the back-up knows nothing of.
  addItems("control_number,description,stock_number\r\n901,Added later,Z-901\r\n");
  std::filesystem::remove_all(shop_.vendor() + "/history");  // the restore makes it again
  std::filesystem::remove(shop_.vendor() + "/datafile.stx");
  writeFile(shop_.vendor() + "/P1#1.DAT", "an order made after the back-up");
  // Makes sure there is something to undo; otherwise a restore that did nothing would pass the
  // comparison below.
  ASSERT_NE(filesBelow(shop_.vendor()), saved);

  // Enter takes the first entry of the list, the newest back-up, and Y confirms.
  Outcome o = loadDisk("<Enter>Y");
  ASSERT_EQ(o.status, 0) << o.screen << o.err;
  EXPECT_TRUE(o.shows("files restored from INVNTORY-")) << o.screen;
  std::map<std::string, std::string> now = filesBelow(shop_.vendor());
  // A file the back-up does not hold is left alone.
  EXPECT_EQ(now["P1#1.DAT"], "an order made after the back-up");
  now.erase("P1#1.DAT");
  EXPECT_EQ(now, saved);
  EXPECT_EQ(corvasel_test::indexDisagreement(shop_.vendor()), "");
}

// The store names and the company information come back with a restore; a back-up made before
// they were held restores the vendor directory and leaves them as they are.
TEST_F(BackupTest, TheStoreNamesAndTheCompanyInformationAreRestoredToo) {
  const std::string titles = readFile(shop_.path("titles.nfo"));
  const std::string company = readFile(shop_.path("company.nfo"));
  ASSERT_EQ(saveDisk().status, 0);
  // One of the two files is overwritten and the other removed, so the restore must both replace a
  // file and make one anew.
  writeFile(shop_.path("titles.nfo"), std::string(80, 'x'));
  std::filesystem::remove(shop_.path("company.nfo"));
  Outcome o = loadDisk("<Enter>Y<Enter>");
  ASSERT_EQ(o.status, 0) << o.screen << o.err;
  EXPECT_EQ(readFile(shop_.path("titles.nfo")), titles);
  EXPECT_EQ(readFile(shop_.path("company.nfo")), company);

  // An older back-up: the vendor directory's files alone.
  for (const std::string& name : archivesIn(backups()))
    std::filesystem::remove(backups() + "/" + name);
  const std::string data = readFile(shop_.vendor() + "/datafile.dat");
  writeTarGz(backups() + "/INVNTORY-20261220-090000.tar.gz",
             {manifestFor({{"datafile.dat", data}}), {"datafile.dat", data}});
  writeFile(shop_.path("titles.nfo"), std::string(80, 'y'));
  writeFile(shop_.vendor() + "/datafile.dat", "changed");
  Outcome old = loadDisk("<Enter>Y<Enter>");
  ASSERT_EQ(old.status, 0) << old.screen << old.err;
  EXPECT_TRUE(old.shows("1 file restored from INVNTORY-20261220-090000.tar.gz")) << old.screen;
  EXPECT_EQ(readFile(shop_.vendor() + "/datafile.dat"), data);
  // Still the text written just before the restore: an archive without the store names must not
  // empty or remove the file.
  EXPECT_EQ(readFile(shop_.path("titles.nfo")), std::string(80, 'y'));
}

TEST_F(BackupTest, TheListShowsTheNewestFirstAndRestoresTheOneChosen) {
  ASSERT_EQ(saveDisk().status, 0);
  // The data file as the first back-up holds it. Two imports follow, so at the restore there are
  // three different states, and only the older archive gives this one back.
  const std::string first = readFile(shop_.vendor() + "/datafile.dat");
  addItems("control_number,description,stock_number\r\n902,Second,Z-902\r\n");
  ASSERT_EQ(saveDisk().status, 0);  // a second later at the latest: its own name
  addItems("control_number,description,stock_number\r\n903,Third,Z-903\r\n");
  const std::vector<std::string> made = archivesIn(backups());
  ASSERT_EQ(made.size(), 2u);

  // N leaves the files alone and shows the list again; Down then takes the older back-up.
  Outcome o = loadDisk("<Enter>N<Down><Enter>Y");
  ASSERT_EQ(o.status, 0) << o.screen;
  const std::vector<corvasel_test::Snapshot> shots = corvasel_test::snapshots(o.screenlog);
  ASSERT_GE(shots.size(), 1u);
  // "INVNTORY-20261220-083141.tar.gz" is listed as "2026-12-20 08:31:41".
  auto shownTime = [](const std::string& name) {
    platform::DateTime when;
    EXPECT_TRUE(backup::parseArchiveName(name, "INVNTORY", &when)) << name;
    return backup::timeText(when);
  };
  // Row 4 is the first line of the list and row 5 the second. archivesIn sorts oldest first, the
  // list newest first, so made[1] is looked for above made[0].
  EXPECT_NE(shots[0].rows[4].find(shownTime(made[1])), std::string::npos) << shots[0].rows[4];
  EXPECT_NE(shots[0].rows[5].find(shownTime(made[0])), std::string::npos) << shots[0].rows[5];
  // Five: datafile.dat, datafile.ndx and datafile.stx of the vendor directory, with titles.nfo and
  // company.nfo of the installation.
  EXPECT_NE(shots[0].rows[4].find("5 files"), std::string::npos) << shots[0].rows[4];
  EXPECT_EQ(readFile(shop_.vendor() + "/datafile.dat"), first);
  EXPECT_TRUE(o.shows("restored from " + made[0])) << o.screen;
}

TEST_F(BackupTest, TheBackUpFolderCanBeSetForARemovableDisk) {
  corvasel_test::TempDir disk;
  // Both programs must be given the same setting: savedisk to write there, loaddisk to look there.
  const std::map<std::string, std::string> env = {{backup::kBackupDirSetting, disk.path()}};
  ASSERT_EQ(saveDisk(env).status, 0);
  EXPECT_EQ(archivesIn(disk.path()).size(), 1u);
  EXPECT_TRUE(archivesIn(backups()).empty());
  Outcome listed = loadDisk("<Esc>", env);
  EXPECT_TRUE(corvasel_test::snapshots(listed.screenlog).at(0).rows[4].find("5 files") !=
              std::string::npos)
      << listed.screenlog;
  // What a killed back-up leaves behind is not taken for a back-up.
  std::filesystem::create_directories(backups());
  writeFile(backups() + "/INVNTORY-20261220-090000.tar.gz.part", "half an archive");
  // Run without the setting, so it looks in the default folder, where the .part file is all there
  // is. No keys are sent, as there is no list to choose from.
  Outcome none = loadDisk("");
  EXPECT_TRUE(none.shows("No back-ups of INVNTORY in ../backups")) << none.screen;
}

TEST_F(BackupTest, WhatAKilledBackUpLeftGoesWithTheNextButOneBeingWrittenStays) {
  std::filesystem::create_directories(backups());
  // Only this one may go: it belongs to the vendor and nobody holds it. The second is kept because
  // of its lock, the third because it is another shop's.
  const std::string stale = "INVNTORY-20261220-090000.tar.gz.part";
  const std::string writing = "INVNTORY-20261220-090500.tar.gz.part";
  const std::string other_shop = "STORE2-20261220-090000.tar.gz.part";
  for (const std::string& part : {stale, writing, other_shop}) {
    writeFile(backups() + "/" + part, "half an archive");
  }
  platform::Status status;
  // The lock is what tells a back-up at work from one that was killed, since a killed program's
  // locks go with it. The variable must live until savedisk has run, or the file would look stale.
  auto held = platform::lockFile(backups() + "/" + writing, &status);  // a back-up at work
  ASSERT_TRUE(held) << status.message;
  Outcome o = saveDisk();
  ASSERT_EQ(o.status, 0) << o.screen << o.err;
  // The new archive, the one being written and the other shop's: the stale one is gone.
  std::vector<std::string> left = archivesIn(backups());
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(std::count(left.begin(), left.end(), writing), 1);
  EXPECT_EQ(std::count(left.begin(), left.end(), other_shop), 1);
  EXPECT_EQ(std::count(left.begin(), left.end(), stale), 0);
}

TEST_F(BackupTest, BackUpAndRestoreFromTheMenu) {
  // Maint, BACK-UP, the key savedisk waits for; RESTORE, the newest back-up, Y, the key loaddisk
  // waits for; Esc.
  Outcome o = corvasel_test::runProgram({.program = "frontdsk",
                                         .args = {"INVNTORY", "R"},
                                         .keys = "<Left><Enter>x<Down><Enter><Enter>Yx<Esc>",
                                         .cwd = shop_.dir()});
  ASSERT_EQ(o.status, 0) << o.err;
  // The run is checked in the log of screens, because by the end the menu has covered what
  // savedisk and loaddisk showed.
  EXPECT_NE(o.screenlog.find("@@ savedisk"), std::string::npos);
  EXPECT_NE(o.screenlog.find(" Back-up complete."), std::string::npos) << o.screenlog;
  EXPECT_NE(o.screenlog.find(" 5 files restored from INVNTORY-"), std::string::npos) << o.screenlog;
  EXPECT_EQ(archivesIn(backups()).size(), 1u);
}

TEST_F(BackupTest, ADirectoryAnotherProgramHoldsIsToldAndNothingChanges) {
  ASSERT_EQ(saveDisk().status, 0);
  addItems("control_number,description,stock_number\r\n904,Later,Z-904\r\n");
  const std::map<std::string, std::string> before = filesBelow(shop_.vendor());
  platform::Status status;
  auto other = storage::DataDirectory::open(shop_.vendor(), &status);
  ASSERT_TRUE(other) << status.message;
  ASSERT_TRUE(other->begin());  // holds the directory's lock until the end of the test
  // A short wait, so that the programs give up on the held lock soon instead of keeping the test
  // waiting.
  const std::map<std::string, std::string> wait = {{"CORVASEL_LOCK_WAIT_MS", "200"}};
  Outcome save = saveDisk(wait);
  EXPECT_EQ(save.status, 1);
  EXPECT_TRUE(save.shows("No back-up was made.")) << save.screen;
  // Still the one archive made at the start of the test.
  EXPECT_EQ(archivesIn(backups()).size(), 1u);
  // After Y comes the busy message; x is the key it waits for, and Esc then leaves the program.
  Outcome load = loadDisk("<Enter>Yx<Esc>", wait);
  EXPECT_NE(load.screenlog.find(storage::kDirectoryBusyMessage), std::string::npos)
      << load.screenlog;
  EXPECT_EQ(filesBelow(shop_.vendor()), before);
  // A back-up that is not sound is told as such even while the directory is held: the check
  // comes first.
  const std::string data = readFile(shop_.vendor() + "/datafile.dat");
  // The year 2099 makes this archive the newest, so it heads the list and Enter takes it. Only the
  // last byte of the data differs from what the manifest was made for: the size agrees, and the
  // sum alone can tell.
  writeTarGz(backups() + "/INVNTORY-20991231-235959.tar.gz",
             {manifestFor({{"datafile.dat", data}}),
              {"datafile.dat", data.substr(0, data.size() - 1) + "!"}});
  Outcome damaged = loadDisk("<Enter>Yx<Esc>", wait);
  EXPECT_NE(damaged.screenlog.find(kRefused), std::string::npos) << damaged.screenlog;
  EXPECT_NE(damaged.screenlog.find("datafile.dat does not match its sum"), std::string::npos)
      << damaged.screenlog;
  EXPECT_EQ(damaged.screenlog.find(storage::kDirectoryBusyMessage), std::string::npos)
      << damaged.screenlog;
  EXPECT_EQ(filesBelow(shop_.vendor()), before);
  other->rollback();
}

// A restore killed at any instant leaves the vendor directory as before it or as after it, once
// the next program has opened it: the large files it replaces whole (staged beside them and
// renamed into place after the commit point) as much as the small ones it rewrites in place, and
// no staged file is left behind.
TEST_F(BackupTest, AKilledRestoreLeavesEveryFileAsBeforeOrAsAfter) {
  // The seed is passed by value and starts afresh in each call, so the same size and seed give the
  // same bytes, and different seeds make files that differ.
  auto bytes = [](size_t n, uint32_t seed) {
    std::string b(n, '\0');
    for (char& c : b) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 24);
    return b;
  };
  const std::string vendor = shop_.vendor();
  writeFile(vendor + "/history/hist#1.dat", bytes(3 << 20, 1));
  writeFile(vendor + "/P7#2.DAT", bytes((1 << 20) + 777, 2));
  ASSERT_EQ(saveDisk().status, 0);
  const std::map<std::string, std::string> saved = filesBelow(vendor);
  // What the restore replaces: the large files changed, the item master's index too.
  const std::map<std::string, std::string> changed = {
      {"history/hist#1.dat", bytes((2 << 20) + 5, 3)},
      {"P7#2.DAT", bytes(1 << 20, 4)},
      {"datafile.ndx", saved.at("datafile.ndx").substr(0, 4096)}};
  corvasel_test::KillSafety k;
  k.vendor = vendor;
  // Writing these three files is enough to return to the state before a restore, even after one
  // that finished, since the other files are the same in the back-up.
  k.reset = [&] {
    for (const auto& [name, contents] : changed) writeFile(vendor + "/" + name, contents);
  };
  k.run = [&](int kill_ms) {
    return corvasel_test::runProgram({.program = "loaddisk",
                                      .keys = "<Enter>Y",
                                      .cwd = vendor,
                                      .kill_after_milliseconds = kill_ms});
  };
  k.files = [&] { return filesBelow(vendor); };
  k.kills = 10;
  const corvasel_test::KillSafetyResult r = corvasel_test::checkKillSafety(k);
  EXPECT_EQ(r.after, saved);
  // If before and after were equal, a kill at any moment would seem harmless and the test would
  // prove nothing.
  EXPECT_NE(r.before, saved);
}

// Archives that loaddisk refuses; the files stay as they were.
TEST_F(BackupTest, DamagedOrForeignArchivesAreRefusedAndNothingChanges) {
  const std::string data = readFile(shop_.vendor() + "/datafile.dat");
  const std::string ndx = readFile(shop_.vendor() + "/datafile.ndx");
  // One byte other and the length the same, so that a comparison of sizes cannot find the
  // difference.
  const std::string changed = data.substr(0, data.size() - 1) + "!";
  ASSERT_EQ(saveDisk().status, 0);
  // A real archive is made only to be cut short later. Its bytes stay in memory and the file goes,
  // which leaves the archive under test as the only one in the list.
  const std::string sound = backups() + "/" + archivesIn(backups()).at(0);
  const std::string sound_bytes = readFile(sound);
  std::filesystem::remove(sound);

  struct Case {
    const char* label;
    std::vector<Member> members;  // empty: the sound archive cut short
    const char* reason;
    bool listed_readable;  // the list can read its manifest: Y is asked first
  };
  const std::vector<Case> cases = {
      {"cut short", {}, "the archive is damaged or cut short", false},
      {"wrong sum",
       {manifestFor({{"datafile.dat", data}}), {"datafile.dat", changed}},
       "datafile.dat does not match its sum",
       true},
      {"parent folder",
       {manifestFor({{"datafile.dat", data}}), {"../x", "outside"}},
       "it holds a file outside the vendor directory: ../x",
       true},
      {"absolute path",
       {manifestFor({{"datafile.dat", data}}), {"/etc/x", "outside"}},
       "it holds a file outside the vendor directory: /etc/x",
       true},
      {"listed outside",
       {manifestFor({{"../x", "outside"}}), {"../x", "outside"}},
       "it names a file outside the vendor directory: ../x",
       false},
      {"symbolic link",
       {manifestFor({{"datafile.dat", data}}), {"datafile.dat", "/etc/passwd", Member::kSymlink}},
       "it holds a link: datafile.dat",
       true},
      {"hard link",
       {manifestFor({{"datafile.dat", data}}), {"datafile.dat", "../x", Member::kHardlink}},
       "it holds a link: datafile.dat",
       true},
      {"directory",
       {manifestFor({{"datafile.dat", data}}), {"history", "", Member::kDirectory}},
       "it holds something else than a file: history/",
       true},
      {"foreign archive", {{"datafile.dat", changed}}, "it is not a back-up of this system", false},
      {"store names of a wrong sum",
       {manifestFor({{"datafile.dat", data}, {"installation/titles.nfo", "Mains"}}),
        {"datafile.dat", data},
        {"installation/titles.nfo", "Other"}},
       "installation/titles.nfo does not match its sum",
       true},
      {"another installation file",
       {manifestFor({{"installation/CORVASEL.INI", "/"}}), {"installation/CORVASEL.INI", "/"}},
       "it names a file outside the vendor directory: installation/CORVASEL.INI",
       false},
      {"a file missing",
       {manifestFor({{"datafile.dat", changed}, {"datafile.ndx", ndx}}), {"datafile.dat", changed}},
       "it is cut short: datafile.ndx is missing",
       true},
  };
  const std::string archive = backups() + "/INVNTORY-20261220-090000.tar.gz";
  for (const Case& c : cases) {
    if (c.members.empty()) {
      // Half of the compressed bytes: the gzip stream ends in the middle.
      writeFile(archive, sound_bytes.substr(0, sound_bytes.size() / 2));
    } else {
      writeTarGz(archive, c.members);
    }
    // Taken from the whole installation, not just the vendor directory, so a file written one
    // level up is noticed. The archive is already in place and therefore in both maps.
    const std::map<std::string, std::string> before = filesBelow(shop_.dir());
    // When the manifest can be read, Y must be answered before the archive is checked. When it
    // cannot, Enter brings the reason at once and there is no question. The last Enter passes the
    // message and Esc leaves the list.
    Outcome o = loadDisk(c.listed_readable ? "<Enter>Y<Enter><Esc>" : "<Enter><Enter><Esc>");
    EXPECT_EQ(o.status, 0) << c.label << o.screen << o.err;
    EXPECT_NE(o.screenlog.find(kRefused), std::string::npos) << c.label;
    EXPECT_NE(o.screenlog.find(" " + std::string(c.reason) + " "), std::string::npos)
        << c.label << "\n"
        << o.screenlog;
    EXPECT_EQ(filesBelow(shop_.dir()), before) << c.label;
    // The place "../x" leads to when followed from the vendor directory.
    EXPECT_FALSE(std::filesystem::exists(shop_.path("x"))) << c.label;
  }
}

// The unattended back-up: three nightly runs keeping two leave the two newest archives, each
// told on the standard output as it is made, listed by loaddisk --list, and each restorable to
// the files as they were when it was made.
TEST_F(BackupTest, BatchBackUpsKeepTheNewestAndEachRestores) {
  std::vector<std::string> made;                        // archive names, oldest first
  std::vector<std::map<std::string, std::string>> was;  // the files at each back-up
  std::string files;                                    // "5 files", as the last run told
  for (int night = 1; night <= 3; ++night) {
    SCOPED_TRACE("night " + std::to_string(night));
    // Control numbers 911, 912 and 913: each night adds an item, so no two back-ups hold the same
    // files and a restore of the wrong one shows.
    addItems("control_number,description,stock_number\r\n" + std::to_string(910 + night) +
             ",Night " + std::to_string(night) + ",N-" + std::to_string(night) + "\r\n");
    was.push_back(filesBelow(shop_.vendor()));
    Outcome o = shop_.run("savedisk", {"--batch", "--keep", "2"});
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    const std::string prefix = "savedisk: ../backups/";
    ASSERT_EQ(o.out.rfind(prefix, 0), 0u) << o.out;
    // Cuts the name out of a line such as "savedisk: ../backups/NAME: 5 files, N bytes, verified".
    // The prefix is 21 characters long, so the name starts at 21 and runs to the next colon, which
    // an archive name does not contain.
    made.push_back(o.out.substr(prefix.size(), o.out.find(':', prefix.size()) - prefix.size()));
    // Skips the colon and the space after the name; the number of files then runs up to the comma.
    const size_t files_at = o.out.find(": ", prefix.size()) + 2;
    files = o.out.substr(files_at, o.out.find(',', files_at) - files_at);
    EXPECT_TRUE(files.ends_with(" files")) << o.out;
    EXPECT_NE(o.out.find(" bytes, verified\n"), std::string::npos) << o.out;
    // With two to keep, the first and second nights have nothing to remove. The third makes one
    // too many, and the oldest goes.
    if (night < 3) {
      EXPECT_EQ(o.out.find("removed"), std::string::npos) << o.out;
    } else {
      EXPECT_NE(o.out.find("\nsavedisk: removed the older back-up ../backups/" + made[0] + "\n"),
                std::string::npos)
          << o.out;
    }
    EXPECT_EQ(o.err, "");
  }
  EXPECT_NE(made[0], made[1]);
  EXPECT_NE(made[1], made[2]);
  EXPECT_EQ(archivesIn(backups()), (std::vector<std::string>{made[1], made[2]}));

  Outcome listed = shop_.run("loaddisk", {"--list"});
  ASSERT_EQ(listed.status, 0) << listed.out;
  auto entry = [&](const std::string& name) {
    platform::DateTime when;
    EXPECT_TRUE(backup::parseArchiveName(name, "INVNTORY", &when));
    char size[32];
    // The size is set to the right in 15 places: "22,800,010" has 10 characters and gets five
    // spaces before it. Even the largest 64-bit size takes 26 characters with its commas, so 32
    // are enough.
    std::snprintf(
        size, sizeof size, "%15s",
        backup::groupedNumber(std::filesystem::file_size(backups() + "/" + name)).c_str());
    return name + "  " + backup::timeText(when) + "  " + size + " bytes  " + files + "\n";
  };
  EXPECT_EQ(listed.out, "Back-ups of INVNTORY in ../backups:\n" + entry(made[2]) + entry(made[1]));

  // The older of the two (second in the list), then the newest.
  ASSERT_EQ(loadDisk("<Down><Enter>Y").status, 0);
  EXPECT_EQ(filesBelow(shop_.vendor()), was[1]);
  // Restored on top of the older state, which shows that each archive is complete by itself and
  // does not build on the one before.
  ASSERT_EQ(loadDisk("<Enter>Y").status, 0);
  EXPECT_EQ(filesBelow(shop_.vendor()), was[2]);
}

TEST_F(BackupTest, AFailedBatchBackUpRemovesNothingAndWrongArgumentsAreRefused) {
  ASSERT_EQ(shop_.run("savedisk", {"--batch"}).status, 0);
  const std::vector<std::string> before = archivesIn(backups());
  ASSERT_EQ(before.size(), 1u);
  // A plain file where the folder should be, so the back-up cannot make or use its folder.
  writeFile(shop_.path("not-a-folder"), "");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string told;  // on the standard error
    std::map<std::string, std::string> env = {};
  };
  const Case cases[] = {
      {"a back-up folder that is a file",
       {"--batch", "--keep", "1"},
       "no back-up was made",
       {{backup::kBackupDirSetting, shop_.path("not-a-folder")}}},
      {"keep none", {"--batch", "--keep", "0"}, "Usage: savedisk"},
      {"keep a word", {"--batch", "--keep", "all"}, "Usage: savedisk"},
      {"keep without a number", {"--batch", "--keep"}, "Usage: savedisk"},
      {"keep after the patterns", {"--batch", "*.dat", "--keep", "1"}, "Usage: savedisk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Run directly because a case may need an environment of its own. No keys are supplied, as in
    // an unattended run.
    Outcome o = corvasel_test::runProgram({.program = "savedisk",
                                           .args = c.args,
                                           .use_keys = false,
                                           .cwd = shop_.vendor(),
                                           .env = c.env});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(c.told), std::string::npos) << o.err;
    // Results go to the standard output and failures to the standard error, so a script reading
    // the output finds nothing after a failed run.
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(archivesIn(backups()), before);
  }
}

// Which archives --keep removes: only this vendor's, never the one just made, the newest kept
// by the time in their names.
TEST(KeepNewest, RemovesOnlyTheOlderArchivesOfTheVendor) {
  corvasel_test::TempDir dir;
  const std::vector<std::string> names = {
      "INVNTORY-20261218-230000.tar.gz", "INVNTORY-20261219-230000.tar.gz",
      "INVNTORY-20261220-230000.tar.gz", "INVNTORY-20261220-230000.tar.gz.part",
      "SHOP2-20261201-230000.tar.gz",    "INVNTORY-notes.txt",
      "INVNTORY-20270101-000000.tar.gz"};  // a clock once set wrong
  struct Case {
    size_t keep;
    std::string made;
    // In the order keepNewest must report them, newest first; the comparison below includes the
    // order.
    std::vector<std::string> removed;
  };
  // Four names count as archives of the vendor. The one just made always has a place: with keep 1
  // it takes the only one, and even the 2027 archive goes. With keep 2 the 2027 archive gets the
  // second place and the 19th and 18th go. With keep 4 there is room for all.
  const Case cases[] = {
      {1,
       "INVNTORY-20261220-230000.tar.gz",
       {"INVNTORY-20270101-000000.tar.gz", "INVNTORY-20261219-230000.tar.gz",
        "INVNTORY-20261218-230000.tar.gz"}},
      {2,
       "INVNTORY-20261220-230000.tar.gz",
       {"INVNTORY-20261219-230000.tar.gz", "INVNTORY-20261218-230000.tar.gz"}},
      {4, "INVNTORY-20261220-230000.tar.gz", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep);
    // Written anew for each case, because the case before may have removed some.
    for (const std::string& name : names) writeFile(dir / name, name);
    std::vector<std::string> removed;
    platform::Status status =
        savedisk::keepNewest(dir.path(), "INVNTORY", c.keep, dir / c.made, &removed);
    ASSERT_TRUE(status) << status.message;
    std::vector<std::string> expected;
    for (const std::string& name : c.removed) expected.push_back(dir / name);
    EXPECT_EQ(removed, expected);
    // What must remain is worked out from the full list, so the .part file, the other shop's
    // archive and the notes have to survive every case.
    std::vector<std::string> left = names;
    std::erase_if(left, [&](const std::string& n) {
      return std::find(c.removed.begin(), c.removed.end(), n) != c.removed.end();
    });
    std::sort(left.begin(), left.end());
    EXPECT_EQ(archivesIn(dir.path()), left);
  }
}

}  // namespace
