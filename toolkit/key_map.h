// A key map: which method of its owner a key runs, as a table of {key, &Owner::method} pairs,
// with one method for every key not in the table. The form programs keep their keys this way, so
// that a program's key list reads as data beside the methods it names.
#pragma once

#include <span>

namespace toolkit {

template <typename Owner, typename Result = void>
class KeyMap {
 public:
  using Method = Result (Owner::*)();
  struct Binding {
    int key;
    Method method;
  };

  // REQUIRES: `bindings` outlives the map (a static table). A key bound twice runs its first
  // method.
  constexpr KeyMap(std::span<const Binding> bindings, Method otherwise)
      : bindings_(bindings), otherwise_(otherwise) {}

  // The method bound to `key`, or the default one.
  constexpr Method find(int key) const {
    for (const Binding& b : bindings_) {
      if (b.key == key) return b.method;
    }
    return otherwise_;
  }

  // Runs the method for `key` on `owner` and returns what it returns.
  Result run(Owner& owner, int key) const { return (owner.*find(key))(); }

 private:
  std::span<const Binding> bindings_;
  Method otherwise_;
};

}  // namespace toolkit
