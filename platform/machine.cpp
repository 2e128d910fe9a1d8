#include "platform/machine.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {
namespace {

constexpr char kMagic[8] = {'C', 'O', 'R', 'V', 'M', 'A', 'C', 'H'};
constexpr const char* kEnvName = "CORVASEL_MACHINE";

MachineState* g_state = nullptr;
bool g_created = false;  // this process created the segment

MachineState* mapFile(int fd) {
  void* p = mmap(nullptr, sizeof(MachineState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : static_cast<MachineState*>(p);
}

// Attaches to the parent's segment named in the environment ("fd:N", a descriptor the children
// inherit), if it is one.
MachineState* attachInherited() {
  const char* name = std::getenv(kEnvName);
  if (!name || std::strncmp(name, "fd:", 3) != 0) return nullptr;
  char* end = nullptr;
  long fd = std::strtol(name + 3, &end, 10);
  if (*end != '\0' || fd < 0) return nullptr;
  struct stat st;
  if (fstat(static_cast<int>(fd), &st) != 0 ||
      st.st_size != static_cast<off_t>(sizeof(MachineState)))
    return nullptr;
  MachineState* state = mapFile(static_cast<int>(fd));
  if (state && std::memcmp(state->magic, kMagic, sizeof kMagic) != 0) {
    munmap(state, sizeof(MachineState));
    state = nullptr;
  }
  return state;
}

// The video mode the session starts in: 3, or CORVASEL_VIDEO_MODE (0-255) when set.
int32_t startingVideoMode() {
  const char* v = std::getenv("CORVASEL_VIDEO_MODE");
  if (!v || !*v) return 3;
  char* end = nullptr;
  long m = std::strtol(v, &end, 10);
  return (*end == '\0' && m >= 0 && m <= 255) ? static_cast<int32_t>(m) : 3;
}

// A blank screen (attribute 07h), cursor at the top left, script at its start.
void initialise(MachineState* state) {
  std::memset(state, 0, sizeof *state);
  std::memcpy(state->magic, kMagic, sizeof kMagic);
  for (int i = 0; i < 2000; ++i) {
    state->cells[2 * i] = ' ';
    state->cells[2 * i + 1] = 0x07;
  }
  state->video_mode = startingVideoMode();
}

// A fresh segment: an anonymous file that the children inherit (so nothing is left behind when
// a process is killed), named in the environment for them.
MachineState* createSegment() {
  int fd = memfd_create("corvasel-machine", 0);
  if (fd < 0) return nullptr;
  MachineState* state = nullptr;
  if (ftruncate(fd, sizeof(MachineState)) == 0) state = mapFile(fd);
  if (!state) {
    close(fd);
    return nullptr;
  }
  initialise(state);
  setenv(kEnvName, ("fd:" + std::to_string(fd)).c_str(), 1);
  g_created = true;
  return state;
}

}  // namespace

MachineState& machine() {
  if (!g_state) g_state = attachInherited();
  if (!g_state) g_state = createSegment();
  if (!g_state) {
    // Without shared memory the program still works alone.
    static MachineState private_state;
    std::fprintf(stderr, "warning: no shared screen segment; running alone\n");
    g_state = &private_state;
    initialise(g_state);
  }
  return *g_state;
}

bool machineCreatedHere() {
  machine();
  return g_created;
}

void detachMachine() {
  if (g_created) unsetenv(kEnvName);
}

}  // namespace platform
