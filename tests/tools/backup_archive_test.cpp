// The back-up archive's own rules: manifest text, member names, archive names; and a back-up that
// fails part way (a write or a sync of the archive) leaves no archive behind.
#include "common/backup_archive.h"

#include <gtest/gtest.h>

#include "tests/support/faulty_file_system.h"
#include "tests/support/harness.h"
#include "tools/savedisk/back_up.h"

namespace {

namespace backup = common::backup;

// Sixty-four lowercase hex digits, the length of a SHA-256 digest written in hex, so the parser
// takes it for a sum without a file having to be hashed.
const std::string kSum(64, 'a');

// The second entry has size 0 and lies in the history folder, so an empty file and a name with a
// folder both go through formatting and parsing.
backup::Manifest sampleManifest() {
  backup::Manifest m;
  m.vendor = "INVNTORY";
  m.made = {2026, 12, 20, 8, 30, 5};
  m.files = {{"datafile.dat", 238, kSum}, {"history/hist#1.dat", 0, std::string(64, '0')}};
  return m;
}

TEST(BackupManifest, ReadsBackWhatItWrites) {
  const backup::Manifest m = sampleManifest();
  const std::string text = backup::formatManifest(m);
  // The text is compared whole, not only parsed back: a change made to formatManifest and
  // parseManifest together would still agree with itself, but it shows here.
  EXPECT_EQ(text, "corvasel back-up 1\nvendor INVNTORY\nmade 2026-12-20 08:30:05\nfiles 2\n" +
                      kSum + " 238 datafile.dat\n" + std::string(64, '0') +
                      " 0 history/hist#1.dat\n");
  const platform::Result<backup::Manifest> parsed = backup::parseManifest(text);
  ASSERT_TRUE(parsed) << parsed.status().message;
  const backup::Manifest& back = *parsed;
  EXPECT_EQ(back.vendor, "INVNTORY");
  EXPECT_EQ(backup::timeText(back.made), "2026-12-20 08:30:05");
  EXPECT_EQ(back.files, m.files);
}

TEST(BackupManifest, RefusesWhatItDidNotWrite) {
  // Sound up to the line with the number of files, so a case built on it can be refused only for
  // what follows. The case with month 13 writes out its own head because the fault lies there.
  const std::string head = "corvasel back-up 1\nvendor V\nmade 2026-12-20 08:30:05\n";
  const struct {
    std::string text;
    std::string problem;
  } cases[] = {
      {"some other file\n", "it is not a back-up of this system"},
      {head + "files 1\n", "its list of files is damaged"},  // one file promised, none listed
      {head + "files 1\n" + kSum + " 12 datafile.dat", "its list of files is cut short"},
      {head + "files 1\n" + std::string(64, 'G') + " 12 a.dat\n", "its list of files is damaged"},
      {head + "files 1\n" + kSum + " 1x a.dat\n", "its list of files is damaged"},
      {head + "files 1\n" + kSum + " 12 ../x\n",
       "it names a file outside the vendor directory: ../x"},
      {head + "files 2\n" + kSum + " 1 a.dat\n" + kSum + " 1 A.DAT\n", "it lists A.DAT twice"},
      {"corvasel back-up 1\nvendor V\nmade 2026-13-20 08:30:05\nfiles 0\n",
       "its list of files is damaged"},
  };
  for (const auto& c : cases) {
    const platform::Result<backup::Manifest> parsed = backup::parseManifest(c.text);
    EXPECT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.status().message, c.problem) << c.text;
  }
}

TEST(BackupNames, OnlyFilesOfTheVendorDirectoryAndItsHistory) {
  const struct {
    const char* name;
    bool safe;
  } cases[] = {
      {"datafile.dat", true},
      {"p12#3.ndx", true},
      {"history/hist#1.dat", true},
      {"HISTORY/HIST#1.STX", true},
      {"CORVASEL.GPH", true},
      {"../x", false},
      {"/etc/x", false},
      {"history/../x", false},
      {"other/x.dat", false},
      {"history/a/b.dat", false},
      {"history/", false},
      {"", false},
      {".", false},
      {"..", false},
      {"a\\b.dat", false},
      {"a\nb.dat", false},
      {"corvasel.manifest", false},
      {"CORVASEL.JNL", false},
      {"corvasel.lck", false},
      // The installation's own files, in their folder, and nothing else of the installation.
      {"installation/titles.nfo", true},
      {"installation/company.nfo", true},
      {"installation/CORVASEL.INI", false},
      {"installation/../x", false},
      {"INSTALLATION/titles.nfo", false},
      {"installation/", false},
  };
  // These names are relative to the vendor directory, whose parent is the installation:
  // "installation/titles.nfo" goes to "../titles.nfo". A name outside that folder gives the empty
  // string, as the check after the loop shows.
  for (const char* name : {"titles.nfo", "company.nfo"}) {
    EXPECT_EQ(backup::installationFilePath(std::string("installation/") + name),
              std::string("../") + name);
  }
  EXPECT_EQ(backup::installationFilePath("history/titles.nfo"), "");
  for (const auto& c : cases) EXPECT_EQ(backup::safeMemberName(c.name), c.safe) << c.name;
}

TEST(BackupNames, ArchiveNamesCarryVendorAndTime) {
  const platform::DateTime when{2026, 1, 2, 3, 4, 5};
  const std::string name = backup::archiveName("INVNTORY", when);
  EXPECT_EQ(name, "INVNTORY-20260102-030405.tar.gz");
  platform::DateTime back;
  // The vendor is given in small letters while the name has capitals: the comparison does not look
  // at case. The refusals below cover another vendor, a temporary file's ending and a letter among
  // the digits of the date.
  ASSERT_TRUE(backup::parseArchiveName(name, "invntory", &back));
  EXPECT_EQ(backup::timeText(back), "2026-01-02 03:04:05");
  EXPECT_FALSE(backup::parseArchiveName(name, "STORE2", &back));
  EXPECT_FALSE(backup::parseArchiveName("INVNTORY-20260102-030405.tar.gz.part", "INVNTORY", &back));
  EXPECT_FALSE(backup::parseArchiveName("INVNTORY-2026010x-030405.tar.gz", "INVNTORY", &back));
  EXPECT_EQ(backup::groupedNumber(22800010), "22,800,010");
  EXPECT_EQ(backup::groupedNumber(999), "999");
}

// A back-up whose archive cannot be written or synced leaves neither an archive nor its
// temporary file.
TEST(BackupFailure, AFailedWriteOrSyncLeavesNoArchive) {
  corvasel_test::TempDir temp;
  const std::string vendor = temp / "INVNTORY";
  ASSERT_TRUE(platform::fileSystem().makeDir(vendor));
  // Bytes that do not compress, so the archive takes several writes.
  std::string bytes(300000, '\0');
  uint32_t seed = 1;
  // A linear congruential generator; unsigned arithmetic wraps by definition, and the top byte is
  // taken because the low bits of such a generator repeat soon. The fixed seed gives the same
  // bytes in every run.
  for (char& c : bytes) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 24);
  corvasel_test::writeFile(vendor + "/datafile.dat", bytes);
  // The working directory belongs to the whole process, so it is remembered here and put back at
  // the end for the tests that follow.
  const std::string home = platform::currentDir();
  ASSERT_TRUE(platform::changeDir(vendor));
  const std::string backups = temp / "backups";
  // Round 0 fails the first write, round 1 the third, when part of the archive is already out, and
  // round 2 lets the writes pass and fails the syncs.
  for (int fault = 0; fault < 3; ++fault) {
    platform::Status status;
    // Opened before the faulty file system is put in place, so that a fault can strike only the
    // back-up itself and not the opening of the directory.
    auto dir = storage::DataDirectory::open(vendor, &status);
    ASSERT_TRUE(dir) << status.message;
    corvasel_test::FaultyFileSystem faulty(platform::realFileSystem());
    if (fault == 0) faulty.failWriteNumber(1);
    if (fault == 1) faulty.failWriteNumber(3);
    if (fault == 2) faulty.failSyncs(true);
    platform::setFileSystem(&faulty);
    savedisk::Result result;
    status = savedisk::backUp(*dir, "INVNTORY", backups, {"*.dat"}, {}, &result);
    // Taken out before the checks: the listing below should not meet the faults, and the object
    // lives only until the end of this round.
    platform::setFileSystem(nullptr);
    EXPECT_FALSE(status) << fault;
    // The pattern "*" also finds a temporary file with the ending .part, not just a finished
    // archive.
    EXPECT_TRUE(platform::fileSystem().list(backups, "*").empty()) << fault;
  }
  ASSERT_TRUE(platform::changeDir(home));
}

}  // namespace
