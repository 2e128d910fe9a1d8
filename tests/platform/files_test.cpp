// The real file system: DOS-style wildcards and names, listings, whole-file helpers.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>

#include "platform/memory_file_system.h"
#include "tests/platform/services_fixture.h"
#include "tests/support/harness.h"

namespace {

using corvasel_test::TempDir;
using platform::fileSystem;
using platform::OpenMode;
using platform::Status;

// Checks the real file system under DOS naming: names are found in any case, and what is on disk
// keeps its spelling. wildcardMatch() is tried alone against a table of patterns. The other tests
// use the FilesTest fixture, which makes files in a temporary directory, reaches them through
// another spelling and then looks for the exact name on disk. That last look is what shows whether
// a second file in another case has appeared.
TEST(WildcardMatch, FollowsDosRules) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // A pattern has to cover the whole name, so "*.dat" refuses "datafile.dat.bak". In "p*#*.dat"
  // against "pA100#2.dat" the first star takes "A100" and the second "2". A closing ".*" may match
  // nothing at all, dot included, which is how "datafile.*" finds "DATAFILE".
  const Case cases[] = {
      {"*.*", "datafile.dat", true},
      {"*.*", "README", true},  // "*.*" finds names without an extension too
      {"*.*", ".hidden", true},
      {"*.dat", "DATAFILE.DAT", true},  // case-insensitive both ways
      {"*.DAT", "datafile.dat", true},
      {"*.dat", "datafile.ndx", false},
      {"*.dat", "datafile.dat.bak", false},
      {"SLTRX#*.dat", "sltrx#3.dat", true},
      {"SLTRX#*.dat", "sltrx#.dat", true},  // "*" may match nothing
      {"SLTRX#*.dat", "sltrx3.dat", false},
      {"p*#*.dat", "pA100#2.dat", true},
      {"p*#*.dat", "p#.dat", true},
      {"p*#*.dat", "pA100.dat", false},
      {"hist#?.dat", "HIST#1.DAT", true},
      {"hist#?.dat", "hist#.dat", false},  // "?" is exactly one character
      {"hist#?.dat", "hist#12.dat", false},
      {"datafile.*", "DATAFILE", true},
      {"datafile.*", "datafile.stx", true},
      {"datafile", "datafile.dat", false},
      {"*", "anything.at.all", true},
      {"a*b*c", "aXXbYYbZZc", true},  // backtracking over several stars
      {"a*b*c", "aXXbYYbZZ", false},
      {"", "", true},
      {"", "x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::wildcardMatch(c.pattern, c.name), c.matches)
        << "pattern " << c.pattern << " name " << c.name;
  }
}

TEST(WildcardMatch, LongNamesStayFast) {
  // A pathological pattern must not take exponential time.
  const std::string name(5000, 'a');
  // The name has no 'b', so the match must fail. A matcher that retried every star on failure
  // would try the ways of sharing 5000 letters among nine stars. No time is measured here: a slow
  // matcher shows as a test that does not end.
  EXPECT_FALSE(platform::wildcardMatch("*a*a*a*a*a*a*a*a*b", name));
}

class FilesTest : public ::testing::Test {
 protected:
  std::string path(const std::string& relative) const { return dir_ / relative; }
  std::string contents(const std::string& relative) const {
    return corvasel_test::readFile(path(relative));
  }
  // GoogleTest builds a new fixture object for each test, so no test sees the files of another.
  TempDir dir_;
};

TEST_F(FilesTest, ExistingFileOpensInAnyCaseInEveryMode) {
  const OpenMode modes[] = {OpenMode::kRead, OpenMode::kReadWrite, OpenMode::kCreate,
                            OpenMode::kTruncate};
  for (OpenMode mode : modes) {
    // Written anew in each round, because the writing modes change the contents.
    svc_test::makeFile(path("DATAFILE.DAT"), "abc");
    Status status;
    auto file = fileSystem().open(path("datafile.dat"), mode, &status);
    ASSERT_TRUE(file) << status.message;
    if (mode != OpenMode::kRead) {
      ASSERT_TRUE(file->writeAt(0, "Z", 1).ok);
    }
    // Closes the file before its contents are looked at.
    file.reset();
    EXPECT_FALSE(corvasel_test::fileExists(path("datafile.dat")))
        << "a second file in another spelling appeared";
    // kTruncate empties the file first, so "Z" stands alone; kReadWrite and kCreate keep the old
    // bytes, and "Z" replaces just the 'a'.
    EXPECT_EQ(contents("DATAFILE.DAT"), mode == OpenMode::kRead       ? "abc"
                                        : mode == OpenMode::kTruncate ? "Z"
                                                                      : "Zbc");
  }
}

TEST_F(FilesTest, CreateNewRefusesAFileThatExistsInAnotherSpelling) {
  svc_test::makeFile(path("SLTRX#1.DAT"), "keep");
  Status status;
  EXPECT_FALSE(fileSystem().open(path("sltrx#1.dat"), OpenMode::kCreateNew, &status));
  EXPECT_EQ(status.code, EEXIST);
  EXPECT_EQ(contents("SLTRX#1.DAT"), "keep");
}

TEST_F(FilesTest, NewFilesKeepTheGivenSpellingInsideAnExistingDirectory) {
  ASSERT_EQ(::mkdir(path("HISTORY").c_str(), 0777), 0);
  Status status;
  // The directory is found as HISTORY, while the file name matches nothing there and is taken as
  // given.
  auto file = fileSystem().open(path("history/hist#1.dat"), OpenMode::kCreateNew, &status);
  ASSERT_TRUE(file) << status.message;
  EXPECT_TRUE(corvasel_test::fileExists(path("HISTORY/hist#1.dat")));
  EXPECT_EQ(platform::resolveExisting(path("history/HIST#1.DAT")), path("HISTORY/hist#1.dat"));
}

TEST_F(FilesTest, MissingFileFailsWithTheSystemsText) {
  Status status;
  EXPECT_FALSE(fileSystem().open(path("missing.dat"), OpenMode::kRead, &status));
  EXPECT_EQ(status.code, ENOENT);
  EXPECT_EQ(status.message, "No such file or directory");
  // kReadWrite does not create a missing file, as the next check confirms.
  EXPECT_FALSE(fileSystem().open(path("missing.dat"), OpenMode::kReadWrite, &status));
  EXPECT_FALSE(corvasel_test::fileExists(path("missing.dat")));
}

TEST_F(FilesTest, DirectoryDoesNotOpenAsAFile) {
  ASSERT_TRUE(fileSystem().makeDir(path("history")).ok);
  Status status;
  // On POSIX a read-only open() of a directory succeeds, so EISDIR has to come from a check of its
  // own.
  EXPECT_FALSE(fileSystem().open(path("history"), OpenMode::kRead, &status));
  EXPECT_EQ(status.code, EISDIR);
}

TEST_F(FilesTest, ExistsRemoveAndRenameFindOtherSpellings) {
  svc_test::makeFile(path("PAB12#1.DAT"), "order");
  EXPECT_TRUE(fileSystem().exists(path("pab12#1.dat")));
  EXPECT_FALSE(fileSystem().exists(path("pab12#2.dat")));

  // Renaming onto an existing file replaces it under its own spelling.
  svc_test::makeFile(path("new.tmp"), "replacement");
  // Both names are looked up without regard to case. A plain rename() on a case-sensitive disk
  // would not find NEW.TMP, and with the right source name would leave a second file beside
  // PAB12#1.DAT.
  ASSERT_TRUE(fileSystem().rename(path("NEW.TMP"), path("pab12#1.dat")).ok);
  EXPECT_EQ(contents("PAB12#1.DAT"), "replacement");
  EXPECT_FALSE(corvasel_test::fileExists(path("pab12#1.dat")));

  ASSERT_TRUE(fileSystem().remove(path("pab12#1.dat")).ok);
  EXPECT_FALSE(corvasel_test::fileExists(path("PAB12#1.DAT")));
  EXPECT_EQ(fileSystem().remove(path("pab12#1.dat")).code, ENOENT);
}

TEST_F(FilesTest, MakeAndRemoveDirectories) {
  ASSERT_TRUE(fileSystem().makeDir(path("history")).ok);
  // A plain mkdir() on a case-sensitive disk would make a second directory here.
  EXPECT_EQ(fileSystem().makeDir(path("HISTORY")).code, EEXIST);
  svc_test::makeFile(path("history/x"), "");
  EXPECT_FALSE(fileSystem().removeDir(path("history")).ok);  // not empty
  ASSERT_TRUE(fileSystem().remove(path("history/x")).ok);
  ASSERT_TRUE(fileSystem().removeDir(path("HISTORY")).ok);
  EXPECT_FALSE(fileSystem().exists(path("history")));
}

TEST_F(FilesTest, ReadWriteSizeTruncateSync) {
  Status status;
  auto file = fileSystem().open(path("f.dat"), OpenMode::kCreate, &status);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->writeAt(10, "xyz", 3).ok);  // extends with zero bytes
  uint64_t size = 0;
  ASSERT_TRUE(file->size(&size).ok);
  EXPECT_EQ(size, 13u);
  char buffer[20];
  size_t got = 0;
  ASSERT_TRUE(file->readAt(8, buffer, sizeof buffer, &got).ok);
  // Offset 8 leaves 5 of the 13 bytes, and reading fewer than asked is no error. The explicit
  // length keeps the two leading zero bytes, at which a plain C string would end.
  EXPECT_EQ(std::string(buffer, got), std::string("\0\0xyz", 5));  // short read at the end
  // Cuts off "yz" and leaves the 'x' at offset 10 as the last byte.
  ASSERT_TRUE(file->truncate(11).ok);
  ASSERT_TRUE(file->sync().ok);
  ASSERT_TRUE(file->size(&size).ok);
  EXPECT_EQ(size, 11u);
}

// A range copied inside the system (file to file) and by reads and writes (from a file of
// another kind: the memory file system's), each to the same place, over what is there; a source
// that ends early is an error; the access rights of one file given to another.
TEST_F(FilesTest, CopyARangeFromAnotherFileAndTakeItsRights) {
  std::string source(3 << 20, '\0');
  // The letters repeat every 26 bytes, so a copy displaced by 4096 bytes, not a multiple of 26,
  // would show.
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>('a' + i % 26);
  corvasel_test::writeFile(path("from.dat"), source);
  ::chmod(path("from.dat").c_str(), 0640);
  Status status;
  auto from = fileSystem().open(path("from.dat"), OpenMode::kRead, &status);
  auto to = fileSystem().open(path("to.dat"), OpenMode::kCreate, &status);
  ASSERT_TRUE(from && to);
  // The copy below starts at 4000, so it replaces the last 1000 dashes and then extends the file
  // to 2101159 bytes.
  ASSERT_TRUE(to->writeAt(0, std::string(5000, '-').data(), 5000).ok);
  // One offset serves both files. The odd 7 bytes keep the length from being a whole number of
  // blocks.
  ASSERT_TRUE(to->copyFrom(*from, 4000, (2 << 20) + 7).ok);
  std::string want = std::string(4000, '-') + source.substr(4000, (2 << 20) + 7);
  EXPECT_EQ(contents("to.dat"), want);

  platform::MemoryFileSystem memory;
  auto other = memory.open("/m.dat", OpenMode::kCreate, &status);
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->writeAt(0, "0123456789", 10).ok);
  // Takes "23456" from offset 2 of the memory file and puts it at offset 2 of the target.
  ASSERT_TRUE(to->copyFrom(*other, 2, 5).ok);
  want.replace(2, 5, "23456");
  EXPECT_EQ(contents("to.dat"), want);
  EXPECT_FALSE(to->copyFrom(*other, 8, 5).ok) << "the memory file holds only 10 bytes";
  EXPECT_FALSE(to->copyFrom(*from, source.size() - 10, 20).ok);

  ASSERT_TRUE(to->takeRightsOf(*from).ok);
  struct stat st;
  ASSERT_EQ(::stat(path("to.dat").c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(FilesTest, ListMatchesSortsAndGivesSizesAndLocalDates) {
  svc_test::makeFile(path("SLTRX#2.DAT"), std::string(300, 'x'));
  svc_test::makeFile(path("sltrx#1.dat"), "12345");
  svc_test::makeFile(path("sltrx#1.ndx"), "");
  ASSERT_EQ(::mkdir(path("SLTRX#9.DAT").c_str(), 0777), 0);

  struct tm when = {};
  // struct tm counts years from 1900 and months from 0, so 11 is December; the listing gives the
  // plain 2026 and 12.
  when.tm_year = 2026 - 1900;
  when.tm_mon = 11;
  when.tm_mday = 19;
  when.tm_hour = 17;
  when.tm_min = 45;
  when.tm_sec = 30;
  // Lets mktime() find out whether summer time applies; a wrong fixed value could shift the hour.
  when.tm_isdst = -1;
  const struct utimbuf times = {::mktime(&when), ::mktime(&when)};
  ASSERT_EQ(::utime(path("SLTRX#2.DAT").c_str(), &times), 0);

  // The pattern leaves out the .ndx file but not the directory. The order ignores case: by byte
  // values "SLTRX#2.DAT" would come before "sltrx#1.dat", since capitals have lower codes.
  const auto entries = fileSystem().list(dir_.path(), "sltrx#*.DAT");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "sltrx#1.dat");
  EXPECT_EQ(entries[0].size, 5u);
  EXPECT_FALSE(entries[0].is_dir);
  EXPECT_TRUE(entries[0].is_file);
  EXPECT_EQ(entries[1].name, "SLTRX#2.DAT");
  EXPECT_EQ(entries[1].size, 300u);
  EXPECT_EQ(entries[1].year, 2026);
  EXPECT_EQ(entries[1].month, 12);
  EXPECT_EQ(entries[1].day, 19);
  EXPECT_EQ(entries[1].hour, 17);
  EXPECT_EQ(entries[1].minute, 45);
  EXPECT_EQ(entries[1].second, 30);
  EXPECT_EQ(entries[2].name, "SLTRX#9.DAT");
  EXPECT_TRUE(entries[2].is_dir);
  EXPECT_FALSE(entries[2].is_file);

  const auto all = fileSystem().list(dir_.path(), "*.*");
  EXPECT_EQ(all.size(), 4u);  // no "." or ".."
  // A directory that does not exist gives an empty list.
  EXPECT_TRUE(fileSystem().list(path("nowhere"), "*.*").empty());
}

TEST_F(FilesTest, CurrentDirectoryChangesWithDosSpelling) {
  ASSERT_EQ(::mkdir(path("INVNTORY").c_str(), 0777), 0);
  const std::string before = platform::currentDir();
  {
    // The change lasts to the end of the block, after which the former directory must be current
    // again.
    svc_test::ScopedDir in_vendor(path("invntory"));
    EXPECT_EQ(platform::currentDir(), path("INVNTORY"));
    svc_test::makeFile("datafile.dat", "here");
  }
  EXPECT_EQ(platform::currentDir(), before);
  EXPECT_EQ(contents("INVNTORY/datafile.dat"), "here");
  EXPECT_EQ(platform::changeDir(path("missing")).code, ENOENT);
}

TEST_F(FilesTest, WholeFileHelpers) {
  std::string read;
  EXPECT_EQ(platform::readFile(path("CORVASEL.INI"), &read).code, ENOENT);

  // The length is given because the text holds a zero byte. The CR LF pair and 0xFF would show up
  // any text conversion on the way.
  const std::string binary("a\0b\r\n\xff", 6);
  ASSERT_TRUE(platform::writeFileAtomic(path("CORVASEL.INI"), binary).ok);
  ASSERT_TRUE(platform::readFile(path("corvasel.ini"), &read).ok);
  EXPECT_EQ(read, binary);

  // Replacing keeps the spelling on disk and leaves no temporary file behind.
  ASSERT_TRUE(platform::writeFileAtomic(path("corvasel.ini"), "new").ok);
  EXPECT_EQ(contents("CORVASEL.INI"), "new");
  EXPECT_EQ(fileSystem().list(dir_.path(), "*.*").size(), 1u);
}

}  // namespace
