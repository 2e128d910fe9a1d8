// The names of the suite's own files, as far as a program writing a file for the user must know
// them: an export never replaces one of them.
#pragma once

#include <string>

namespace common {

// True for a path whose ending is that of one of the suite's own files: record files, indexes,
// settings, templates, help, the graph settings, the journal, the installation file (".dat",
// ".ndx", ".stx", ".nfo", ".crt", ".hlp", ".gph", ".jnl", ".ini"; in any case). A slip of the
// keyboard in an export's file name must not replace the item master.
bool isSuiteFileName(const std::string& path);

}  // namespace common
