/*
 * Keeps the live files in the real file system while a side model tracks what the disk is sure to
 * hold. A path leads to its Name, and that to a Node shared with open handles, so writes through a
 * handle reach the same Node after a rename. Writes, truncations, creations, removals and renames
 * first ask admitChange, then go into both the model and the real files. Syncs fold recorded
 * changes into the synced state, and powerFailure draws one outcome from what is left.
 */
#include "tests/storage/power_loss_file_system.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>

#include "tests/support/harness.h"

namespace corvasel_test {

using platform::Status;

namespace {

std::string directoryOf(const std::string& path) {
  std::string dir = std::filesystem::path(path).lexically_normal().parent_path().string();
  return dir.empty() ? "." : dir;
}

// Strips the trailing slash that lexically_normal keeps, so the result compares equal with
// directoryOf: "data/" gives "data", as "data/x.dat" does there.
std::string normalDirectory(const std::string& path) {
  std::string dir = std::filesystem::path(path).lexically_normal().string();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

void apply(const PowerLossFileSystem::Change& change, size_t keep, std::string* contents) {
  if (change.truncate) {
    contents->resize(change.offset);
    return;
  }
  // Without this return a write lost whole would still grow the file up to its offset.
  if (keep == 0) return;
  // Fills a gap with zeros: 512 bytes kept at offset 1000 of a 100-byte file make it 1512 long.
  if (contents->size() < change.offset + keep) contents->resize(change.offset + keep);
  contents->replace(change.offset, keep, change.bytes, 0, keep);
}

class PowerLossFile : public platform::File {
 public:
  // `inner` and `node` are null for a file whose creation was dropped.
  PowerLossFile(std::unique_ptr<platform::File> inner,
                std::shared_ptr<PowerLossFileSystem::Node> node, PowerLossFileSystem& fs)
      : inner_(std::move(inner)), node_(std::move(node)), fs_(fs) {}

  Status readAt(uint64_t offset, void* buffer, size_t n, size_t* got) override {
    *got = 0;
    return inner_ ? inner_->readAt(offset, buffer, n, got) : Status::Ok();
  }
  Status writeAt(uint64_t offset, const void* data, size_t n) override {
    if (!fs_.admitChange() || !inner_) return Status::Ok();
    node_->unsynced.push_back({false, offset, std::string(static_cast<const char*>(data), n)});
    return inner_->writeAt(offset, data, n);
  }
  Status size(uint64_t* bytes) override {
    *bytes = 0;
    return inner_ ? inner_->size(bytes) : Status::Ok();
  }
  Status truncate(uint64_t bytes) override {
    if (!fs_.admitChange() || !inner_) return Status::Ok();
    node_->unsynced.push_back({true, bytes, {}});
    return inner_->truncate(bytes);
  }
  Status sync() override { return synced(); }
  Status syncData() override { return synced(); }
  platform::FileIdentity identity() override {
    return inner_ ? inner_->identity() : platform::FileIdentity{};
  }

 private:
  // After the power is gone nothing more reaches the disk.
  Status synced() {
    if (!fs_.admitChange() || !inner_) return Status::Ok();
    fs_.noteSync();
    // Replayed in order, since a later write may cover an earlier one or a truncation cut it off.
    for (const auto& change : node_->unsynced) apply(change, change.bytes.size(), &node_->synced);
    node_->unsynced.clear();
    return Status::Ok();
  }

  std::unique_ptr<platform::File> inner_;
  std::shared_ptr<PowerLossFileSystem::Node> node_;
  PowerLossFileSystem& fs_;
};

}  // namespace

// Counts dropped calls too, so changes() goes on past the budget. With a budget of 2, calls 1 and
// 2 pass and call 3 is dropped.
bool PowerLossFileSystem::admitChange() {
  ++changes_;
  return budget_ < 0 || changes_ <= static_cast<uint64_t>(budget_);
}

// Has to run before a change reaches the real files: what exists at a path on first sight is taken
// as synced, so a file just created would count as durable. Map insertion keeps references valid,
// which lets rename hold two.
PowerLossFileSystem::Name& PowerLossFileSystem::name(const std::string& path) {
  auto [it, made] = names_.try_emplace(path);
  if (made && inner_.exists(path)) {
    it->second.synced = std::make_shared<Node>();
    it->second.synced->synced = readFile(path);
  }
  return it->second;
}

std::unique_ptr<platform::File> PowerLossFileSystem::open(const std::string& path,
                                                          platform::OpenMode mode,
                                                          Status* status) {
  using platform::OpenMode;
  Name& n = name(path);
  const bool existed = n.now() != nullptr;
  const bool changes = mode == OpenMode::kTruncate ||
                       (!existed && mode != OpenMode::kRead && mode != OpenMode::kReadWrite);
  if (changes && !admitChange()) {
    // The creation or the emptying never happens.
    if (!existed) return std::make_unique<PowerLossFile>(nullptr, nullptr, *this);
    mode = OpenMode::kReadWrite;
  } else if (changes && !existed) {
    n.since.push_back(std::make_shared<Node>());
  } else if (changes) {
    // Emptying changes the bytes and not the directory entry, so it joins the node's changes and a
    // sync of the file settles it.
    n.now()->unsynced.push_back({true, 0, {}});
  }
  auto inner = inner_.open(path, mode, status);
  if (!inner) return nullptr;
  return std::make_unique<PowerLossFile>(std::move(inner), n.now(), *this);
}

Status PowerLossFileSystem::remove(const std::string& path) {
  Name& n = name(path);
  if (!admitChange()) return Status::Ok();
  n.since.push_back(nullptr);
  return inner_.remove(path);
}

Status PowerLossFileSystem::rename(const std::string& from, const std::string& to) {
  Name& source = name(from);
  Name& target = name(to);
  if (!admitChange()) return Status::Ok();
  // Taken before the null goes onto `source`, after which now() would give null.
  target.since.push_back(source.now());
  source.since.push_back(nullptr);
  renames_.push_back({from, to, source.since.size() - 1, target.since.size() - 1});
  return inner_.rename(from, to);
}

Status PowerLossFileSystem::syncDir(const std::string& path) {
  if (!admitChange()) return Status::Ok();
  directory_syncs_.push_back(changes_);
  syncs_.push_back(changes_);
  const std::string dir = normalDirectory(path);
  for (auto& [name, state] : names_) {
    if (directoryOf(name) != dir) continue;
    state.synced = state.now();
    state.since.clear();
  }
  // The stored indices point into `since` lists just cleared, so they would mean nothing now.
  std::erase_if(renames_, [&](const Rename& r) {
    return directoryOf(r.from) == dir || directoryOf(r.to) == dir;
  });
  return Status::Ok();  // what the disk holds is the model's; the real one needs no sync
}

void PowerLossFileSystem::powerFailure(unsigned seed) {
  std::mt19937 random(seed);
  std::map<const Node*, std::string> contents;
  // Each name at its synced state or a later one; a rename taken for one of its names is taken
  // for the other too.
  std::map<std::string, size_t> chosen;
  for (const auto& [path, state] : names_) chosen[path] = random() % (state.since.size() + 1);
  for (const Rename& r : renames_) {
    if (!chosen.contains(r.from) || !chosen.contains(r.to)) continue;
    size_t& from = chosen[r.from];
    // State k is since[k - 1], so a choice above to_index means the rename happened. For a new
    // file created and then renamed to a new name, from_index is 1 and to_index 0: target 1 forces
    // the source to 2, absent, while target 0 holds it to 0 or 1, before the rename.
    if (chosen[r.to] > r.to_index) {
      from = std::max(from, r.from_index + 1);
    } else {
      from = std::min(from, r.from_index);
    }
  }
  for (const auto& [path, state] : names_) {
    const size_t at = chosen[path];
    const std::shared_ptr<Node> node = at == 0 ? state.synced : state.since[at - 1];
    if (!node) {
      if (inner_.exists(path)) platform::ignoreStatus(inner_.remove(path), "checked by the test");
      continue;
    }
    // Drawn once per node, so two names that end on the same node get the same bytes.
    auto [it, made] = contents.try_emplace(node.get(), node->synced);
    if (made) {
      // Bytes written past the end a lost truncation set went to blocks the file was given
      // after it: they are lost with it, as is every later truncation (a file system puts its
      // changes of a file's blocks on the disk in order).
      uint64_t lost_end = UINT64_MAX;
      for (const Change& change : node->unsynced) {
        if (change.truncate) {
          if (lost_end == UINT64_MAX && random() % 3 == 0) {
            apply(change, 0, &it->second);
          } else {
            lost_end = std::min(lost_end, change.offset);
          }
          continue;
        }
        if (change.offset >= lost_end) continue;
        // With lost_end 1000, a write of 300 bytes at 900 can land 100 at most; the check above
        // keeps the subtraction from wrapping.
        const size_t whole =
            static_cast<size_t>(std::min<uint64_t>(change.bytes.size(), lost_end - change.offset));
        switch (random() % 3) {
          case 0:
            apply(change, whole, &it->second);
            break;
          case 1:
            break;  // lost
          default:  // the first sectors of it
            // For 1300 bytes the draw is 0, 512 or 1024; below 512 bytes it is 0 and the write is
            // lost.
            apply(change, std::min(whole, (random() % (whole / 512 + 1)) * 512), &it->second);
        }
      }
    }
    writeFile(path, it->second);
  }
}

}  // namespace corvasel_test
