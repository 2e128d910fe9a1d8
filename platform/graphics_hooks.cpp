/*
 * Builds the one hook table on first call, ready for static initialisers.
 */
#include "platform/graphics_hooks.h"

namespace platform::graphics_hooks {

Hooks& hooks() {
  static Hooks h;
  return h;
}

}  // namespace platform::graphics_hooks
