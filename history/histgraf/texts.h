// The texts histgraf shows, as the system has them.
#pragma once

namespace histgraf::text {

inline constexpr char kExtractFirst[] = "\n\n\n\aExtract Sales data first\n";
inline constexpr char kNoData[] = "Sorry, no data in file...Transfer data first";
inline constexpr char kNoGraphics[] = "Sorry, graphics requires CGA/EGA/VGA color Monitor";
inline constexpr char kFseekFailed[] = "Fseek failed";
inline constexpr char kEndOfFile[] = "End of File";
inline constexpr char kBeginningOfFile[] = "Beginning of File";
inline constexpr char kFindPrompt[] = "\nEnter Control Number to locate: _____\b\b\b\b\b";
inline constexpr char kNotCurrent[] = "\nNumber not Current";

// The item screen.
inline constexpr char kNoSales[] = "No Sales Data of File";
inline constexpr char kMonths[] = "  JanFebMarAprMyJunJulAugSepOctNovDec";
inline constexpr char kYears[] = " %2.2d     %2.2d     %2.2d     %2.2d     %2.2d ";
inline constexpr char kItemLine[] = "%s %s";
inline constexpr char kStockLine[] = " Stk#: %s  Vendor: %s";
inline constexpr char kNumber[] = "%d";

// Our own: a history without items, a record that cannot be read, a graph settings file that
// holds no year.
inline constexpr char kNoItems[] = "No items in this history";
inline constexpr char kUnreadableRecord[] = "History record %u cannot be read";
inline constexpr char kUnreadableSettings[] = "\n\n\n\aCannot read CORVASEL.GPH: %s\n";
// Before a refusal that ends the program, and after it.
inline constexpr char kRefusalRows[] = "\n\n\n\a";
inline constexpr char kPressAnyKey[] = "Press any key";

// The statistics screens.
inline constexpr char kTooFew[] = "Too Few Data Points";
inline constexpr char kBasicHeading[] = "    ___Basic statistics____ \n";
inline constexpr char kAverage[] = "Average: %f\n";
inline constexpr char kDeviation[] = "Std Dev: %f\n";
inline constexpr char kMedian[] = "Median:  %f\n";
inline constexpr char kMode[] = "Mode:    %f\n\n";
inline constexpr char kRegressionHeading[] = "    ___Regression Line_____ \n";
inline constexpr char kEquation[] = "\n  ____Regression equation____\n Y = %f + %f * X\n\n";
inline constexpr char kCorrelation[] = "Correlation Coefficient: %f\n\n";
inline constexpr char kAxisMark[] = "-";

}  // namespace histgraf::text
