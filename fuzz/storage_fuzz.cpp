// libFuzzer target for the record-file and index readers: whatever bytes a file holds, opening
// and using it gives results or errors, never a crash, a hang or an out-of-bounds access.
//
// The first input byte picks the case:
//   0  the rest is a record file, opened with a record length from the next byte (0 included)
//      and read, rewritten, extended and deleted from;
//   1  the rest is an index file, opened and walked, searched and changed;
//   2  the rest drives changes to a new index (small pages, so the tree grows deep); the file is
//      then damaged at the places the last bytes name, and used again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "storage/btree_index.h"
#include "storage/record_file.h"

namespace {

class MemoryFile : public platform::File {
 public:
  explicit MemoryFile(std::vector<uint8_t>* bytes) : bytes_(*bytes) {}
  platform::Status readAt(uint64_t offset, void* buffer, size_t n, size_t* got) override {
    *got = offset >= bytes_.size() ? 0 : std::min<uint64_t>(n, bytes_.size() - offset);
    if (*got) std::memcpy(buffer, bytes_.data() + offset, *got);
    return platform::Status::Ok();
  }
  platform::Status writeAt(uint64_t offset, const void* data, size_t n) override {
    if (offset + n > (64u << 20)) return platform::Status::Error("full");
    if (offset + n > bytes_.size()) bytes_.resize(offset + n);
    std::memcpy(bytes_.data() + offset, data, n);
    return platform::Status::Ok();
  }
  platform::Status size(uint64_t* bytes) override {
    *bytes = bytes_.size();
    return platform::Status::Ok();
  }
  platform::Status truncate(uint64_t bytes) override {
    bytes_.resize(bytes);
    return platform::Status::Ok();
  }
  platform::Status sync() override { return platform::Status::Ok(); }

 private:
  std::vector<uint8_t>& bytes_;
};

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string key() {
    const size_t n = byte() % 14;
    std::string k;
    for (size_t i = 0; i < n; ++i) k.push_back(static_cast<char>(byte() % 8 + '0'));
    return k;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void useRecords(std::vector<uint8_t>& file, uint32_t length) {
  platform::Status status;
  auto records = storage::RecordFile::open(std::make_unique<MemoryFile>(&file), "fuzz.dat", length,
                                           nullptr, &status);
  if (!records) return;
  std::vector<uint8_t> buffer(records->recordLength());
  uint32_t count = 0;
  (void)records->recordCount(&count);
  for (uint32_t n = 0; n <= count + 1 && n < 2000; ++n) (void)records->read(n, buffer.data());
  (void)records->write(1, buffer.data());
  (void)records->write(count + 1, buffer.data());
  uint32_t added = 0;
  (void)records->add(buffer.data(), &added);
  (void)records->remove(added);
  (void)records->read(added, buffer.data());
}

void useIndex(storage::BtreeIndex& index, Input& in) {
  uint32_t record = 0;
  bool found = false;
  for (int i = 0; i < 3000 && index.next(&record) && record != 0; ++i) {
  }
  for (int i = 0; i < 3000 && index.previous(&record) && record != 0; ++i) {
  }
  for (int step = 0; step < 200 && !in.empty(); ++step) {
    const uint8_t op = in.byte() % 6;
    const std::string key = in.key();
    const uint32_t n = in.byte() % 32;
    switch (op) {
      case 0:
      case 1:
        (void)index.insert(key, n);
        break;
      case 2:
        (void)index.remove(key, n);
        break;
      case 3:
        (void)index.search(key, &found, &record);
        break;
      case 4:
        (void)index.next(&record);
        break;
      default:
        (void)index.previous(&record);
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t which = data[0] % 3;
  Input in(data + 2, size - 2);
  platform::Status status;
  if (which == 0) {
    std::vector<uint8_t> file(data + 2, data + size);
    useRecords(file, data[1] % 40);
  } else if (which == 1) {
    std::vector<uint8_t> file(data + 2, data + size);
    auto index = storage::BtreeIndex::open(std::make_unique<MemoryFile>(&file), "fuzz.ndx",
                                           data[1] % 2 ? 5 : 0, nullptr, &status);
    if (index) useIndex(*index, in);
  } else {
    std::vector<uint8_t> file;
    {
      auto index = storage::BtreeIndex::create(std::make_unique<MemoryFile>(&file), "fuzz.ndx", 5,
                                               nullptr, &status, 64);
      if (!index) return 0;
      useIndex(*index, in);
    }
    // Damage: pairs of (position, value) from the input's own bytes, read backwards.
    for (size_t i = 0; i < (data[1] % 8) && size >= 2 * (i + 1) + 2 && !file.empty(); ++i) {
      const size_t at = (data[size - 1 - 2 * i] * 131u) % file.size();
      file[at] = data[size - 2 - 2 * i];
    }
    auto index = storage::BtreeIndex::open(std::make_unique<MemoryFile>(&file), "fuzz.ndx", 5,
                                           nullptr, &status);
    Input again(data + 2, size - 2);
    if (index) useIndex(*index, again);
  }
  return 0;
}
