// Runs the purchase-order selection as the programs do - again while it answers "ask again" -
// and prints on its standard output each result and, at the end, the three names:
//
//   order_chooser_probe STORE      "result -1" ... "result 3", then "names p1001#3 p1001#3.ndx
//                                  p1001#3.dat" when a store number came back
#include <cstdio>

#include "common/order_chooser.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  platform::startProgram("order_chooser_probe");
  if (argc < 2) return 1;
  common::OrderNames names;
  int result = common::kChooseAgain;
  while (result == common::kChooseAgain) {
    result = common::choosePurchaseOrder(argv[1], &names);
    std::printf("result %d\n", result);
  }
  if (result > 0) {
    std::printf("names %s %s %s\n", names.display.c_str(), names.index.c_str(),
                names.records.c_str());
  }
  return 0;
}
