// The printer stream.
//
// CORVASEL_PRINTER names the destination: a file path (bytes appended exactly as a printer would
// receive them), "|command" (piped to that command, "|lp -d NAME" for a real printer), or
// "pdf:PATH" (the pages as a PDF document, see printer_pdf.h). Without it, each program run that
// prints writes a new file ../reports/<program>-<YYYYMMDD-HHMMSS>.prn (relative to the current
// directory at the first byte printed), created with the first byte printed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Printer status bits (BIOS printer service, read status).
namespace printer_bits {
constexpr uint8_t kTimeOut = 0x01;
constexpr uint8_t kIoError = 0x08;
constexpr uint8_t kSelected = 0x10;
constexpr uint8_t kOutOfPaper = 0x20;
constexpr uint8_t kNotBusy = 0x80;
}  // namespace printer_bits

// Sends bytes to the printer. They are held back (up to 64 KB) and written when the buffer is
// full (the whole pages held, up to the last form feed), before a blocking key read, before a
// child program starts and at the end; so a write that the destination refuses shows as false
// on that write or on a later one.
// False when the destination cannot be opened or has refused bytes (nothing is retried).
bool printerWrite(std::string_view bytes);

// Writes what is held back; false when the destination refused it or refused earlier bytes.
bool printerFlush();

// Flushes and closes the destination (done at program end too); the next write opens it again
// (for the default destination: a new file).
void printerClose();

// Where the programs of this session printed last: the report file made (relative to the
// directory of the program that printed, "../reports/invsumm-20261220-101500.prn"), the file
// CORVASEL_PRINTER names, "|command" for a command, or the PDF file made for "pdf:PATH". Set when
// a program opens the destination; the menu shell forgets it before it starts a command and
// tells the user afterwards where the command's report went. Empty when nothing was printed
// since, or when the path is too long to be kept.
std::string lastPrintDestination();
void forgetPrintDestination();

// The status byte: 90h (selected, not busy) when the destination can be written, 29h (time-out,
// I/O error, out of paper) when not; CORVASEL_PRINTER_STATUS (two hex digits) overrides it.
uint8_t printerStatus();

}  // namespace platform
