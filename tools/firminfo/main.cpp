// firminfo: the company information form. Shows the fields of ../company.nfo (or their defaults
// when the file is missing), lets the user change them and writes the file back whole; see
// company_file.h for the fields and the layout the status-code sort reads.
//
// F10, or Enter on the last field, checks every field and saves. Escape after a change asks
// "Save changes? Y/N": Y checks and saves as F10 does, N ends without saving, Escape goes back to
// the form; Escape without a change ends.
#include <array>
#include <string>
#include <vector>

#include "common/company_file.h"
#include "platform/files.h"
#include "platform/program.h"
#include "toolkit/console_kit.h"
#include "toolkit/forms.h"
#include "toolkit/saving_form.h"
#include "toolkit/text_values.h"

namespace {

constexpr char kTemplate[] = "../firminfo.crt";
constexpr char kSaved[] = "Company information saved";
constexpr char kNotSaved[] = "\aCannot write the company information: ";
constexpr char kSaveQuestion[] = "Save changes? Y/N";

constexpr int kBufferSize = 8;  // the widest field (4 characters) and its zero byte, with room
using Buffers = std::array<std::array<char, kBufferSize>, common::company::kFieldCount>;

void putValue(int value, std::array<char, kBufferSize>* buffer) {
  buffer->fill('\0');
  const std::string text = toolkit::numberText(value);
  text.copy(buffer->data(), kBufferSize - 1);
}

// The number typed into a field's buffer; -1 (outside every range) when it is blank.
int valueOf(const char* buffer) {
  const std::string text = toolkit::fieldText(buffer, kBufferSize);
  return toolkit::isBlank(text) ? -1 : toolkit::decimalValue(text);
}

}  // namespace

int main(int, char**) {
  platform::startProgram("firminfo");
  common::company::CompanyValues values = common::company::defaultValues(toolkit::today().year);
  std::string existing;
  if (platform::readFile(common::company::kCompanyFilePath, &existing)) {
    common::company::parseCompanyFile(existing, &values);
  }

  toolkit::Form form;
  if (platform::Status s = form.load(kTemplate); !s) return toolkit::showFailure(s);
  Buffers buffers;
  std::vector<toolkit::Field> fields;
  for (int i = 0; i < common::company::kFieldCount; ++i) {
    putValue(values[i], &buffers[i]);
    const common::company::FieldRule& rule = common::company::fieldRule(i);
    auto check = [&form, rule](char* text, int key) {
      if (key == toolkit::key::kEscape) return toolkit::kCheckAccept;
      const int value = valueOf(text);
      if (value >= rule.min && value <= rule.max) {
        form.clearMessage();
        return toolkit::kCheckAccept;
      }
      form.message("\a" + common::company::rangeProblem(rule));
      return toolkit::kCheckStay;
    };
    fields.push_back({.type = toolkit::FieldType::kNumber,
                      .open = true,
                      .data = buffers[i].data(),
                      .size = rule.width + 1,
                      .check = check,
                      .help_offset = toolkit::kNoHelp});
  }
  form.setFields(std::move(fields));
  const Buffers found = buffers;
  auto changed = [&] {
    for (int i = 0; i < common::company::kFieldCount; ++i) {
      if (valueOf(buffers[i].data()) != valueOf(found[i].data())) return true;
    }
    return false;
  };

  toolkit::runSavingForm(
      form,
      {.save_question = kSaveQuestion,
       .changed = changed,
       .save = [&] {
         for (int i = 0; i < common::company::kFieldCount; ++i) {
           values[i] = valueOf(buffers[i].data());
         }
         int wrong = 0;
         if (const platform::Status checked = common::company::checkValues(values, &wrong);
             !checked) {
           form.message("\a" + checked.message);
           return wrong + 1;
         }
         const platform::Status status = platform::writeFileAtomic(
             common::company::kCompanyFilePath, common::company::formatCompanyFile(values));
         if (status) {
           form.message(kSaved);
           return 0;
         }
         form.message(std::string(kNotSaved) + status.message);
         return common::company::kFieldCount;
       }});
  form.end();
  return 0;
}
