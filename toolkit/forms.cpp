/*
 * Runs fill-in forms on a text screen: paints a template's picture, shows field buffers in their
 * places and turns keys into edits. run() moves between open fields and editLoop() handles one
 * field at a time, working on a copy of the text that writeBack() converts and stores before the
 * field's check sees it. A template must be loaded before anything is drawn, because ensureDrawn()
 * ends the program without one. The picture is painted once per template, and the insert mode
 * carries over from field to field.
 */
#include "toolkit/forms.h"

#include <algorithm>
#include <cstring>

#include "platform/console.h"
#include "platform/screen.h"
#include "toolkit/console_kit.h"
#include "toolkit/help_file.h"
#include "toolkit/text_values.h"

namespace toolkit {

namespace {

constexpr char kNotANumber[] = "Enter a number";
constexpr char kNotAnAmount[] = "Enter an amount such as 12.34";
constexpr char kAmountTooLarge[] = "Amount too large for this field";
constexpr char kNoHelpHere[] = "No help for this field";
constexpr char kNoHelpFile[] = "Cannot find Help file";

struct KeyBinding {
  int code;
  FormKeyAction action;
};

// Several keys share one action, so callers that must tell them apart compare the key code itself,
// as run() does to end the form on Enter but not on Tab or Down.
constexpr KeyBinding kKeyTable[] = {
    {key::kEnter, FormKeyAction::kLeaveForward},
    {key::kTab, FormKeyAction::kLeaveForward},
    {key::kDown, FormKeyAction::kLeaveForward},
    {key::kUp, FormKeyAction::kLeaveBackward},
    {key::kShiftTab, FormKeyAction::kLeaveBackward},
    {key::kEscape, FormKeyAction::kEndForm},
    {key::kF2, FormKeyAction::kHelp},
    {key::kLeft, FormKeyAction::kCursorLeft},
    {key::kRight, FormKeyAction::kCursorRight},
    {key::kHome, FormKeyAction::kCursorHome},
    {key::kEnd, FormKeyAction::kCursorEnd},
    {key::kBackspace, FormKeyAction::kBackspace},
    {key::kDel, FormKeyAction::kDelete},
    {key::kIns, FormKeyAction::kToggleInsert},
};

// Resizing cuts as well as pads: "abc" becomes "abc  " at width 5 and "ab" at width 2. A negative
// width gives an empty text.
std::string padded(std::string text, int width) {
  text.resize(std::max(width, 0), ' ');
  return text;
}

// One leading sign is allowed but digits must follow, so "-42" passes while "-", "4-2" and an
// empty text do not.
bool isSignedNumber(std::string_view text) {
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return isDecimalDigit(c); });
}

// Does the field's type take this character?
bool accepts(FieldType type, int c) {
  // Only single characters are judged here, not their order: "1-2" can be typed into a number
  // field and is refused later by writeBack().
  switch (type) {
    case FieldType::kKey:
      return isDecimalDigit(c);
    case FieldType::kNumber:
      return isDecimalDigit(c) || c == '-' || c == '+';
    case FieldType::kMoney:
      return isDecimalDigit(c) || c == '-' || c == '+' || c == '.' || c == ',';
    case FieldType::kText:
      return isPrintable(c);
  }
  return false;
}

// Characters the user edits: the template's width, and no more than the buffer holds (a money
// field edits its money text, which is written back as cents).
int editLength(const Field& f, int width) {
  // A buffer under 2 bytes has no room beside its zero byte, so nothing can be edited and typed
  // characters only ring the bell. Otherwise, a number field 8 wide with a 6-byte buffer lets the
  // user edit 5 characters.
  if (f.data == nullptr || f.size < 2) return 0;
  return f.type == FieldType::kMoney ? width : std::min(width, f.size - 1);
}

std::string bufferText(const Field& f) {
  return f.data == nullptr || f.size < 1 ? std::string() : fieldText(f.data, f.size);
}

// The text the user starts editing from: numbers left-aligned, money without commas.
std::string initialEditText(const Field& f, int length) {
  std::string text = bufferText(f);
  if (f.type == FieldType::kNumber) {
    text = std::string(trimBlanks(text));
  } else if (f.type == FieldType::kMoney) {
    // The buffer holds cents, so "  123456" is edited as "1234.56". A blank buffer is handled
    // first so that it starts as an empty field and not as an amount.
    text = isBlank(text)
               ? std::string()
               : std::string(trimBlanks(moneyText(decimalValue(text), length, kMoneyPlain)));
  }
  return padded(text, length);
}

}  // namespace

FormKeyAction formKeyAction(int code) {
  // The table is searched before the general rules below, since F2 is a function key that must
  // open help and would otherwise end the form.
  for (const KeyBinding& b : kKeyTable) {
    if (b.code == code) return b.action;
  }
  if (isFunctionKey(code) || code >= key::kExtended) return FormKeyAction::kEndForm;
  if (isPrintable(code)) return FormKeyAction::kType;
  return FormKeyAction::kIgnore;
}

platform::Status readTemplate(const std::string& path, ScreenTemplate* result) {
  std::string text;
  if (platform::Status s = platform::readFile(path, &text); !s) {
    return platform::Status::Error(fatalErrorMessage(4), s.code);
  }
  if (platform::Status s = parseTemplate(text, result); !s) {
    return platform::Status::Error("\nTemplate " + path + ", " + s.message + "\n", s.code);
  }
  return platform::Status::Ok();
}

platform::Status Form::load(const std::string& path) {
  // Parsing goes into a local template, so a failure returns before the form's own template is
  // touched.
  ScreenTemplate t;
  if (platform::Status s = readTemplate(path, &t); !s) return s;
  useTemplate(std::move(t));
  return platform::Status::Ok();
}

void Form::useTemplate(ScreenTemplate screen_template) {
  template_ = std::move(screen_template);
  has_template_ = true;
  // A new picture covers the whole screen, so the next ensureDrawn() has to paint again.
  drawn_ = false;
}

// The Field records point at the caller's buffers, which must stay alive for as long as the form
// shows or edits them.
void Form::setFields(std::vector<Field> fields) { fields_ = std::move(fields); }

// Numbers start at 1 and at() checks the range, so field(0) or a number past the last field throws
// std::out_of_range.
Field& Form::field(int n) { return fields_.at(n - 1); }

void Form::ensureDrawn() {
  if (drawn_) return;
  if (!has_template_) fatalError(4);
  // A width of 0 means the template has no place for the field. This is tested before painting, so
  // the error comes before the screen is overwritten.
  for (int n = 1; n <= fieldCount(); ++n) {
    if (template_.place(n).width == 0) {
      platform::errPrintf("\nThe screen template has no place for field %d\n", n);
      endProgram(1);
    }
  }
  for (int y = 0; y < platform::kRows; ++y) {
    for (int x = 0; x < platform::kColumns; ++x) {
      platform::putCell(x, y, static_cast<uint8_t>(template_.rows[y][x]), kPictureAttr);
    }
  }
  drawn_ = true;
}

std::string Form::displayText(const Field& f, int width) const {
  std::string text = bufferText(f);
  switch (f.type) {
    case FieldType::kNumber: {
      std::string_view number = trimBlanks(text);
      // A number too wide for its place is shown as asterisks, because cutting digits off would
      // display a different, believable value. With width 6, "42" gets four blanks in front.
      if (static_cast<int>(number.size()) > width) return std::string(width, '*');
      return std::string(width - number.size(), ' ') + std::string(number);
    }
    case FieldType::kMoney:
      return isBlank(text) ? std::string(width, ' ')
                           : moneyText(decimalValue(text), width, kMoneyGrouped);
    case FieldType::kKey:
    case FieldType::kText:
      break;
  }
  return padded(text.substr(0, width), width);
}

void Form::showField(int n) {
  ensureDrawn();
  const Field& f = field(n);
  FieldPlace place = template_.place(n);
  std::string text = displayText(f, place.width);
  uint8_t attr = f.open ? kOpenFieldAttr : kClosedFieldAttr;
  for (int i = 0; i < place.width; ++i) {
    platform::putCell(place.column + i, place.row, static_cast<uint8_t>(text[i]), attr);
  }
}

bool Form::writeBack(int n, const std::string& edited, const std::string& initial) {
  Field& f = field(n);
  // Unchanged text is left alone so that the buffer keeps its exact bytes. Key fields go on
  // regardless, which brings a stored "123" into its zero-filled form even if the user only passes
  // through.
  if (edited == initial && f.type != FieldType::kKey) return true;
  int length = static_cast<int>(edited.size());
  std::string_view typed = trimBlanks(edited);
  std::string text;
  switch (f.type) {
    case FieldType::kText:
      // For an all-blank text find_last_not_of gives npos, and npos + 1 wraps to 0, so the result
      // is empty.
      text = edited.substr(0, edited.find_last_not_of(' ') + 1);
      break;
    case FieldType::kKey:
      text = typed.empty() ? std::string(length, ' ') : zeroFilledKey(edited, length);
      break;
    case FieldType::kNumber:
      if (!typed.empty() && !isSignedNumber(typed)) {
        message(kNotANumber);
        return false;
      }
      text = std::string(length - typed.size(), ' ') + std::string(typed);
      break;
    case FieldType::kMoney: {
      // Money is stored in the buffer's width, not the template's, because the edited text and the
      // stored cents differ in length. With a 9-byte buffer, "12.34" becomes 1234 and is stored as
      // four blanks and "1234".
      length = f.size - 1;
      if (typed.empty()) {
        text = std::string(length, ' ');
        break;
      }
      std::optional<int32_t> cents = parseMoney(typed);
      if (!cents) {
        message(kNotAnAmount);
        return false;
      }
      std::string digits = numberText(*cents);
      // The edit width does not limit the cents to the buffer: with 5 bytes there is room for 4
      // digits, so 123.45 (12345 cents) is refused instead of being cut.
      if (static_cast<int>(digits.size()) > length) {
        message(kAmountTooLarge);
        return false;
      }
      text = std::string(length - digits.size(), ' ') + digits;
      break;
    }
  }
  // Refused input has returned by now, so the old value is only cleared once a new one is ready.
  // Copying at most size - 1 bytes leaves the last byte zero as the terminator.
  std::memset(f.data, 0, f.size);
  std::memcpy(f.data, text.data(), std::min<size_t>(text.size(), f.size - 1));
  return true;
}

int Form::editLoop(int n) {
  ensureDrawn();
  const FieldPlace place = template_.place(n);
  // Kept outside the loop because a refused value is already in the buffer: the next round starts
  // from it and sees no change, and this flag is what still makes a check_when_typed check run.
  bool typed = false;  // since the check last accepted the field
  for (;;) {
    // Each round starts again from the buffer, which picks up changes made by the check. After
    // writeBack() refuses a text, the buffer's old value comes back and the refused typing is
    // gone.
    Field& f = field(n);
    const int length = editLength(f, place.width);
    const std::string initial = initialEditText(f, length);
    std::string text = initial;
    int pos = 0;
    // A number's first typed character, before any other key, replaces the old number.
    bool fresh = f.type != FieldType::kText || f.replace_when_typed;
    int leaving_key = key::kNoKey;
    while (leaving_key == key::kNoKey) {
      std::string shown = padded(text, place.width);
      for (int i = 0; i < place.width; ++i) {
        platform::putCell(place.column + i, place.row, static_cast<uint8_t>(shown[i]),
                          kOpenFieldAttr);
      }
      platform::setCursorShape(platform::CursorShape::kNormal);
      platform::setCursor(place.column + pos, place.row);
      const int code = readKey();
      const int last = std::max(length - 1, 0);
      const FormKeyAction action = formKeyAction(code);
      // Blanking the text while pos is still 0 makes the new character the first: typing 7 over
      // "123" leaves "7". A character the type refuses erases nothing, but it does end the fresh
      // state below, while F2 does not.
      if (action == FormKeyAction::kType && fresh && length > 0 && accepts(f.type, code)) {
        text.assign(length, ' ');
      }
      if (action != FormKeyAction::kHelp) fresh = false;
      if (action == FormKeyAction::kType || action == FormKeyAction::kBackspace ||
          action == FormKeyAction::kDelete) {
        typed = true;
      }
      switch (action) {
        case FormKeyAction::kType:
          if (length == 0 || !accepts(f.type, code)) {
            // The test for length 0 must come first, since text.back() in the next branch needs a
            // non-empty text.
            platform::bell();
          } else if (insert_ && text.back() != ' ') {
            platform::bell();  // the field is full
          } else {
            if (insert_) {
              // Inserting shifts the tail right and pop_back() drops the last blank, so the text
              // keeps its length. Backspace and Delete keep it the other way, by adding a blank at
              // the end.
              text.insert(text.begin() + pos, static_cast<char>(code));
              text.pop_back();
            } else {
              text[pos] = static_cast<char>(code);
            }
            pos = std::min(pos + 1, last);
          }
          break;
        case FormKeyAction::kBackspace:
          if (pos > 0) {
            text.erase(--pos, 1);
            text += ' ';
          }
          break;
        case FormKeyAction::kDelete:
          if (length > 0) {
            text.erase(pos, 1);
            text += ' ';
          }
          break;
        case FormKeyAction::kCursorLeft:
          pos = std::max(pos - 1, 0);
          break;
        case FormKeyAction::kCursorRight:
          pos = std::min(pos + 1, last);
          break;
        case FormKeyAction::kCursorHome:
          pos = 0;
          break;
        case FormKeyAction::kCursorEnd:
          // The cursor goes just after the last non-blank: to 2 for "12   ". In a full "12345" it
          // stays on the last character, 4, and in a blank field it goes to 0.
          pos = std::min(static_cast<int>(text.find_last_not_of(' ') + 1), last);
          break;
        case FormKeyAction::kToggleInsert:
          insert_ = !insert_;
          break;
        case FormKeyAction::kHelp:
          if (f.help_offset == kNoHelp || help_file_.empty()) {
            message(kNoHelpHere);
          } else {
            help(help_file_, f.help_offset);
          }
          break;
        case FormKeyAction::kLeaveForward:
        case FormKeyAction::kLeaveBackward:
        case FormKeyAction::kEndForm:
          leaving_key = code;
          break;
        case FormKeyAction::kIgnore:
          break;
      }
    }
    // The check reads the field's buffer, so the text has to be stored first. A text that cannot
    // be stored never reaches the check.
    if (!writeBack(n, text, initial)) continue;
    if (f.check && (typed || !f.check_when_typed) &&
        f.check(f.data, leaving_key) == kCheckStay) {
      continue;
    }
    // Editing shows left-aligned text in the open-field colours, so the field is redrawn in its
    // display form, with the colours of its open flag, which the check may have changed.
    showField(n);
    return leaving_key;
  }
}

// The search excludes `from` itself, so 0 and fieldCount() + 1 serve as starting points for a
// search from either end. Returns 0 when no open field lies in that direction.
int Form::nextOpen(int from, int step) const {
  for (int n = from + step; n >= 1 && n <= fieldCount(); n += step) {
    if (fields_[n - 1].open) return n;
  }
  return 0;
}

int Form::run(int first) {
  ensureDrawn();
  for (int n = 1; n <= fieldCount(); ++n) showField(n);
  // One is subtracted because nextOpen() starts after its argument: first = 3 tries field 3 before
  // any other. If nothing is open from there on, the search starts over from field 1.
  int current = nextOpen(std::clamp(first, 1, fieldCount() + 1) - 1, 1);
  if (current == 0) current = nextOpen(0, 1);
  for (;;) {
    if (current == 0) {  // nothing to edit: wait for a key that ends the form
      platform::setCursorShape(platform::CursorShape::kHidden);
      const int code = readKey();
      const FormKeyAction action = formKeyAction(code);
      if (action == FormKeyAction::kEndForm || code == key::kEnter) return code;
      continue;
    }
    const int code = editLoop(current);
    const FormKeyAction action = formKeyAction(code);
    if (action == FormKeyAction::kEndForm) return code;
    if (action == FormKeyAction::kLeaveForward) {
      int next = nextOpen(current, 1);
      if (next == 0 && code == key::kEnter) return code;
      // Going round can lead back to the same field: with a single open field, Tab edits it again.
      // The open flags are read anew here, so fields the check has just opened or closed count.
      current = next != 0 ? next : nextOpen(0, 1);
    } else {
      int previous = nextOpen(current, -1);
      current = previous != 0 ? previous : nextOpen(fieldCount() + 1, -1);
    }
    if (current == 0) return code;  // the check closed every field
  }
}

int Form::editField(int n) { return editLoop(n); }

void Form::putLine(const LinePlace& place, std::string_view text, uint8_t attr) {
  int x = place.column;
  for (char c : text) {
    // A bell takes up no column, and it still rings when it stands past the point where the text
    // is cut.
    if (c == '\a') {
      platform::bell();
      continue;
    }
    if (x < platform::kColumns) platform::putCell(x++, place.row, static_cast<uint8_t>(c), attr);
  }
  // Blanks to the end of the row wipe what a longer earlier text left there, which is also how
  // clearMessage() works with an empty text.
  for (; x < platform::kColumns; ++x) platform::putCell(x, place.row, ' ', attr);
}

void Form::message(std::string_view text) { putLine(template_.message, text, kMessageAttr); }

void Form::clearMessage() { putLine(template_.message, "", kMessageAttr); }

void Form::status(std::string_view text) { putLine(template_.status, text, kStatusAttr); }

int Form::ask(std::string_view question) {
  message(question);
  for (;;) {
    const int code = readKey();
    if (code == 'y' || code == 'Y' || code == 'n' || code == 'N' || code == key::kEscape) {
      clearMessage();
      // Clearing bit 0x20 makes a lower-case letter upper-case: 'y' (0x79) becomes 'Y' (0x59), and
      // 'Y' stays as it is.
      return code == key::kEscape ? code : code & ~0x20;
    }
  }
}

void Form::help(const std::string& file, int64_t offset) {
  std::vector<std::string> lines;
  if (!readHelpTopic(file, offset, &lines)) {
    message(kNoHelpFile);
    return;
  }
  showHelpWindow(lines);
}

void Form::end() {
  platform::setCursorShape(platform::CursorShape::kNormal);
  platform::setCursor(0, platform::kRows - 1);
  // The help file and the insert mode are kept, but a template and fields must be set again before
  // the form can run once more.
  fields_.clear();
  template_ = ScreenTemplate();
  has_template_ = false;
  drawn_ = false;
}

}  // namespace toolkit
