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
std::string g_created_path;  // set in the process that created the segment

MachineState* mapFile(int fd) {
  void* p = mmap(nullptr, sizeof(MachineState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : static_cast<MachineState*>(p);
}

// Attaches to the parent's segment named in the environment, if it is one.
MachineState* attachInherited() {
  const char* path = std::getenv(kEnvName);
  if (!path || !*path) return nullptr;
  int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  MachineState* state = nullptr;
  if (fstat(fd, &st) == 0 && st.st_size == static_cast<off_t>(sizeof(MachineState))) {
    state = mapFile(fd);
    if (state && std::memcmp(state->magic, kMagic, sizeof kMagic) != 0) {
      munmap(state, sizeof(MachineState));
      state = nullptr;
    }
  }
  close(fd);
  return state;
}

// A blank screen (attribute 07h), cursor at the top left, script at its start.
void initialise(MachineState* state) {
  std::memset(state, 0, sizeof *state);
  std::memcpy(state->magic, kMagic, sizeof kMagic);
  for (int i = 0; i < 2000; ++i) {
    state->cells[2 * i] = ' ';
    state->cells[2 * i + 1] = 0x07;
  }
}

// A fresh segment, named in the environment for the children.
MachineState* createSegment() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/corvasel-machine-XXXXXX";
  int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return nullptr;
  MachineState* state = nullptr;
  if (ftruncate(fd, sizeof(MachineState)) == 0) state = mapFile(fd);
  close(fd);
  if (!state) {
    unlink(path.c_str());
    return nullptr;
  }
  initialise(state);
  setenv(kEnvName, path.c_str(), 1);
  g_created_path = path;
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
  return !g_created_path.empty();
}

void detachMachine() {
  if (!g_created_path.empty()) {
    unlink(g_created_path.c_str());
    unsetenv(kEnvName);
    g_created_path.clear();
  }
}

}  // namespace platform
