// The purchase order file: the line layout, the status codes and their changes, the names and
// the order-number rule, the order's two files kept in step, and the selection dialog run
// headless through its probe.
#include "common/order_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/order_chooser.h"
#include "storage/little_endian.h"
#include "storage/transaction.h"
#include "tests/support/harness.h"

namespace {

using common::OrderFile;
using common::OrderLine;
using common::OrderNames;
using common::OrderStatus;
using platform::Status;
using storage::DataDirectory;

// Quantity goes in as the text given, without the right alignment setQuantity applies. The stock
// number and description follow from the control number, so a mixed-up line shows in a comparison
// of whole lines.
OrderLine line(const std::string& control, const std::string& quantity) {
  OrderLine l;
  l.control_number.set(control);
  l.stock_number.set("S" + control);
  l.description.set("Item " + control);
  l.quantity.set(quantity);
  return l;
}

std::string bytesAt(const common::OrderLineBytes& b, size_t at, size_t n) {
  return std::string(reinterpret_cast<const char*>(b.data()) + at, n);
}

// The numbers of an order line are text, right-aligned in six characters with a zero byte after
// them: 12 is stored as four blanks and "12". The expected strings carry explicit lengths so that
// the zero bytes are compared too.
TEST(OrderLineTest, FieldsLandAtTheirOffsetsAndComeBackExactly) {
  common::ItemRecord item;
  item.control_number.set("00123");
  item.description.set("Garden hose, 25 ft");
  item.stock_number.set("GH-25");
  item.vendor_name.set("ACME");
  item.cost = 1234;
  item.retail_price = 99999;
  OrderLine l = OrderLine::fromItem(item);
  l.setQuantity(12);
  l.setStatus(OrderStatus::kPosted);
  const common::OrderLineBytes b = common::encodeOrderLine(l);
  EXPECT_EQ(bytesAt(b, 0, 6), std::string("00123\0", 6));
  EXPECT_EQ(bytesAt(b, 6, 2), std::string("P\0", 2));
  EXPECT_EQ(bytesAt(b, 8, 6), std::string("GH-25\0", 6));
  EXPECT_EQ(bytesAt(b, 20, 7), std::string("    12\0", 7));
  EXPECT_EQ(bytesAt(b, 27, 19), std::string("Garden hose, 25 ft\0", 19));
  EXPECT_EQ(bytesAt(b, 57, 7), std::string("  1234\0", 7));
  EXPECT_EQ(bytesAt(b, 64, 7), std::string(" 99999\0", 7));
  EXPECT_EQ(bytesAt(b, 71, 5), std::string("ACME\0", 5));
  EXPECT_EQ(l.quantityValue(), 12);
  EXPECT_EQ(l.costValue(), 1234);
  EXPECT_EQ(l.extension(), 12 * 1234);
  EXPECT_EQ(common::decodeOrderLine(b.data()), l);

  // Bytes after a field's zero byte survive a read and a rewrite.
  common::OrderLineBytes raw;
  // The pattern puts a zero byte inside a text: at i = 73, 73 * 7 + 1 = 512, whose low byte is 0.
  // That is the third byte of the vendor name at 71, and the nonzero bytes after it must come back
  // as well.
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 7 + 1);
  EXPECT_EQ(common::encodeOrderLine(common::decodeOrderLine(raw.data())), raw);
}

TEST(OrderLineTest, NumbersAreReadPastLeadingBlanks) {
  OrderLine l;
  l.quantity.set("   -4");
  l.cost.set("");
  EXPECT_EQ(l.quantityValue(), -4);
  EXPECT_EQ(l.costValue(), 0);
  l.quantity.set(" 40000");
  l.cost.set(" 99999");
  // The product 3,999,960,000 is above the int32_t range and comes out as -295,007,296 (less
  // 2^32). The expected value is multiplied unsigned because signed overflow is undefined in C++.
  EXPECT_EQ(l.extension(), static_cast<int32_t>(40000u * 99999u));  // the low 32 bits
}

TEST(OrderStatusTest, CodesAndTheChangesTheEntryScreenMayMake) {
  EXPECT_EQ(common::orderStatus(""), OrderStatus::kSuggested);
  EXPECT_EQ(common::orderStatus(" "), OrderStatus::kSuggested);
  EXPECT_EQ(common::orderStatus("?"), OrderStatus::kMissingBackOrder);
  EXPECT_EQ(common::orderStatus("X"), OrderStatus::kNotCurrent);
  // Codes are case-sensitive and at most one character long: one blank means suggested, but two
  // blanks are no code at all.
  for (const char* other : {"p", "Z", "PP", "  "}) {
    EXPECT_FALSE(common::orderStatus(other)) << other;
  }
  // Every pair: the changes listed are allowed, and only those (keeping a status always is).
  const std::string codes = " PB?DX";
  // Entry f belongs to codes[f] and begins with that code itself, the case of keeping a status.
  // From "P", for example, the screen may go to "B" or "D"; a suggested line may only stay as it
  // is.
  const std::vector<std::string> allowed = {" ", "PBD", "B?D", "?BD", "DPB?", "XPD"};
  for (size_t f = 0; f < codes.size(); ++f) {
    for (size_t t = 0; t < codes.size(); ++t) {
      // Both results can be dereferenced because every character in codes is a known status; a
      // code added there must be known to orderStatus first.
      const auto from = common::orderStatus(std::string(1, codes[f]));
      const auto to = common::orderStatus(std::string(1, codes[t]));
      const bool expected = allowed[f].find(codes[t]) != std::string::npos;
      EXPECT_EQ(common::entryScreenAllows(*from, *to), expected) << codes[f] << "->" << codes[t];
    }
  }
}

TEST(OrderNamesTest, NumbersOfLettersOrDigitsOnly) {
  for (const char* good : {"1", "1001", "A7b", "ZZZZZ9"}) {
    EXPECT_TRUE(common::validOrderNumber(good)) << good;
  }
  // The number becomes part of a file name, so path characters, dots, blanks and "#" are refused.
  // The limit is six characters, which "1234567" passes by one.
  for (const char* bad : {"", " ", "/", "..", "a b", "1234567", "../x", "1.2", "#1", "é"}) {
    EXPECT_FALSE(common::validOrderNumber(bad)) << bad;
  }
  const OrderNames names = common::orderNames("A1001", 3);
  EXPECT_EQ(names, (OrderNames{"pA1001#3", "pA1001#3.ndx", "pA1001#3.dat"}));
  // The longest case, "pZZZZZZ#5.dat", is 13 characters.
  EXPECT_LE(common::orderNames("ZZZZZZ", 5).records.size(), common::kOrderNameMaxLength);
  EXPECT_EQ(common::orderFilePattern(3), "p*#3.dat");
  EXPECT_EQ(common::orderNumberOf("p1001#3.dat", 3), "1001");
  // Upper and lower case of the fixed parts are treated alike. The names after this one yield an
  // empty number: another store, no number, a dot in the number, and the index instead of the
  // record file.
  EXPECT_EQ(common::orderNumberOf("P1001#3.DAT", 3), "1001");
  EXPECT_EQ(common::orderNumberOf("p1001#1.dat", 3), "");
  EXPECT_EQ(common::orderNumberOf("p#3.dat", 3), "");
  EXPECT_EQ(common::orderNumberOf("pa.b#3.dat", 3), "");
  EXPECT_EQ(common::orderNumberOf("p1001#3.ndx", 3), "");
}

// Gives each test its own temporary directory and one order, 1001 of store 2. The member order
// matters: dir_ is declared after temp_, so it is destroyed while the temporary directory still
// exists. A test that changes files directly closes its order first and then opens dir_ again.
class OrderFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Status status;
    dir_ = DataDirectory::open(temp_.path(), &status);
    ASSERT_TRUE(dir_) << status.message;
  }
  // A failure is recorded here but does not stop the test, and the result is then null; callers
  // that use the order assert it first.
  std::unique_ptr<OrderFile> create() {
    Status status;
    auto order = OrderFile::create(*dir_, names_, &status);
    EXPECT_TRUE(order) << status.message;
    return order;
  }
  std::unique_ptr<OrderFile> open() {
    Status status;
    auto order = OrderFile::open(*dir_, names_, &status);
    EXPECT_TRUE(order) << status.message;
    return order;
  }
  // Gives each line as "record number:control number", such as "2:00010", so one comparison checks
  // both the order and which record each line came from.
  static std::vector<std::string> controls(const std::vector<common::NumberedLine>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(std::to_string(l.number) + ":" + l.line.controlKey());
    return out;
  }
  // The same lines as recordsInControlOrder gives them, one record after another; each must be
  // the whole line linesInControlOrder gives at that place.
  static void expectSameRecords(OrderFile& order, const std::vector<common::NumberedLine>& lines) {
    std::vector<uint8_t> records;
    ASSERT_TRUE(order.recordsInControlOrder(&records));
    ASSERT_EQ(records.size(), lines.size() * common::order_line::kSize);
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(common::decodeOrderLine(records.data() + i * common::order_line::kSize),
                lines[i].line)
          << "line " << i;
    }
  }

  corvasel_test::TempDir temp_;
  std::unique_ptr<DataDirectory> dir_;
  OrderNames names_ = common::orderNames("1001", 2);
};

TEST_F(OrderFileTest, LinesComeInControlNumberOrderOrFileOrderWithoutDeletedOnes) {
  auto order = create();
  ASSERT_TRUE(order);
  uint32_t n = 0;
  for (const char* control : {"00030", "00010", "00020", "00040"}) {
    ASSERT_TRUE(order->add(line(control, "1"), &n));
  }
  ASSERT_TRUE(order->remove(3));  // 00020
  std::vector<common::NumberedLine> lines;
  ASSERT_TRUE(order->linesInControlOrder(&lines));
  EXPECT_EQ(controls(lines), (std::vector<std::string>{"2:00010", "1:00030", "4:00040"}));
  expectSameRecords(*order, lines);
  ASSERT_TRUE(order->linesInFileOrder(&lines));
  EXPECT_EQ(controls(lines), (std::vector<std::string>{"1:00030", "2:00010", "4:00040"}));

  OrderLine found;
  ASSERT_TRUE(order->find("00030", &n, &found));
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(found, line("00030", "1"));
  // A control number that is not there is no error: find succeeds and sets the number to 0.
  // Callers must therefore test the number as well as the status.
  ASSERT_TRUE(order->find("00020", &n, &found));
  EXPECT_EQ(n, 0u);

  // A rewrite with a new control number moves its index entry.
  ASSERT_TRUE(order->write(2, line("00050", "7")));
  ASSERT_TRUE(order->linesInControlOrder(&lines));
  EXPECT_EQ(controls(lines), (std::vector<std::string>{"1:00030", "4:00040", "2:00050"}));
  expectSameRecords(*order, lines);
}

// An index entry that names a deleted line (a file from elsewhere keeps them): the line is
// passed over in control order, and the live lines after it keep their places.
TEST_F(OrderFileTest, ControlOrderPassesOverALineDeletedBehindItsIndexEntry) {
  {
    // The inner scope closes the order before its record file is read and changed as plain bytes.
    auto order = create();
    uint32_t n = 0;
    for (const char* control : {"00001", "00002", "00003", "00004"}) {
      ASSERT_TRUE(order->add(line(control, "1"), &n));
    }
  }
  std::string bytes = corvasel_test::readFile(temp_ / names_.records);
  bytes.replace(storage::kRecordHeaderSize + 1 * common::order_line::kSize, 2, "\xFF\xFF");
  corvasel_test::writeFile(temp_ / names_.records, bytes);
  Status status;
  dir_ = DataDirectory::open(temp_.path(), &status);
  auto order = open();
  ASSERT_TRUE(order);
  std::vector<common::NumberedLine> lines;
  ASSERT_TRUE(order->linesInControlOrder(&lines));
  EXPECT_EQ(controls(lines), (std::vector<std::string>{"1:00001", "3:00003", "4:00004"}));
  expectSameRecords(*order, lines);
}

TEST_F(OrderFileTest, FileOrderStopsBelowTheHeaderRecordCount) {
  {
    auto order = create();
    uint32_t n = 0;
    for (const char* control : {"00001", "00002", "00003"}) {
      ASSERT_TRUE(order->add(line(control, "1"), &n));
    }
  }
  // The header says two records although the file holds three (a file from elsewhere).
  std::string bytes = corvasel_test::readFile(temp_ / names_.records);
  bytes.replace(0, 4, std::string(4, '\0'));
  // The header number is one above the highest line, so 3 stands for two lines, and the third must
  // not be read although its bytes are there.
  storage::putU32(reinterpret_cast<uint8_t*>(bytes.data()) + 4, 3);
  corvasel_test::writeFile(temp_ / names_.records, bytes);
  Status status;
  dir_ = DataDirectory::open(temp_.path(), &status);
  auto order = open();
  ASSERT_TRUE(order);
  std::vector<common::NumberedLine> lines;
  ASSERT_TRUE(order->linesInFileOrder(&lines));
  EXPECT_EQ(controls(lines), (std::vector<std::string>{"1:00001", "2:00002"}));
}

TEST_F(OrderFileTest, CreateRefusesAnExistingOrderAndOpenMakesAMissingIndex) {
  {
    auto order = create();
    uint32_t n = 0;
    for (const char* control : {"00009", "00001", "00005"}) {
      ASSERT_TRUE(order->add(line(control, "5"), &n));
    }
    ASSERT_TRUE(order->remove(3));
  }
  Status status;
  EXPECT_FALSE(OrderFile::create(*dir_, names_, &status));
  EXPECT_FALSE(status.ok);
  // Header and three lines: a removed line keeps its place in the file, and the refused create has
  // not emptied it.
  EXPECT_EQ(corvasel_test::readFile(temp_ / names_.records).size(), 10u + 3 * 83u);

  ASSERT_TRUE(dir_->removeFile(names_.index));
  auto order = open();
  ASSERT_TRUE(order);
  std::vector<storage::IndexEntry> entries;
  ASSERT_TRUE(order->controlOrder(&entries));
  // the live lines, by control number
  EXPECT_EQ(entries, (std::vector<storage::IndexEntry>{{"00001", 2}, {"00009", 1}}));
  EXPECT_TRUE(corvasel_test::fileExists(temp_ / names_.index));

  // Opening an order that has no record file must fail without leaving a new index behind.
  EXPECT_FALSE(OrderFile::open(*dir_, common::orderNames("404", 2), &status));
  EXPECT_FALSE(corvasel_test::fileExists(temp_ / "p404#2.ndx"));
}

TEST_F(OrderFileTest, TheFilesGoAtTheCommitOfTheUnitThatRemovesThem) {
  // The returned order is dropped at once, so its files are closed before the unit begins.
  create();
  ASSERT_TRUE(dir_->begin());
  ASSERT_TRUE(OrderFile::removeFiles(*dir_, names_));
  // Within the unit the directory already answers that the file is gone, while it is still on
  // disk; this is what lets the rollback bring it back.
  EXPECT_FALSE(dir_->exists(names_.records));
  EXPECT_TRUE(corvasel_test::fileExists(temp_ / names_.records));
  dir_->rollback();
  EXPECT_TRUE(dir_->exists(names_.records));

  ASSERT_TRUE(dir_->begin());
  ASSERT_TRUE(OrderFile::removeFiles(*dir_, names_));
  ASSERT_TRUE(dir_->commit());
  EXPECT_FALSE(corvasel_test::fileExists(temp_ / names_.records));
  EXPECT_FALSE(corvasel_test::fileExists(temp_ / names_.index));
}

TEST(OrderChooserTest, AsksAgainUntilTheNumberIsLettersOrDigits) {
  corvasel_test::TempDir dir;
  // The files are empty because the list is made from names alone. For store 3 it must show 1001
  // and A7, leaving out the order of store 1 and the index file.
  for (const char* f : {"p1001#3.dat", "pA7#3.dat", "p2002#1.dat", "p1001#3.ndx"}) {
    corvasel_test::writeFile(dir / f, "");
  }
  // The keys make seven entries: empty, a blank, "/", "..", "a b" and seven digits are refused
  // with -1 each, then "12x" is corrected to "123" and accepted.
  corvasel_test::Outcome o = corvasel_test::runProgram(
      {.program = "order_chooser_probe",
       .args = {"3"},
       .keys = "<Enter> <Enter>/<Enter>..<Enter>a b<Enter>1234567<Enter>12x<Backspace>3<Enter>",
       .cwd = dir.path()});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "result -1\nresult -1\nresult -1\nresult -1\nresult -1\nresult -1\nresult 3\n"
            "names p123#3 p123#3.ndx p123#3.dat\n");
  const auto shots = corvasel_test::snapshots(o.screenlog);
  ASSERT_GE(shots.size(), 2u);
  // The text starts at column 6 and, with its 39 blanks, fills the row to column 80.
  EXPECT_EQ(shots[0].rows[14].substr(6),
            "Purchase orders of store 3: 1001 A7" + std::string(39, ' '));
  EXPECT_EQ(shots[0].rows[16].substr(0, 29), "      Purchase Order Number: ");
  // The refusal is on screen when the next number is typed.
  const std::string& refused = shots[2].rows[17];
  EXPECT_NE(refused.find("letters or digits"), std::string::npos) << refused;
  // The entry field begins at column 29, after the prompt, and is blank again: refused text is not
  // left for editing.
  EXPECT_EQ(shots[2].rows[16].substr(29, 10), std::string(10, ' '));

  // Escape gives 0, which ends the probe's loop and prints no names, even though "12" was already
  // typed.
  corvasel_test::Outcome gave_up = corvasel_test::runProgram(
      {.program = "order_chooser_probe", .args = {"1"}, .keys = "12<Esc>", .cwd = dir.path()});
  EXPECT_EQ(gave_up.out, "result 0\n");
  EXPECT_TRUE(gave_up.shows("Purchase orders of store 1: 2002"));

  corvasel_test::Outcome none = corvasel_test::runProgram(
      {.program = "order_chooser_probe", .args = {"5"}, .keys = "<Esc>", .cwd = dir.path()});
  EXPECT_TRUE(none.shows("No purchase orders for store 5 yet"));

  // A store outside 1 to 5 also gives 0 and not -1, since asking again could not help: the probe
  // would pass the same store each time.
  corvasel_test::Outcome bad_store = corvasel_test::runProgram(
      {.program = "order_chooser_probe", .args = {"6"}, .keys = "<Enter>", .cwd = dir.path()});
  EXPECT_EQ(bad_store.out, "result 0\n");
  EXPECT_TRUE(bad_store.shows("There is no store \"6\": stores are 1 to 5")) << bad_store.screen;
}

}  // namespace
