// The printer check run before every command that prints or posts.
#pragma once

namespace shell {

// True when the printer is ready (at once with the R option); false when the user gave up with
// Escape. While the printer is not ready a box says so and the status is polled (with a short
// pause between polls); any key but Escape is read and dropped.
bool checkPrinter();

}  // namespace shell
