/*
 * Checks that key script text parses into the right entries and that the code page 437 conversion
 * agrees with itself in both directions. One table pairs scripts with the exact entries they must
 * give, and a list holds scripts that must be refused with a message. The last test then takes the
 * conversion through its byte values.
 */
#include "platform/keyscript.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace platform {
namespace {

struct ScriptCase {
  const char* script;
  // Compared whole, so order and count matter; members left out of an entry take their defaults.
  std::vector<ScriptEntry> expected;
};

TEST(KeyScript, ParsesCharactersAndNamedKeys) {
  // Line ends yield no entry: "a\nb\r\n" gives two. A '>' outside a name stands for itself, so
  // "<lt>>" gives '<' and '>'.
  const ScriptCase cases[] = {
      {"aZ1", {{{'a', 0x1E}}, {{'Z', 0x2C}}, {{'1', 0x02}}}},
      {"<Enter><Esc><Tab><Backspace>",
       {{{0x0D, 0x1C}}, {{0x1B, 0x01}}, {{0x09, 0x0F}}, {{0x08, 0x0E}}}},
      {"<F1><F10><Up><Down><Left><Right>",
       {{{0, 0x3B}}, {{0, 0x44}}, {{0, 0x48}}, {{0, 0x50}}, {{0, 0x4B}}, {{0, 0x4D}}}},
      {"<Home><End><PgUp><PgDn><Ins><Del>",
       {{{0, 0x47}}, {{0, 0x4F}}, {{0, 0x49}}, {{0, 0x51}}, {{0, 0x52}}, {{0, 0x53}}}},
      {"<Ctrl+Left><Ctrl+Right><Ctrl+Home><Ctrl+End>",
       {{{0, 0x73}}, {{0, 0x74}}, {{0, 0x77}}, {{0, 0x75}}}},
      {"<Alt+X><alt+a><Shift+Tab>", {{{0, 0x2D}}, {{0, 0x1E}}, {{0, 0x0F}}}},
      {"<lt>>", {{{'<', 0x33}}, {{'>', 0x34}}}},
      {"a\nb\r\n", {{{'a', 0x1E}}, {{'b', 0x30}}}},
      {"<Idle>x", {{{}, true}, {{'x', 0x2D}}}},
      {"é▒", {{{0x82, 0}}, {{0xB1, 0}}}},
      {" ", {{{' ', 0x39}}}},
      {"a<Signal:/tmp/x y><await:go>b",
       {{{'a', 0x1E}},
        {{}, false, ScriptStep::kSignal, "/tmp/x y"},
        {{}, false, ScriptStep::kAwait, "go"},
        {{'b', 0x30}}}},
  };
  for (const auto& c : cases) {
    std::vector<ScriptEntry> entries;
    std::string error;
    ASSERT_TRUE(parseKeyScript(c.script, &entries, &error)) << c.script << ": " << error;
    EXPECT_EQ(entries, c.expected) << c.script;
  }
}

TEST(KeyScript, RefusesUnknownNames) {
  // A line break is skipped between keys but spoils a name, as in "<Ent\ner>".
  for (const char* bad : {"<Foo>", "ab<F11>", "<Alt+1>", "<Enter", "<Ent\ner>", "<Signal:>",
                          "<Await>"}) {
    std::vector<ScriptEntry> entries;
    std::string error;
    EXPECT_FALSE(parseKeyScript(bad, &entries, &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
  std::vector<ScriptEntry> entries;
  std::string error;
  parseKeyScript("<Bogus>", &entries, &error);
  EXPECT_NE(error.find("<Bogus>"), std::string::npos);
  // A character the PC cannot type is named by its code point.
  EXPECT_FALSE(parseKeyScript("ab€", &entries, &error));
  EXPECT_NE(error.find("U+20AC"), std::string::npos) << error;
}

TEST(Cp437, EveryByteRoundTrips) {
  // Starts at 1 because byte 0 reads as a space, which turns back into 20h, not 0.
  for (int b = 1; b < 256; ++b) {
    EXPECT_EQ(unicodeToCp437(cp437ToUnicode(static_cast<uint8_t>(b))), b) << b;
  }
  EXPECT_EQ(cp437ToUnicode(0), U' ');
  EXPECT_EQ(cp437ToUnicode(0xC9), U'╔');
  EXPECT_EQ(cp437ToUnicode(0xB1), U'▒');
  EXPECT_EQ(unicodeToCp437(U'€'), -1);
}

}  // namespace
}  // namespace platform
