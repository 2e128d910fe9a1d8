#include "shell/printer_check.h"

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "toolkit/menu_keys.h"
#include "shell/shell_state.h"
#include "shell/windows.h"
#include "toolkit/screen_module.h"

namespace shell {

namespace {
constexpr char kChecking[] = " Checking printer status - Press <ESC>ape to Abort";
constexpr char kAvailable[] = "Printer available?:\t%s";
constexpr char kYes[] = "YES              ";
constexpr char kNo[] = "NO! Check Printer...";

// The ready rule of the BIOS printer status byte: no time-out, I/O error or out of paper, and
// selected and not busy.
bool printerReady(int status) {
  namespace bits = platform::printer_bits;
  constexpr int kFaults = bits::kTimeOut | bits::kIoError | bits::kOutOfPaper;
  constexpr int kNeeded = bits::kSelected | bits::kNotBusy;
  return (status & kFaults) == 0 && (status & kNeeded) == kNeeded;
}

}  // namespace

bool checkPrinter() {
  if (shellState().r_option) return true;
  openFrame(10, 15, 70, 20, colour::kBrightWhite, colour::kBlack, true);
  toolkit::scr::setCursor(11, 15);
  platform::errWrite(kChecking);
  bool shown_ready = true;
  for (;;) {
    bool ready = printerReady(platform::printerStatus());
    if (ready != shown_ready) {
      toolkit::scr::setCursor(11, 17);
      platform::conPrintf(kAvailable, ready ? kYes : kNo);
      shown_ready = ready;
    }
    // Ready is tested before the keyboard so that keys typed ahead for the command (its store
    // choice) are not taken by the check.
    if (ready) {
      closeFrame();
      return true;
    }
    if (platform::keyWaiting() && toolkit::menuKey() == toolkit::menu_key::kEscape) {
      closeFrame();
      return false;
    }
    platform::pollPause();
  }
}

}  // namespace shell
