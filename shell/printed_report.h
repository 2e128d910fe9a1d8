// After a menu command has printed: where the report went, and the report viewer for a report
// printed to a file.
#pragma once

namespace shell {

// Forgets where the session printed last; called before a command's program starts.
void forgetPrintedReport();

// When the program just run printed, a box telling where the report went. For a report file:
// "V" opens it in rptview, any other key goes back to the menu; for a command or a PDF file, a
// key goes back.
void offerPrintedReport();

}  // namespace shell
