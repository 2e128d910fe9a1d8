// Entry forms: a screen template (.crt, see screen_template.h) and a list of fields that the user
// edits in place.
//
// Fields are numbered from 1. Each has a type, an open flag the program may flip at any time, the
// buffer it shows and edits (a zero-terminated text of `size` bytes), an optional check and an
// optional help offset:
//
//   'Z' key field   digits only; on leaving, 1..5 digits are zero-filled on the left ("00123");
//                   the buffer always gets this key form, or blanks when it holds no digits
//   'A' text        any character; on leaving, trailing blanks are dropped
//   'N' number      a sign and digits; shown right-aligned, edited left-aligned, and written back
//                   right-aligned in the field's width (width - the template's - at most size - 1)
//   'C' money       the buffer holds cents as decimal text (as the order lines do); shown as money
//                   text with commas; edited as "1234.56" and written back as right-aligned cents
//
// Other buffers are written back only when the user changed the text of the field; the bytes after
// its zero byte are then zeros. An 'N' or 'C' text that is not a number keeps the user in the
// field with a message before any check runs.
//
// Keys (codes of console_kit.h):
//   Enter, Tab, Down   leave the field forward: the check runs with that key; on acceptance the
//                      cursor goes to the next open field. Enter on the last open field ends the
//                      form and returns Enter; Tab and Down go round to the first open field.
//   Up, Shift+Tab      leave the field backward (the check runs; round to the last open field).
//   Escape, F1, F3-F10 and every other extended key (PgUp, Alt+X ...): the check runs with the
//                      key; on acceptance the form ends at once and returns the key.
//   F2                 help: the topic at the field's help offset in the form's help file, in a
//                      window that goes again after a key. Never returned.
//   typing             overwrites (Ins toggles inserting); Backspace, Del, Left, Right, Home, End.
//                      In a 'Z', 'N' or 'C' field the first character typed on entering the
//                      field, before any other key, replaces the old number as a whole.
// A check that returns -1 keeps the user in the field, whatever the key; it may change any field
// buffer and open flag (the field is shown again from its buffer afterwards).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/screen_template.h"

namespace toolkit {

enum class FieldType : char { kKey = 'Z', kText = 'A', kNumber = 'N', kMoney = 'C' };

constexpr int kCheckAccept = 0;
constexpr int kCheckStay = -1;
// (field text, leaving key) -> kCheckAccept or kCheckStay.
using FieldCheck = std::function<int(char* text, int key)>;

constexpr int64_t kNoHelp = -1;

struct Field {
  FieldType type = FieldType::kText;
  bool open = false;
  char* data = nullptr;  // zero-terminated text, shown and edited in place
  int size = 0;          // bytes of data, its zero byte included
  FieldCheck check;      // optional
  int64_t help_offset = kNoHelp;
  // An "A" field that holds a value typed as text (an amount, a count, a date): the first
  // character typed, before any other key, replaces the old value, as in "N" and "C" fields.
  bool replace_when_typed = false;
  // The check runs only when the user typed in the field (a character, Backspace or Del) since
  // it was last accepted: a stored value passed over with a key is never checked, nor changed,
  // again. A value the check refused stays typed until one is accepted.
  bool check_when_typed = false;
};

// Screen attributes of the parts of a form.
constexpr uint8_t kPictureAttr = 0x07;
constexpr uint8_t kClosedFieldAttr = 0x0F;
constexpr uint8_t kOpenFieldAttr = 0x70;
constexpr uint8_t kMessageAttr = 0x0F;
constexpr uint8_t kStatusAttr = 0x07;

// Reads and parses a screen template. A failure's message is the text to show on the standard
// error (toolkit::showFailure): fatal error 4 ("Cannot find template file") for a file that
// cannot be read, "\nTemplate <path>, <why>\n" for one that cannot be parsed.
platform::Status readTemplate(const std::string& path, ScreenTemplate* result);

class Form {
 public:
  // Loads the template (readTemplate); on failure the form is as before.
  platform::Status load(const std::string& path);
  void useTemplate(ScreenTemplate screen_template);

  // The fields, field n at fields[n - 1]. Every field must have a place in the template (checked
  // when the form is first drawn: a field without one shows which and ends the program, status 1).
  void setFields(std::vector<Field> fields);
  Field& field(int n);
  int fieldCount() const { return static_cast<int>(fields_.size()); }

  // File of the help topics of the fields (F2).
  void setHelpFile(std::string path) { help_file_ = std::move(path); }

  // Draws the picture and every field, then lets the user edit the open fields from field
  // `first` (or the next open one after it). With no open field it waits for a key that ends the
  // form. Returns the key that ended the form.
  int run(int first);

  // Edits field n alone, open or not; returns the key that ended the edit (Enter, Tab, Up, ...,
  // Escape or a function key), after the field's check accepted it.
  int editField(int n);

  // Redraws field n from its buffer.
  void showField(int n);

  // The message line and the status line (text cut at the end of the row; "\a" rings the bell).
  void message(std::string_view text);
  void clearMessage();
  void status(std::string_view text);

  // Asks `question` on the message line and reads keys until Y, N (either case) or Escape; the
  // message line is cleared after. Returns 'Y', 'N' or key::kEscape (see console_kit.h).
  int ask(std::string_view question);

  // Shows the help topic at `offset` of `file` in a window until a key is pressed. A file or
  // topic that cannot be read shows "Cannot find Help file" on the message line instead (the
  // program goes on: nothing typed is lost).
  void help(const std::string& file, int64_t offset);

  // Restores the screen for the program's exit: normal cursor, below the form; releases the
  // template and the fields.
  void end();

 private:
  void ensureDrawn();
  std::string displayText(const Field& f, int width) const;
  // Edits field n until a key leaves it and its check accepts; returns that key.
  int editLoop(int n);
  bool writeBack(int n, const std::string& edited, const std::string& initial);
  int nextOpen(int from, int step) const;
  void putLine(const LinePlace& place, std::string_view text, uint8_t attr);

  ScreenTemplate template_;
  bool has_template_ = false;
  bool drawn_ = false;
  bool insert_ = false;
  std::vector<Field> fields_;
  std::string help_file_;
};

// What a key does inside a form field: the key table of the forms.
enum class FormKeyAction {
  kType,           // a character for the field
  kLeaveForward,   // Enter, Tab, Down
  kLeaveBackward,  // Up, Shift+Tab
  kEndForm,        // Escape, function keys but F2, other extended keys
  kHelp,           // F2
  kCursorLeft,
  kCursorRight,
  kCursorHome,
  kCursorEnd,
  kBackspace,
  kDelete,
  kToggleInsert,
  kIgnore,  // typed control characters
};
FormKeyAction formKeyAction(int code);

}  // namespace toolkit
