// Every text the report viewer shows, as its users know them.
#pragma once

namespace viewer::text {

constexpr char kUsage[] = "\nusage:  rptview filename  \n";
constexpr char kReading[] = "\n\t\tReading report file....";
// File name (first 8 characters, padded to 8), first line of the block, first column.
constexpr char kStatusLine[] = "Read Report: %8.8s   Line %d   Col %d   [Press F1 for valid Keys]";
constexpr char kKeyList[] =
    "Arrows, Page Up, Page Down, Home, End, Ctrl+Left, Ctrl+Right, ESC = Quit";
// Blanks written over the status line before the key list.
constexpr int kKeyListBlanks = 71;

}  // namespace viewer::text
