// A small program that drives the toolkit the way the programs of the suite do, for the headless
// tests: it reports on its standard output every check the form runs, every key a form returns
// and, at the end, the buffers of the fields.
//
//   toolkit_probe form TEMPLATE HELPFILE   runs the form from field 1 until it returns Escape
//   toolkit_probe edit TEMPLATE N          edits field N alone, once
//   toolkit_probe title N                  the required read of the title of store N
//   toolkit_probe number WIDTH             one line input of a number
//   toolkit_probe fatal CODE               the fatal error CODE
//
// The fields (the template must place 1..5):
//   1 'Z' open, 6 zero bytes. Check: refuses blanks ("Enter Control Number") and 00099 ("Item not
//   in
//     file"); accepting 00012 closes the field, as a loaded item does.
//   2 'A' closed, 12 bytes, "CLOSED".
//   3 'N' open, 7 bytes. Check: refuses 0 unless the key is F7 ("Use F7 to Delete record").
//     Help at offset 64.
//   4 'C' open, 7 bytes, 12345 cents.
//   5 'A' open, 12 bytes. Help at offset 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/store_titles.h"
#include "platform/program.h"
#include "toolkit/console_kit.h"
#include "toolkit/forms.h"
#include "toolkit/line_input.h"
#include "toolkit/text_values.h"

namespace {

char control[6];
char name[12] = "CLOSED";
char number[7];
char amount[7] = "12345";
char text[12];

void report(const char *format, const std::string &value, int key) {
  std::printf(format, key, value.c_str());
  std::fflush(stdout);
}

void reportFields(toolkit::Form &form) {
  for (int n = 1; n <= form.fieldCount(); ++n) {
    const toolkit::Field &f = form.field(n);
    std::printf("field %d %s [%s]\n", n, f.open ? "open" : "closed",
                toolkit::fieldText(f.data, f.size).c_str());
  }
  std::fflush(stdout);
}

void setUp(toolkit::Form &form, const char *template_path) {
  using toolkit::FieldType;
  if (platform::Status s = form.load(template_path); !s) toolkit::endProgram(toolkit::showFailure(s));
  std::vector<toolkit::Field> fields(5);
  fields[0] = {FieldType::kKey, true, control, sizeof control, nullptr, 0};
  fields[1] = {FieldType::kText, false, name, sizeof name, nullptr, toolkit::kNoHelp};
  fields[2] = {FieldType::kNumber, true, number, sizeof number, nullptr, 64};
  fields[3] = {FieldType::kMoney, true, amount, sizeof amount, nullptr, toolkit::kNoHelp};
  fields[4] = {FieldType::kText, true, text, sizeof text, nullptr, 0};
  for (int i = 0; i < 5; ++i) {
    int n = i + 1;
    fields[i].check = [&form, n](char *data, int key) {
      std::printf("check %d %02X [%s]\n", n, key, data);
      std::fflush(stdout);
      if (n == 1) {
        if (data[0] == ' ') {
          form.message("Enter Control Number");
          return toolkit::kCheckStay;
        }
        if (std::strcmp(data, "00099") == 0) {
          form.message("Item not in file");
          return toolkit::kCheckStay;
        }
        if (std::strcmp(data, "00012") == 0) form.field(1).open = false;
      }
      if (n == 3 && !toolkit::isBlank(data) && toolkit::decimalValue(data) == 0 &&
          key != toolkit::key::kF7) {
        form.message("Use F7 to Delete record");
        return toolkit::kCheckStay;
      }
      return toolkit::kCheckAccept;
    };
  }
  form.setFields(std::move(fields));
}

}  // namespace

int main(int argc, char **argv) {
  platform::startProgram("toolkit_probe");
  if (argc < 3) return 2;
  std::string mode = argv[1];
  if (mode == "title") {
    const platform::Result<std::string> title = common::requiredStoreTitle(std::atoi(argv[2]));
    if (!title) return 1;
    report("title %d [%s]\n", *title, std::atoi(argv[2]));
    return 0;
  }
  if (mode == "number") {
    const std::optional<int> number = toolkit::inputNumber(std::atoi(argv[2]));
    number ? std::printf("number %d\n", *number) : std::printf("escape\n");
    return 0;
  }
  if (mode == "fatal") toolkit::fatalError(std::atoi(argv[2]));
  if (argc < 4) return 2;
  if (mode == "line") {  // line MAX full|enter: a line of printable characters, "_" erased
    toolkit::LineInputRules rules;
    rules.max_length = static_cast<size_t>(std::atoi(argv[2]));
    rules.ends_when_full = std::string(argv[3]) == "full";
    rules.erase_fill = '_';
    const std::optional<std::string> line = toolkit::inputLine(rules);
    line ? std::printf("line [%s]\n", line->c_str()) : std::printf("escape\n");
    return 0;
  }
  toolkit::Form form;
  setUp(form, argv[2]);
  if (mode == "edit") {
    int key = form.editField(std::atoi(argv[3]));
    std::printf("return %02X\n", key);
  } else {
    form.setHelpFile(argv[3]);
    int key;
    do {
      key = form.run(1);
      std::printf("return %02X\n", key);
      std::fflush(stdout);
    } while (key != toolkit::key::kEscape);
  }
  reportFields(form);
  form.end();
  return 0;
}
