// Forms run headless through the probe program (toolkit_probe.cpp describes its
// five fields).
#include <gtest/gtest.h>

#include "tests/support/harness.h"

namespace {

using corvasel_test::Outcome;

const char kTemplate[] =
    "; probe form\n"
    "[screen]\n"
    " Key    [     ]\n"
    " Name   [          ]\n"
    " Count  [      ]\n"
    " Amount [          ]\n"
    " Text   [           ]\n"
    "[fields]\n"
    "1 9 0 5\n"
    "2 9 1 10\n"
    "3 9 2 6\n"
    "4 9 3 10\n"
    "5 9 4 11\n"
    "message 1 22\n"
    "status 1 23\n";

// The widest line a help window shows.
const std::string kWidestHelpLine(76, 'w');

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvasel_test::writeFile(dir_ / "probe.crt", kTemplate);
    std::string help = "HELP TOPIC ONE\nfor the text field\n@end\n";
    help += std::string(64 - help.size(), '\n') + "HELP TOPIC TWO\n" + kWidestHelpLine + "\n";
    corvasel_test::writeFile(dir_ / "probe.hlp", help);
  }

  Outcome runForm(const std::string &keys) {
    return corvasel_test::runProgram({.program = "toolkit_probe",
                                      .args = {"form", "probe.crt", "probe.hlp"},
                                      .keys = keys,
                                      .cwd = dir_.path()});
  }

  Outcome editField(int n, const std::string &keys) {
    return corvasel_test::runProgram({.program = "toolkit_probe",
                                      .args = {"edit", "probe.crt", std::to_string(n)},
                                      .keys = keys,
                                      .cwd = dir_.path()});
  }

  corvasel_test::TempDir dir_;
};

// A template that cannot be read or parsed: the program shows why on the standard error and
// ends with status 1 before any form is drawn.
TEST_F(FormTest, TemplateFailuresEndTheProgramWithTheirMessage) {
  corvasel_test::writeFile(dir_ / "damaged.crt", "[screen]\n[fields]\n1 0 0 5\n1 0 1 5\n");
  const struct {
    const char *file;
    std::string err;
  } cases[] = {
      {"missing.crt", "\nError ts004: Cannot find template file\n"},
      {"damaged.crt", "\nTemplate damaged.crt, line 4: field 1 placed twice\n"},
  };
  for (const auto &c : cases) {
    Outcome out = corvasel_test::runProgram(
        {.program = "toolkit_probe", .args = {"form", c.file, "probe.hlp"}, .cwd = dir_.path()});
    EXPECT_EQ(out.status, 1) << c.file;
    EXPECT_EQ(out.err, c.err) << c.file;
  }
}

TEST_F(FormTest, EnterWalksTheOpenFieldsAndEndsOnTheLast) {
  Outcome out = runForm("12<Enter>5<Enter><Enter>abc<Enter><Esc>");
  EXPECT_EQ(out.status, 0) << out.err;
  // Field 2 is closed and never visited; accepting 00012 closed field 1, so the
  // second run of the form starts in field 3.
  EXPECT_EQ(out.out,
            "check 1 0D [00012]\n"
            "check 3 0D [     5]\n"
            "check 4 0D [12345]\n"
            "check 5 0D [abc]\n"
            "return 0D\n"
            "check 3 1B [     5]\n"
            "return 1B\n"
            "field 1 closed [00012]\n"
            "field 2 closed [CLOSED]\n"
            "field 3 open [     5]\n"
            "field 4 open [12345]\n"
            "field 5 open [abc]\n");
  EXPECT_EQ(out.line(0).substr(0, 15), " Key    [00012]");
  EXPECT_EQ(out.line(2).substr(0, 16), " Count  [     5]");
  EXPECT_EQ(out.line(3).substr(0, 20), " Amount [    123.45]");
}

TEST_F(FormTest, ChecksKeepTheUserInTheFieldWhateverTheKey) {
  // Blank key field refused with Enter, then 00099 refused with F10; 7 accepted
  // with Tab. In the count field 0 is refused with F9 and accepted with F7,
  // which ends the form at once.
  Outcome out = runForm("<Enter>99<F10>7<Tab>0<F9><F7><Esc>");
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out,
            "check 1 0D [     ]\n"
            "check 1 14 [00099]\n"
            "check 1 09 [00007]\n"
            "check 3 1D [     0]\n"
            "check 3 07 [     0]\n"
            "return 07\n"
            "check 1 1B [00007]\n"
            "return 1B\n"
            "field 1 open [00007]\n"
            "field 2 closed [CLOSED]\n"
            "field 3 open [     0]\n"
            "field 4 open [12345]\n"
            "field 5 open []\n");
  EXPECT_NE(out.screenlog.find("Enter Control Number"), std::string::npos);
  EXPECT_NE(out.screenlog.find("Item not in file"), std::string::npos);
  EXPECT_NE(out.screenlog.find("Use F7 to Delete record"), std::string::npos);
}

TEST_F(FormTest, BackwardKeysAndGoingRound) {
  Outcome out = runForm("7<Tab><Up><Shift+Tab><Down><Esc>");
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out.substr(0, out.out.find("field 1")),
            "check 1 09 [00007]\n"
            "check 3 0B []\n"
            "check 1 10F [00007]\n"  // Shift+Tab from the first open field:
                                     // round to field 5
            "check 5 0A []\n"        // Down from the last: round to field 1
            "check 1 1B [00007]\n"
            "return 1B\n");
}

TEST_F(FormTest, HelpAppearsAndGoesAgain) {
  // F2 in field 5 (offset 0); the key that closes the window is not typed into
  // the field. F2 in field 4, which has no help offset, only says so.
  Outcome out = runForm("1<Tab><Tab><Tab><F2>xhi<Shift+Tab><F2><Esc>");
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_NE(out.screenlog.find("HELP TOPIC ONE"), std::string::npos);
  EXPECT_NE(out.screenlog.find("for the text field"), std::string::npos);
  EXPECT_EQ(out.screenlog.find("HELP TOPIC TWO"), std::string::npos);
  EXPECT_FALSE(out.shows("HELP TOPIC"));
  EXPECT_TRUE(out.shows("No help for this field"));
  EXPECT_EQ(out.line(4).substr(0, 21), " Text   [hi         ]");
  EXPECT_NE(out.out.find("field 5 open [hi]"), std::string::npos);

  out = runForm("1<Tab><F2>x<Esc>");  // field 3: the topic at offset 64
  EXPECT_NE(out.screenlog.find("HELP TOPIC TWO"), std::string::npos);
  // Its widest line stands inside the frame, a blank on either side.
  EXPECT_NE(out.screenlog.find("\n║ " + kWidestHelpLine + " ║\n"), std::string::npos);
  EXPECT_FALSE(out.shows("HELP TOPIC"));
}

TEST_F(FormTest, MissingHelpFileIsAMessageNotAnEnd) {
  Outcome out = corvasel_test::runProgram({.program = "toolkit_probe",
                                           .args = {"form", "probe.crt", "nothere.hlp"},
                                           .keys = "1<Tab><F2>5<Esc>",
                                           .cwd = dir_.path()});
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_TRUE(out.shows("Cannot find Help file"));
  EXPECT_NE(out.out.find("check 3 1B [     5]"), std::string::npos);
}

TEST_F(FormTest, EditFieldAloneEvenWhenClosed) {
  Outcome out = editField(2, "XY<Enter>");
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_NE(out.out.find("check 2 0D [XYOSED]\nreturn 0D\n"), std::string::npos) << out.out;

  // Insert mode, End, Backspace, Home, Del.
  out = editField(2, "<Ins>AB<End><Backspace><Home><Del><Enter>");
  EXPECT_NE(out.out.find("check 2 0D [BCLOSE]\nreturn 0D\n"), std::string::npos) << out.out;

  out = editField(5, "ab<F4>");
  EXPECT_NE(out.out.find("check 5 04 [ab]\nreturn 04\n"), std::string::npos) << out.out;

  // Home and End move inside the field; Page Down ends the edit and is returned.
  out = editField(5, "bc<Home>a<End>d<PgDn>");
  EXPECT_NE(out.out.find("check 5 151 [acd]\nreturn 151\n"), std::string::npos) << out.out;
}

TEST_F(FormTest, NumberAndMoneyFieldsTakeOnlyNumbers) {
  // Letters are refused as they are typed; "1-2" is refused when leaving,
  // before the check.
  Outcome out = editField(3, "1-2<Enter>-1x2<Enter>");
  EXPECT_NE(out.out.find("check 3 0D [   -12]\nreturn 0D\n"), std::string::npos) << out.out;
  EXPECT_EQ(out.out.find("check 3 0D [  1-2]"), std::string::npos);
  EXPECT_NE(out.screenlog.find("Enter a number"), std::string::npos);

  // The first character typed replaces the old amount; the buffer gets cents.
  out = editField(4, "1.234<Enter>99999<Enter>7.5<Enter>");
  EXPECT_NE(out.screenlog.find("Enter an amount such as 12.34"), std::string::npos);
  EXPECT_NE(out.screenlog.find("Amount too large for this field"), std::string::npos);
  EXPECT_NE(out.out.find("check 4 0D [   750]\nreturn 0D\n"), std::string::npos) << out.out;
  EXPECT_EQ(out.line(3).substr(0, 20), " Amount [      7.50]");
}

}  // namespace
