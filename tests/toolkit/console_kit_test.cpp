/*
 * Checks console input and error reporting at two levels. Key translation, the error texts and the
 * form key table are called directly, each with fixed inputs and expected results. Number input,
 * line input and the fatal exit run in a separate process: runProbe starts toolkit_probe with
 * scripted keys, and the tests compare its exit status, its output and what it left on the screen.
 * Each probe run gets its own temporary directory.
 */
#include "toolkit/console_kit.h"

#include <gtest/gtest.h>

#include "tests/support/harness.h"
#include "toolkit/forms.h"

namespace toolkit {
namespace {

// Alt+E and Alt+T (scan codes 12h and 14h) do not come back as the codes of F8 and F10.
TEST(TranslateKey, CodesOfTheScreenModuleAndTheForms) {
  // A key with character 0 is told apart by its scan code. Alt+E, {0, 0x12}, gives 0x100 + 0x12 =
  // 0x112, clear of the 0x12 that F8 gives. The character matters too: with scan 0x1C, 0x0D is
  // Enter but 0x0A is no key.
  struct {
    platform::Key key;
    int code;
  } cases[] = {
      {{0, 0x3B}, key::kF1},       {{0, 0x41}, key::kF7},     {{0, 0x42}, 0x12},
      {{0, 0x43}, 0x1D},           {{0, 0x44}, 0x14},         {{0x1B, 0x01}, 0x1B},
      {{0x0D, 0x1C}, 0x0D},        {{0x09, 0x0F}, key::kTab}, {{0, 0x0F}, key::kShiftTab},
      {{0x08, 0x0E}, 0x7F},        {{0, 0x4B}, 0x08},         {{0, 0x4D}, 0x0C},
      {{0, 0x48}, 0x0B},           {{0, 0x50}, 0x0A},         {{0, 0x52}, 0x16},
      {{0, 0x53}, 0x17},           {{0, 0x47}, key::kHome},   {{0, 0x4F}, key::kEnd},
      {{0, 0x49}, key::kPgUp},     {{0, 0x51}, key::kPgDn},   {{0, 0x2D}, 0x12D},
      {{'a', 0x1E}, 'a'},          {{'Y', 0x15}, 'Y'},        {{0x01, 0x1E}, key::kNoKey},
      {{0x0A, 0x1C}, key::kNoKey}, {{0x9A, 0}, 0x9A},         {{0, 0x12}, 0x112},
      {{0, 0x14}, 0x114},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(translateKey(c.key), c.code) << "ch " << int(c.key.ch) << " scan " << int(c.key.scan);
  }
}

TEST(TranslateKey, NoTypedCharacterPassesForAFunctionKey) {
  // Starts at 1 because character 0 marks a key known by its scan code. Control characters count
  // here: 0x12 passed through unchanged would equal the code of F8.
  for (int ch = 1; ch < 256; ++ch) {
    int code = translateKey({static_cast<uint8_t>(ch), 0});
    EXPECT_FALSE(isFunctionKey(code)) << ch;
  }
}

TEST(FatalError, TheTenTexts) {
  EXPECT_EQ(fatalErrorText(1), "Insufficient memory for cache");
  EXPECT_EQ(fatalErrorText(4), "Cannot find template file");
  EXPECT_EQ(fatalErrorText(6), "Cannot find program");
  EXPECT_EQ(fatalErrorText(10), "Cannot find Help file");
  // Numbers just outside 1 to 10 get the fallback text.
  EXPECT_EQ(fatalErrorText(0), "Unknown error");
  EXPECT_EQ(fatalErrorText(11), "Unknown error");
}

TEST(FormKeys, TheKeyTable) {
  // These are codes as translateKey returns them: Tab read as {0x09, 0x0F} becomes key::kTab,
  // which leaves the field forward.
  struct {
    int code;
    FormKeyAction action;
  } cases[] = {
      {key::kEnter, FormKeyAction::kLeaveForward},
      {key::kTab, FormKeyAction::kLeaveForward},
      {key::kDown, FormKeyAction::kLeaveForward},
      {key::kUp, FormKeyAction::kLeaveBackward},
      {key::kShiftTab, FormKeyAction::kLeaveBackward},
      {key::kEscape, FormKeyAction::kEndForm},
      {key::kF1, FormKeyAction::kEndForm},
      {key::kF10, FormKeyAction::kEndForm},
      {key::kPgDn, FormKeyAction::kEndForm},
      {key::kF2, FormKeyAction::kHelp},
      {key::kIns, FormKeyAction::kToggleInsert},
      {key::kBackspace, FormKeyAction::kBackspace},
      {key::kDel, FormKeyAction::kDelete},
      {key::kHome, FormKeyAction::kCursorHome},
      {key::kEnd, FormKeyAction::kCursorEnd},
      {'x', FormKeyAction::kType},
      {' ', FormKeyAction::kType},
      {key::kNoKey, FormKeyAction::kIgnore},
  };
  for (const auto& c : cases) EXPECT_EQ(formKeyAction(c.code), c.action) << c.code;
}

corvasel_test::Outcome runProbe(const std::vector<std::string>& args, const std::string& keys) {
  // A named local, so the directory outlasts the whole run.
  corvasel_test::TempDir dir;
  return corvasel_test::runProgram(
      {.program = "toolkit_probe", .args = args, .keys = keys, .cwd = dir.path()});
}

// In the first case x is ignored and Backspace takes back the 2, so 1 and 3 remain.
TEST(InputNumber, EchoBackspaceAndWidth) {
  struct {
    const char* keys;
    const char* width;
    const char* out;
    const char* echo;
  } cases[] = {
      {"1x2<Backspace>3<Enter>", "4", "number 13\n", "13"},
      {"<Enter>-<Enter>5<Enter>", "4", "number -5\n", "-5"},  // Enter waits for a digit
      {"123456<Enter>", "4", "number 1234\n", "1234"},
      {"2026<Enter>", "4", "number 2026\n", "2026"},
      {"20<Esc>", "4", "escape\n", "20"},  // gives up, with or without digits
      {"<Esc>", "4", "escape\n", ""},
  };
  for (const auto& c : cases) {
    corvasel_test::Outcome out = runProbe({"number", c.width}, c.keys);
    // Escape is an ordinary result, told by the output and not by the status.
    EXPECT_EQ(out.status, 0) << c.keys;
    EXPECT_EQ(out.out, c.out) << c.keys;
    // Padding to eight columns makes leftovers fail too: "13" must be followed by six blanks.
    EXPECT_EQ(out.line(0).substr(0, 8), (std::string(c.echo) + "        ").substr(0, 8)) << c.keys;
  }
}

TEST(InputLine, EndsEchoesAndErases) {
  struct {
    const char* keys;
    // With "full" the fourth character ends the input without Enter; with "enter" further
    // characters are dropped until Enter comes.
    const char* ends;
    const char* out;
    // An erased cell shows an underscore, so "a_" is one character kept and one taken back.
    const char* echo;  // the first row as the typing left it
  } cases[] = {
      {"ab<Backspace>c<Backspace><Enter>", "enter", "line [a]\n", "a_"},
      {"<Backspace><Enter>", "enter", "line []\n", ""},  // nothing to take back
      {"abcdef<Enter>", "enter", "line [abcd]\n", "abcd"},  // more than the room is ignored
      {"abcd", "full", "line [abcd]\n", "abcd"},             // ends by itself when full
      {"a<F1><Left>b<Enter>", "enter", "line [ab]\n", "ab"},  // keys that are no character
      {"ab<Esc>", "enter", "escape\n", "ab"},
  };
  for (const auto& c : cases) {
    corvasel_test::Outcome out = runProbe({"line", "4", c.ends}, c.keys);
    EXPECT_EQ(out.status, 0) << c.keys;
    EXPECT_EQ(out.out, c.out) << c.keys;
    EXPECT_EQ(out.line(0).substr(0, 8), (std::string(c.echo) + "        ").substr(0, 8)) << c.keys;
  }
}

TEST(FatalError, ShowsCodeAndTextAndEndsWithStatusOne) {
  corvasel_test::Outcome out = runProbe({"fatal", "6"}, "");
  EXPECT_EQ(out.status, 1);
  // The code is padded to three digits, and the same message must reach both the screen and the
  // error stream.
  EXPECT_TRUE(out.shows("Error ts006: Cannot find program"));
  EXPECT_NE(out.err.find("Error ts006: Cannot find program"), std::string::npos);
}

}  // namespace
}  // namespace toolkit
