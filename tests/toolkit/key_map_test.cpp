// Key maps: a bound key runs its method, any other key the default one, and a method's result
// comes back through run().
#include "toolkit/key_map.h"

#include <gtest/gtest.h>

#include <string>

#include "toolkit/console_kit.h"

namespace {

struct Owner {
  std::string ran;
  int save() {
    ran += "S";
    return 10;
  }
  int leave() {
    ran += "L";
    return 20;
  }
  int other() {
    ran += "?";
    return 0;
  }
};

using Keys = toolkit::KeyMap<Owner, int>;
constexpr Keys::Binding kBindings[] = {
    {toolkit::key::kF10, &Owner::save},
    {toolkit::key::kEnter, &Owner::save},
    {toolkit::key::kEscape, &Owner::leave},
    {toolkit::key::kF10, &Owner::leave},  // bound twice: the first binding counts
};
constexpr Keys kKeys(kBindings, &Owner::other);

TEST(KeyMap, BoundKeysRunTheirMethodAndEveryOtherKeyTheDefault) {
  struct Case {
    int key;
    const char* ran;
    int result;
  };
  const Case cases[] = {
      {toolkit::key::kF10, "S", 10},   {toolkit::key::kEnter, "S", 10},
      {toolkit::key::kEscape, "L", 20}, {toolkit::key::kF1, "?", 0},
      {'a', "?", 0},                   {toolkit::key::kNoKey, "?", 0},
  };
  for (const Case& c : cases) {
    Owner owner;
    EXPECT_EQ(kKeys.run(owner, c.key), c.result) << c.key;
    EXPECT_EQ(owner.ran, c.ran) << c.key;
  }
  static_assert(kKeys.find(toolkit::key::kEscape) == &Owner::leave);
}

}  // namespace
