// Helper program for the platform service tests.
//   svc_probe print TEXT   prints TEXT on the printer stream and ends (the stream closes at exit)
//   svc_probe ARGS...      writes its whole argument vector, "[arg]" a line, to argv.out in the
//                          current directory and ends with status $SVC_PROBE_STATUS (default 0)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/printer.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "print") == 0) {
    platform::startProgram(argv[0]);
    return platform::printerWrite(argv[2]) ? 0 : 1;
  }
  std::FILE* out = std::fopen("argv.out", "wb");
  if (out == nullptr) return 120;
  for (int i = 0; i < argc; ++i) std::fprintf(out, "[%s]\n", argv[i]);
  std::fclose(out);
  const char* status = std::getenv("SVC_PROBE_STATUS");
  return status != nullptr ? std::atoi(status) : 0;
}
