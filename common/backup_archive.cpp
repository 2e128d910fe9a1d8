/*
 * Names, lists, writes and checks the compressed archives that hold a vendor directory's files. On
 * the writing side, libarchive's output runs through a sink into a file, member by member. On the
 * reading side, the manifest is parsed first, then a second thread inflates the remaining members
 * and passes them in pieces to the calling thread, which sums them and feeds the caller's sink.
 * The manifest drives the whole check: members must follow its order, names, sizes and sums. A
 * file's own error takes precedence over the message libarchive gives for it.
 */
#include "common/backup_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <nettle/sha2.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <tuple>

#include "common/history_file.h"
#include "platform/environment.h"
#include "storage/directory_lock.h"
#include "storage/transaction.h"
#include "toolkit/hand_over.h"

namespace common::backup {

namespace {

using platform::Status;

// parseManifest compares the first line with this text exactly, so changing it makes archives
// written before the change unreadable.
constexpr char kManifestTitle[] = "corvasel back-up 1";
// Bytes read from the archive file at a time, and taken from libarchive at a time.
constexpr size_t kChunk = 1 << 20;
// A manifest longer than this is not one of ours (a line is about 90 bytes).
constexpr int64_t kMaxManifestBytes = 8 << 20;
constexpr int kShaHexDigits = 64;
constexpr int kWriteBlock = 64 << 10;

// Tests ASCII only, so the result does not depend on the locale, and a negative char is simply no
// digit.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerCase(c);
  return out;
}

// Reads exactly `count` digits at text[*pos] as a number.
bool readDigits(std::string_view text, size_t* pos, size_t count, int* value) {
  // The length is checked before any character is read. On failure *pos stays where it was, but
  // *value may hold part of a number.
  if (*pos + count > text.size()) return false;
  *value = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = text[*pos + i];
    if (!isDigit(c)) return false;
    *value = *value * 10 + (c - '0');
  }
  *pos += count;
  return true;
}

bool expect(std::string_view text, size_t* pos, char c) {
  if (*pos >= text.size() || text[*pos] != c) return false;
  ++*pos;
  return true;
}

// "YYYY-MM-DD HH:MM:SS" (with `date_mark` and `middle` as the separators in the date and between
// date and time, `time_mark` in the time; '\0' for none).
bool parseTime(std::string_view text, char date_mark, char middle, char time_mark,
               platform::DateTime* when) {
  // The fields are read into a local, so *when changes only if the whole text is good.
  size_t pos = 0;
  platform::DateTime t;
  auto separator = [&](char mark) { return mark == '\0' || expect(text, &pos, mark); };
  // The && chain runs left to right and each step moves pos on, so the order of the terms is the
  // format. The last test refuses text left over after the seconds.
  const bool ok = readDigits(text, &pos, 4, &t.year) && separator(date_mark) &&
                  readDigits(text, &pos, 2, &t.month) && separator(date_mark) &&
                  readDigits(text, &pos, 2, &t.day) && separator(middle) &&
                  readDigits(text, &pos, 2, &t.hour) && separator(time_mark) &&
                  readDigits(text, &pos, 2, &t.minute) && separator(time_mark) &&
                  readDigits(text, &pos, 2, &t.second) && pos == text.size();
  if (!ok || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 ||
      t.minute > 59 || t.second > 59) {
    return false;
  }
  *when = t;
  return true;
}

// The status for content that is wrong. A file that cannot be read keeps its own status instead,
// so the two can be told apart.
Status problem(const std::string& text) { return Status::Error(text, EINVAL); }

}  // namespace

std::string backupDir() {
  std::optional<std::string> setting = platform::getEnv(kBackupDirSetting);
  return setting && !setting->empty() ? *setting : kDefaultBackupDir;
}

std::string archiveName(const std::string& vendor, const platform::DateTime& when) {
  char stamp[32];
  // The zero padding gives the stamp a fixed width of 16 characters, "-20261220-083000", which
  // parseArchiveName counts on.
  std::snprintf(stamp, sizeof stamp, "-%04d%02d%02d-%02d%02d%02d", when.year, when.month, when.day,
                when.hour, when.minute, when.second);
  return vendor + stamp + kArchiveSuffix;
}

bool parseArchiveName(const std::string& name, const std::string& vendor,
                      platform::DateTime* when) {
  const std::string_view suffix = kArchiveSuffix;
  const size_t stamp_size = std::string_view("-YYYYMMDD-HHMMSS").size();
  // The exact length comes first, so that none of the substr calls below can start past the end.
  // For vendor "INVNTORY" it is 8 + 16 + 7 = 31, which also shuts out a name with ".part" after
  // it.
  if (name.size() != vendor.size() + stamp_size + suffix.size()) return false;
  if (lowerCase(name.substr(0, vendor.size())) != lowerCase(vendor)) return false;
  if (lowerCase(name.substr(name.size() - suffix.size())) != suffix) return false;
  const std::string_view stamp = std::string_view(name).substr(vendor.size(), stamp_size);
  return stamp[0] == '-' && parseTime(stamp.substr(1), '\0', '-', '\0', when);
}

std::string timeText(const platform::DateTime& when) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", when.year, when.month, when.day,
                when.hour, when.minute, when.second);
  return text;
}

std::vector<ArchiveOnDisk> archivesOf(const std::string& backup_dir, const std::string& vendor) {
  std::vector<ArchiveOnDisk> found;
  const std::string pattern = vendor + "-*" + kArchiveSuffix;
  // The pattern only narrows the list. For vendor "AB" it also fits "AB-C-20261220-083000.tar.gz",
  // which parseArchiveName then refuses by its length.
  for (const platform::DirEntry& entry : platform::fileSystem().list(backup_dir, pattern)) {
    ArchiveOnDisk a;
    if (entry.is_dir || !parseArchiveName(entry.name, vendor, &a.made)) continue;
    a.path = backup_dir + "/" + entry.name;
    a.bytes = entry.size;
    found.push_back(std::move(a));
  }
  // Compares field by field from the year down. The path comes last to give a fixed order to
  // archives of the same second, whose names can differ in the case of the vendor.
  auto when = [](const ArchiveOnDisk& a) {
    return std::tie(a.made.year, a.made.month, a.made.day, a.made.hour, a.made.minute,
                    a.made.second, a.path);
  };
  std::sort(found.begin(), found.end(),
            [&](const ArchiveOnDisk& a, const ArchiveOnDisk& b) { return when(a) > when(b); });
  return found;
}

std::string groupedNumber(uint64_t value) {
  std::string digits = std::to_string(value);
  // Works from the right, so an insertion leaves the positions still to come unchanged: "22800010"
  // becomes "22800,010" with at = 8, then "22,800,010" with at = 5, and stops at 2.
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string formatManifest(const Manifest& manifest) {
  std::string text = std::string(kManifestTitle) + "\n";
  text += "vendor " + manifest.vendor + "\n";
  text += "made " + timeText(manifest.made) + "\n";
  text += "files " + std::to_string(manifest.files.size()) + "\n";
  for (const ManifestEntry& entry : manifest.files) {
    // The name goes last because it may contain spaces; parseManifest takes everything after the
    // second space as the name.
    text += entry.sha256 + " " + std::to_string(entry.size) + " " + entry.name + "\n";
  }
  return text;
}

platform::Result<Manifest> parseManifest(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    // Each line must end in a newline, the last one too, so a text cut in mid-line is caught here.
    if (end == std::string_view::npos) {
      return problem("its list of files is cut short");
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // The text after `head` on line `n`, or nothing.
  auto field = [&lines](size_t n, std::string_view head) -> std::optional<std::string_view> {
    if (n >= lines.size() || lines[n].substr(0, head.size()) != head) return std::nullopt;
    return lines[n].substr(head.size());
  };
  std::string why = "it is not a back-up of this system";
  if (lines.empty() || lines[0] != kManifestTitle) return problem(why);
  why = "its list of files is damaged";
  Manifest m;
  const auto vendor = field(1, "vendor ");
  const auto made = field(2, "made ");
  const auto count = field(3, "files ");
  // At most 9 digits are let through, so the std::stoul below can neither throw nor overflow.
  if (!vendor || vendor->empty() || !made || !parseTime(*made, '-', ' ', ':', &m.made) || !count ||
      count->empty() || count->size() > 9 || !std::all_of(count->begin(), count->end(), isDigit)) {
    return problem(why);
  }
  m.vendor = std::string(*vendor);
  if (lines.size() - 4 != std::stoul(std::string(*count))) return problem(why);
  std::set<std::string> seen;
  for (size_t n = 4; n < lines.size(); ++n) {
    const std::string_view line = lines[n];
    ManifestEntry entry;
    // The search starts behind the 64 digits and their space. On a shorter line it finds nothing,
    // and the length test below comes before line[64] is touched.
    const size_t size_end = line.find(' ', kShaHexDigits + 1);
    if (line.size() < kShaHexDigits + 1 || line[kShaHexDigits] != ' ' ||
        size_end == std::string_view::npos) {
      return problem(why);
    }
    entry.sha256 = std::string(line.substr(0, kShaHexDigits));
    const std::string_view size = line.substr(kShaHexDigits + 1, size_end - kShaHexDigits - 1);
    entry.name = std::string(line.substr(size_end + 1));
    const bool hex = std::all_of(entry.sha256.begin(), entry.sha256.end(),
                                 [](char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); });
    // Up to 15 digits fit well within 64 bits, so std::stoull cannot throw, nor does the later
    // conversion to libarchive's signed size overflow.
    if (!hex || size.empty() || size.size() > 15 ||
        !std::all_of(size.begin(), size.end(), isDigit)) {
      return problem(why);
    }
    entry.size = std::stoull(std::string(size));
    if (!safeMemberName(entry.name)) {
      return problem("it names a file outside the vendor directory: " + entry.name);
    }
    // Names are compared in lower case, so "A.DAT" and "a.dat" count as the same file; on a file
    // system that ignores case, one would overwrite the other.
    if (!seen.insert(lowerCase(entry.name)).second) {
      return problem("it lists " + entry.name + " twice");
    }
    m.files.push_back(std::move(entry));
  }
  return m;
}

// The path is built from the matching entry of kInstallationFiles, not from the member's text. The
// comparison is exact, case included, so "installation/TITLES.NFO" gives an empty string.
std::string installationFilePath(std::string_view member) {
  const size_t slash = member.find('/');
  if (slash == std::string_view::npos || member.substr(0, slash) != kInstallationFolder) return {};
  const std::string_view file = member.substr(slash + 1);
  for (const char* known : kInstallationFiles) {
    if (file == known) return std::string("../") + known;
  }
  return {};
}

// At most one folder is accepted. An absolute name has an empty text before its first slash and
// matches neither folder; a second slash is refused when the rest is looked at. Both parseManifest
// and the check of each member use this, so one rule covers the list and the data.
bool safeMemberName(std::string_view name) {
  std::string_view file = name;
  const size_t slash = name.find('/');
  if (slash != std::string_view::npos) {
    if (name.substr(0, slash) == kInstallationFolder) return !installationFilePath(name).empty();
    if (lowerCase(name.substr(0, slash)) != kHistoryDirName) return false;
    file = name.substr(slash + 1);
  }
  if (file.empty() || file == "." || file == ".." || file.find('/') != std::string_view::npos) {
    return false;
  }
  for (char c : name) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as control characters. As it is, names with such bytes are allowed.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\') return false;
  }
  // The manifest, and the transaction layer's own files, which no back-up holds or restores.
  const std::string folded = lowerCase(name);
  return folded != kManifestName && folded != lowerCase(storage::kJournalName) &&
         folded != lowerCase(storage::kLockName);
}

// ---- Sha256 ----

struct Sha256::State {
  sha256_ctx context;
};

Sha256::Sha256() : state_(std::make_unique<State>()) { sha256_init(&state_->context); }

// Defined here because State is complete only in this file, and unique_ptr needs the complete type
// to delete it.
Sha256::~Sha256() = default;

void Sha256::update(const void* data, size_t n) {
  sha256_update(&state_->context, n, static_cast<const uint8_t*>(data));
}

std::string Sha256::hexDigest() {
  uint8_t digest[SHA256_DIGEST_SIZE];
  // Nettle starts the context afresh once it has written the digest, so a second call would give
  // the sum of no data.
  sha256_digest(&state_->context, sizeof digest, digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : digest) {
    // High half first, so the byte 0xA7 becomes "a7". The digits are lower case because
    // parseManifest accepts no others.
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0F];
  }
  return text;
}

// ---- ArchiveWriter ----

// libarchive's output goes to the file in order.
struct ArchiveWriter::Sink {
  std::unique_ptr<platform::File> file;
  uint64_t written = 0;
  // Keeps the file's own error, which failure() returns in place of libarchive's text.
  Status status;

  // Called by libarchive whenever it has compressed output. It may run during beginMember, write,
  // finish or the freeing of the handle, so a file error can show up in a later call than the one
  // whose data caused it.
  static la_ssize_t write(struct archive* a, void* self, const void* data, size_t n) {
    Sink& sink = *static_cast<Sink*>(self);
    sink.status = sink.file->writeAt(sink.written, data, n);
    if (!sink.status) {
      archive_set_error(a, sink.status.code ? sink.status.code : EIO, "%s",
                        sink.status.message.c_str());
      return -1;
    }
    sink.written += n;
    return static_cast<la_ssize_t>(n);
  }
};

std::unique_ptr<ArchiveWriter> ArchiveWriter::create(std::unique_ptr<platform::File> file,
                                                     Status* status) {
  // The constructor is private, which std::make_unique cannot reach. From here on the destructor
  // frees the handle on each early return.
  std::unique_ptr<ArchiveWriter> writer(new ArchiveWriter());
  writer->sink_ = std::make_unique<Sink>();
  writer->sink_->file = std::move(file);
  writer->archive_ = archive_write_new();
  if (writer->archive_ == nullptr) {
    *status = Status::Error("no memory for the archive", ENOMEM);
    return nullptr;
  }
  if (archive_write_add_filter_gzip(writer->archive_) != ARCHIVE_OK ||
      archive_write_set_format_pax_restricted(writer->archive_) != ARCHIVE_OK ||
      // Whole pieces to the file, and no padding after the compressed end.
      archive_write_set_bytes_per_block(writer->archive_, kWriteBlock) != ARCHIVE_OK ||
      archive_write_set_bytes_in_last_block(writer->archive_, 1) != ARCHIVE_OK ||
      archive_write_open(writer->archive_, writer->sink_.get(), nullptr, &Sink::write, nullptr) !=
          ARCHIVE_OK) {
    *status = writer->failure("cannot start the archive");
    return nullptr;
  }
  *status = Status::Ok();
  return writer;
}

ArchiveWriter::~ArchiveWriter() {
  // Freeing a handle that is still open can write its remaining output through the sink. That
  // works because sink_ is destroyed only after this body has run.
  if (archive_ != nullptr) archive_write_free(archive_);
}

Status ArchiveWriter::failure(const std::string& what) {
  if (!sink_->status) return sink_->status;
  const char* text = archive_ != nullptr ? archive_error_string(archive_) : nullptr;
  return Status::Error(what + (text ? std::string(": ") + text : std::string()), EIO);
}

Status ArchiveWriter::beginMember(const std::string& name, uint64_t size, int64_t mtime) {
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, name.c_str());
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  archive_entry_set_size(entry, static_cast<la_int64_t>(size));
  archive_entry_set_mtime(entry, mtime, 0);
  // Only ARCHIVE_OK passes, so a mere warning from libarchive also fails the member.
  const int result = archive_write_header(archive_, entry);
  archive_entry_free(entry);
  return result == ARCHIVE_OK ? Status::Ok() : failure(name);
}

Status ArchiveWriter::write(const void* data, size_t n) {
  const la_ssize_t done = archive_write_data(archive_, data, n);
  // libarchive takes no more than the size announced in beginMember, so extra bytes give a short
  // count and end up here as a failure.
  return done == static_cast<la_ssize_t>(n) ? Status::Ok() : failure("cannot write the archive");
}

Status ArchiveWriter::finish() {
  // Closing pushes the end of the tar and of the gzip stream through the sink, so the sync has to
  // come after it.
  const int result = archive_write_close(archive_);
  if (result != ARCHIVE_OK) return failure("cannot end the archive");
  return sink_->file->sync();
}

// Counts compressed bytes that have reached the file. libarchive holds some back in its buffers,
// so the number is final only after finish().
uint64_t ArchiveWriter::archiveBytes() const { return sink_->written; }

// ---- Reading ----

namespace {

// libarchive's input, from the file in order.
struct Source {
  std::unique_ptr<platform::File> file;
  uint64_t offset = 0;
  // A field and not a local of read(), because libarchive goes on using the bytes after the
  // callback has returned.
  std::vector<uint8_t> buffer = std::vector<uint8_t>(kChunk);
  Status status;

  static la_ssize_t read(struct archive* a, void* self, const void** data) {
    Source& source = *static_cast<Source*>(self);
    size_t got = 0;
    source.status = source.file->readAt(source.offset, source.buffer.data(), kChunk, &got);
    if (!source.status) {
      archive_set_error(a, EIO, "%s", source.status.message.c_str());
      return -1;
    }
    source.offset += got;
    *data = source.buffer.data();
    // A count of 0 tells libarchive that the file has ended.
    return static_cast<la_ssize_t>(got);
  }
};

// One pass over an archive of ours.
class Reader {
 public:
  // A constructor cannot return a status, so a failed allocation stays as a null handle until
  // open() reports it.
  explicit Reader(std::unique_ptr<platform::File> file) {
    source_.file = std::move(file);
    archive_ = archive_read_new();
  }
  ~Reader() {
    if (archive_ != nullptr) archive_read_free(archive_);
  }
  // libarchive holds the address of source_ from open() on, so a Reader must stay where it is.
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  Status open() {
    if (archive_ == nullptr) return Status::Error("no memory for the archive", ENOMEM);
    // Only gzip and tar are switched on, so libarchive does not try its other formats on the file.
    if (archive_read_support_filter_gzip(archive_) != ARCHIVE_OK ||
        archive_read_support_format_tar(archive_) != ARCHIVE_OK ||
        archive_read_open(archive_, &source_, nullptr, &Source::read, nullptr) != ARCHIVE_OK) {
      return damaged();
    }
    return Status::Ok();
  }

  // The next member; false at the end of the archive (status ok) or on failure.
  bool next(archive_entry** entry, Status* status) {
    const int result = archive_read_next_header(archive_, entry);
    // *status is left alone at the end of the archive, so callers must pass one that is ok to tell
    // the end from a failure.
    if (result == ARCHIVE_EOF) return false;
    if (result != ARCHIVE_OK) {
      *status = damaged();
      return false;
    }
    return true;
  }

  // Up to n bytes of the current member; *got is 0 at its end.
  Status read(void* buffer, size_t n, size_t* got) {
    const la_ssize_t result = archive_read_data(archive_, buffer, n);
    if (result < 0) return damaged();
    *got = static_cast<size_t>(result);
    return Status::Ok();
  }

 private:
  Status damaged() {
    // If the file could not be read, that is the cause, and calling the archive damaged would
    // mislead.
    if (!source_.status) return source_.status;
    const char* text = archive_error_string(archive_);
    return problem(std::string("the archive is damaged or cut short") +
                   (text ? std::string(" (") + text + ")" : std::string()));
  }

  Source source_;
  struct archive* archive_ = nullptr;
};

// What is wrong with a member before its data is read, or "" when nothing is.
std::string memberProblem(archive_entry* entry, const char* name) {
  const std::string shown = name ? name : "(a name that cannot be read)";
  // A tar entry for a hard link can carry the type of a regular file, so the link is asked for
  // separately.
  if (archive_entry_hardlink(entry) != nullptr || archive_entry_filetype(entry) == AE_IFLNK) {
    return "it holds a link: " + shown;
  }
  if (archive_entry_filetype(entry) != AE_IFREG) {
    return "it holds something else than a file: " + shown;
  }
  if (name == nullptr || !safeMemberName(name)) {
    // safeMemberName refuses the manifest's name, but it lies inside the directory, so the message
    // below would be wrong. The callers deal with a misplaced manifest themselves.
    if (name != nullptr && std::string_view(name) == kManifestName) return "";
    return "it holds a file outside the vendor directory: " + shown;
  }
  return "";
}

// Reads the first member, which must be the manifest.
Status readManifestMember(Reader& reader, Manifest* manifest) {
  archive_entry* entry = nullptr;
  Status status = reader.open();
  if (!status) return status;
  if (!reader.next(&entry, &status)) {
    // No member and an ok status means an empty archive; otherwise the reader's own failure is
    // passed on.
    return status ? problem("it is not a back-up of this system") : status;
  }
  const char* name = archive_entry_pathname(entry);
  if (name == nullptr || std::string_view(name) != kManifestName ||
      archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) != nullptr) {
    // Prefers the more exact message, such as the one for a link, and falls back on the general
    // one for an ordinary file in first place.
    const std::string wrong = memberProblem(entry, name);
    return problem(wrong.empty() ? "it is not a back-up of this system" : wrong);
  }
  std::string text;
  std::vector<char> buffer(kChunk);
  for (size_t got = 1; got > 0;) {
    if (status = reader.read(buffer.data(), buffer.size(), &got); !status) return status;
    text.append(buffer.data(), got);
    // Checked as the text grows, not after the loop, so an oversized first member takes at most
    // one chunk more than the limit in memory.
    if (static_cast<int64_t>(text.size()) > kMaxManifestBytes) {
      return problem("it is not a back-up of this system");
    }
  }
  platform::Result<Manifest> parsed = parseManifest(text);
  if (!parsed) return parsed.status();
  *manifest = std::move(*parsed);
  return Status::Ok();
}

}  // namespace

Status readManifest(std::unique_ptr<platform::File> file, Manifest* manifest) {
  Reader reader(std::move(file));
  // Stops after the first member, so success says nothing about the files that follow.
  return readManifestMember(reader, manifest);
}

namespace {

// What the thread that reads the archive hands the one that checks the sums and feeds the sink,
// in the order of the archive: a member begins (its place in the manifest), a piece of its data
// (a buffer of the hand-over's), its end; last, whether the archive read to its end is sound.
struct Piece {
  // A Piece as built is a kDone with an ok status; the verdict in readMembers relies on that and
  // sets only the status.
  enum Kind { kBegin, kData, kEnd, kDone } kind = kDone;
  size_t file = 0;
  std::vector<uint8_t> bytes;
  // The bytes in use. The vector keeps its full kChunk length so that it can be used again without
  // resizing.
  size_t n = 0;
  Status status;

  static Piece of(Kind kind, size_t file) {
    Piece piece;
    piece.kind = kind;
    piece.file = file;
    return piece;
  }
  static Piece data(std::vector<uint8_t> bytes, size_t n) {
    Piece piece;
    piece.kind = kData;
    piece.bytes = std::move(bytes);
    piece.n = n;
    return piece;
  }
};

// The pieces between the two threads, a few at a time, and the buffers of their data, used
// again once the taker is done with them.
class HandOver : public toolkit::HandOver<Piece> {
 public:
  HandOver() : toolkit::HandOver<Piece>(4) {}
  // The next piece; the reading side always ends with a kDone piece, unless the taker stopped.
  Piece take() {
    Piece piece;
    toolkit::HandOver<Piece>::take(&piece);
    return piece;
  }
  std::vector<uint8_t> buffer() {
    std::lock_guard<std::mutex> lock(spare_mutex_);
    // A new buffer is made only when none is spare, so their number follows how many pieces are
    // under way at once, not the size of the archive.
    if (spare_.empty()) return std::vector<uint8_t>(kChunk);
    std::vector<uint8_t> b = std::move(spare_.back());
    spare_.pop_back();
    return b;
  }
  void giveBack(std::vector<uint8_t> b) {
    // Both threads give buffers back: the taker after using the data, the reader when a member has
    // ended. Hence the lock.
    std::lock_guard<std::mutex> lock(spare_mutex_);
    spare_.push_back(std::move(b));
  }

 private:
  std::mutex spare_mutex_;
  std::vector<std::vector<uint8_t>> spare_;
};

// The reading side: every member after the manifest, checked against it as it comes (names,
// kinds, sizes in the headers), its data in pieces; ends with the archive's verdict.
void readMembers(Reader& reader, const Manifest& m, HandOver& out) {
  Status status;
  size_t next_file = 0;
  archive_entry* entry = nullptr;
  auto done = [&](Status verdict) {
    Piece piece;
    piece.status = std::move(verdict);
    out.put(std::move(piece));
  };
  while (!out.stopped() && reader.next(&entry, &status)) {
    const char* name = archive_entry_pathname(entry);
    const std::string wrong = memberProblem(entry, name);
    if (!wrong.empty()) return done(problem(wrong));
    // The count is tested before the index is used, and name cannot be null here since
    // memberProblem reports that. An additional, repeated or reordered member fails this
    // comparison.
    if (next_file == m.files.size() || m.files[next_file].name != name) {
      return done(problem(std::string("it holds a file its list does not name there: ") + name));
    }
    const size_t index = next_file++;
    const ManifestEntry& listed = m.files[index];
    // Checked before kBegin is put, so the sink hears nothing of a file whose header disagrees
    // with the list.
    if (!archive_entry_size_is_set(entry) ||
        static_cast<uint64_t>(archive_entry_size(entry)) != listed.size) {
      return done(problem(listed.name + " is not of the size its list gives"));
    }
    out.put(Piece::of(Piece::kBegin, index));
    for (size_t got = 1; got > 0;) {
      // Returns without a verdict, as the taker has stopped and waits for none.
      if (out.stopped()) return;
      std::vector<uint8_t> bytes = out.buffer();
      if (status = reader.read(bytes.data(), bytes.size(), &got); !status) return done(status);
      if (got == 0) {
        out.giveBack(std::move(bytes));
        break;
      }
      out.put(Piece::data(std::move(bytes), got));
    }
    out.put(Piece::of(Piece::kEnd, index));
  }
  if (out.stopped()) return;
  // Comes before the count of members: a damaged archive also ends the loop early and would
  // otherwise be reported as missing a file.
  if (!status) return done(status);
  if (next_file < m.files.size()) {
    return done(problem("it is cut short: " + m.files[next_file].name + " is missing"));
  }
  done(Status::Ok());
}

}  // namespace

// The archive is read and inflated on a thread of its own while this one sums each file and
// hands it to the sink: the two halves of the work overlap. What is wrong is told in the order
// of the archive, as one pass would find it: the pieces come in that order, and the first
// failure ends the pass.
Status readBackup(std::unique_ptr<platform::File> file, Manifest* manifest, BackupSink* sink) {
  Reader reader(std::move(file));
  Manifest m;
  // The manifest is read here before the thread starts. From then until the join, the reader
  // belongs to that thread, and m is only read by both.
  Status status = readManifestMember(reader, &m);
  if (!status) return status;
  HandOver pieces;
  std::thread reading([&] { readMembers(reader, m, pieces); });
  std::unique_ptr<Sha256> sum;
  uint64_t bytes = 0;
  for (bool more = true; more;) {
    Piece piece = pieces.take();
    switch (piece.kind) {
      case Piece::kDone:
        status = piece.status;
        more = false;
        break;
      case Piece::kBegin:
        // A new sum for each file, with the byte count set back to match.
        sum = std::make_unique<Sha256>();
        bytes = 0;
        if (sink && !(status = sink->beginFile(m.files[piece.file]))) more = false;
        break;
      case Piece::kData:
        sum->update(piece.bytes.data(), piece.n);
        bytes += piece.n;
        if (sink && !(status = sink->data(piece.bytes.data(), piece.n))) more = false;
        // Only after the sum and the sink are done with it, because the reading thread may fill
        // the buffer again at once.
        pieces.giveBack(std::move(piece.bytes));
        break;
      case Piece::kEnd: {
        const ManifestEntry& listed = m.files[piece.file];
        // The length is tested before the sum so that a short file gets the clearer message.
        // endFile is called only once both agree.
        if (bytes != listed.size) {
          status = problem(listed.name + " is cut short");
        } else if (sum->hexDigest() != listed.sha256) {
          status = problem(listed.name + " does not match its sum");
        } else if (sink) {
          status = sink->endFile(listed);
        }
        more = static_cast<bool>(status);
        break;
      }
    }
  }
  // Stopping has to come before the join. After a failure here the reading thread may still have
  // pieces to put that nobody takes, and it leaves its loops by looking at stopped().
  pieces.stop();
  reading.join();
  // The caller's manifest is filled in only after the whole pass succeeded, and after the join,
  // when the other thread no longer uses m.
  if (!status) return status;
  *manifest = std::move(m);
  return Status::Ok();
}

}  // namespace common::backup
