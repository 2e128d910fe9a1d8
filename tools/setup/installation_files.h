// The installation files (screen templates and help files of data/), built into setup.
#pragma once

#include <cstddef>
#include <span>

namespace setup {

struct InstallationFile {
  const char* name;            // file name in the installation directory ("salescrn.crt")
  const unsigned char* bytes;  // its contents
  size_t size;
};

// Every file of data/ when the program was built, in name order.
std::span<const InstallationFile> installationFiles();

}  // namespace setup
