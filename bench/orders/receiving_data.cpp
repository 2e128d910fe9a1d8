// The data of the receiving benchmark, and a way to see a program's peak memory.
//
//   receiving_data DIR            writes into vendor directory DIR an item master of 100,000
//                                 items and purchase order p1001#1 of 10,000 posted lines, one
//                                 for every tenth item
//   receiving_data --peak PROGRAM ARGS...
//                                 runs the program and prints its peak resident memory in
//                                 kilobytes on the standard error; ends with its status
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "common/item_master.h"
#include "common/order_file.h"
#include "storage/transaction.h"

namespace {

constexpr int kItems = 100000;
constexpr int kLineEvery = 10;

int fail(const platform::Status& status) {
  std::fprintf(stderr, "receiving_data: %s\n", status.message.c_str());
  return 1;
}

}  // namespace

int peak(char** argv) {
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (child < 0 || wait4(child, &status, 0, &usage) < 0) return 127;
  std::fprintf(stderr, "%ld\n", usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

int main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[1], "--peak") == 0) return peak(argv + 2);
  if (argc != 2) return 2;
  platform::Status status;
  auto dir = storage::DataDirectory::open(argv[1], &status);
  if (!dir) return fail(status);
  auto master = common::ItemMaster::create(*dir, &status);
  if (!master) return fail(status);
  auto order = common::OrderFile::create(*dir, common::orderNames("1001", 1), &status);
  if (!order) return fail(status);
  if (!(status = dir->begin())) return fail(status);
  for (int n = 1; n <= kItems && status; ++n) {
    char control[8];
    std::snprintf(control, sizeof control, "%05d", n % 100000);
    common::ItemRecord item;
    item.control_number.set(control);
    item.stock_number.set(std::string("ST") + control);
    item.description.set(std::string("Item ") + control);
    item.cost = 100 + n % 900;
    item.retail_price = 2 * item.cost;
    for (common::StoreBlock& s : item.stores) s.on_order = 20;
    uint32_t added = 0;
    status = master->add(item, &added);
    if (status && n % kLineEvery == 0) {
      common::OrderLine line = common::OrderLine::fromItem(item);
      line.setQuantity(1 + n % 12);
      line.setStatus(common::OrderStatus::kPosted);
      status = order->add(line, &added);
    }
  }
  if (status) status = dir->commit();
  return status ? 0 : fail(status);
}
