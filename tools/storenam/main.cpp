// storenam: names the five store locations. A form of five titles (at most 15 characters each)
// that writes the 80-byte store titles file in the installation directory (../titles.nfo from
// the vendor directory, where every program of the suite runs).
//
// The titles already in the file are shown for changing. F10, or Enter on the last title, saves
// and ends. Escape after a change asks "Save changes? Y/N": Y saves and ends, N ends without
// saving, Escape goes back to the form; Escape without a change ends. A failed write keeps the
// form with what was typed.
//
// The menu shell runs it without a frame of its own, so when started from the menu it puts back
// the screen it found before it ends.
#include <algorithm>
#include <string>
#include <vector>

#include "common/store_titles.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "toolkit/console_kit.h"
#include "toolkit/forms.h"
#include "toolkit/saving_form.h"

namespace {

constexpr char kTemplate[] = "../storenam.crt";
constexpr char kSaved[] = "Store names saved";
constexpr char kNotSaved[] = "\aCannot write the store names: ";
constexpr char kSaveQuestion[] = "Save changes? Y/N";

}  // namespace

int main(int, char**) {
  platform::startProgram("storenam");
  const std::vector<uint8_t> found(platform::textBuffer(),
                                   platform::textBuffer() + platform::kScreenBytes);
  const int found_x = platform::cursorX(), found_y = platform::cursorY();
  const platform::CursorShape found_shape = platform::cursorShape();
  common::StoreTitles titles = common::emptyStoreTitles();
  common::readStoreTitles(common::kStoreTitlesPath, &titles);
  const common::StoreTitles found_titles = titles;
  auto changed = [&] {
    for (int store = 1; store <= common::kStoreCount; ++store) {
      if (common::storeTitle(titles, store) != common::storeTitle(found_titles, store)) return true;
    }
    return false;
  };

  toolkit::Form form;
  if (platform::Status s = form.load(kTemplate); !s) return toolkit::showFailure(s);
  std::vector<toolkit::Field> fields;
  for (auto& slot : titles.slot) {
    fields.push_back({.type = toolkit::FieldType::kText,
                      .open = true,
                      .data = slot,
                      .size = common::kStoreTitleSlotSize,
                      .check = {},
                      .help_offset = toolkit::kNoHelp});
  }
  form.setFields(std::move(fields));

  toolkit::runSavingForm(
      form, {.save_question = kSaveQuestion,
             .changed = changed,
             .save = [&] {
               const platform::Status status =
                   common::writeStoreTitles(common::kStoreTitlesPath, titles);
               if (status) {
                 form.message(kSaved);
                 return 0;
               }
               form.message(std::string(kNotSaved) + status.message);
               return common::kStoreCount;
             }});
  form.end();
  if (platform::startedBySuite()) {
    std::copy(found.begin(), found.end(), platform::textBuffer());
    platform::setCursor(found_x, found_y);
    platform::setCursorShape(found_shape);
  }
  return 0;
}
