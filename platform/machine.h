// The machine segment: state that every process of a session shares, as DOS programs share one
// PC. A small anonymous file mapped by each process; the first process of a session creates it
// and hands its descriptor to the children (inherited, named in CORVASEL_MACHINE as "fd:N").
// Internal to the platform.
//
// Layout (host byte order; written only by this code):
//   offset  size  field
//   0       8     magic "CORVMACH"
//   8       4000  text screen cells (character, attribute)
//   4008    4     cursor column
//   4012    4     cursor row
//   4016    4     cursor shape (0 normal, 1 hidden)
//   4020    4     key script position: index of the next key entry of the script
//   4024    4     bell pending (1 = ring at the next draw)
//   4028    4     video mode (BIOS service 0Fh): 3, or CORVASEL_VIDEO_MODE of the first process
//   4032    512   where the session printed last (printer.h), zero-terminated; "" for nothing
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct MachineState {
  char magic[8];
  uint8_t cells[4000];
  int32_t cursor_x;
  int32_t cursor_y;
  int32_t cursor_shape;
  uint32_t key_position;
  uint32_t bell_pending;
  int32_t video_mode;
  char print_destination[512];
};
static_assert(sizeof(MachineState) == 4544);
static_assert(offsetof(MachineState, cells) == 8 && offsetof(MachineState, key_position) == 4020 &&
              offsetof(MachineState, video_mode) == 4028 &&
              offsetof(MachineState, print_destination) == 4032);

// The session's state, attached on first use.
MachineState& machine();

// True in the process that created the segment (the session's first process).
bool machineCreatedHere();

// Detaches (the segment goes when the last process that maps it ends).
void detachMachine();

}  // namespace platform
