// histgraf: the sales history of one store, or of the stores combined, item by item as a bar
// chart on the graphics screen, in control-number order, with the statistics of the item shown.
//
//   histgraf STORE [TITLE]     STORE "1" to "5" or "ALL"; TITLE the store title on each graph
//
// Keys on the graph: N, n, Down, PgDn the next item; P, p, Up, PgUp the previous one; F, f find
// an item by control number; X, x, Escape leave; any other key the statistics of the item shown,
// then the next item. Nothing is written to any file.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/exit_status.h"
#include "common/graph_settings.h"
#include "common/history_file.h"
#include "history/histgraf/graph_screen.h"
#include "history/histgraf/statistics_screen.h"
#include "history/histgraf/texts.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/program.h"
#include "storage/transaction.h"
#include "toolkit/console_kit.h"
#include "toolkit/key_map.h"
#include "toolkit/line_input.h"
#include "toolkit/text_values.h"

namespace {

namespace gfx = platform::graphics;
namespace key = toolkit::key;
using namespace histgraf;

using common::kStatusOk;
using common::kStatusFailed;

constexpr size_t kFindLength = 5;

[[noreturn]] void failWithKey(const std::string& message) {
  platform::conWrite(message);
  toolkit::pause();
  toolkit::endProgram(kStatusFailed);
}

// A refusal that ends the program: on a cleared screen, on rows of its own, until a key (started
// from the menu, the menu would come back over it at once).
[[noreturn]] void refuseWithKey(const char* message) {
  toolkit::clearScreen();
  platform::conWrite(std::string(text::kRefusalRows) + message + "\n" + text::kPressAnyKey);
  failWithKey("");
}

// The loop over the control-number index with one current item.
class Graph {
 public:
  Graph(common::HistoryFile& history, int first_year, std::string title)
      : history_(history), first_year_(first_year), title_(std::move(title)) {}

  void run() {
    uint32_t record = 0;
    check(history_.byControl().first(&record, &shown_key_));
    if (record == 0) {
      if (!waitForItems()) return;
    } else {
      show(record);
    }
    commandLoop();
  }

 private:
  using Keys = toolkit::KeyMap<Graph, bool>;

  // The commands; any other key opens the statistics. Each says whether the loop goes on.
  static const Keys& keys() {
    static constexpr Keys::Binding kBindings[] = {
        {'N', &Graph::next},           {'n', &Graph::next},
        {key::kDown, &Graph::next},    {key::kPgDn, &Graph::next},
        {'P', &Graph::previous},       {'p', &Graph::previous},
        {key::kUp, &Graph::previous},  {key::kPgUp, &Graph::previous},
        {'F', &Graph::findItem},       {'f', &Graph::findItem},
        {'X', &Graph::leave},          {'x', &Graph::leave},
        {key::kEscape, &Graph::leave},
    };
    static constexpr Keys kKeys(kBindings, &Graph::statistics);
    return kKeys;
  }

  void commandLoop() {
    while (keys().run(*this, toolkit::readKey())) {
    }
  }

  bool next() { return step(true); }
  bool previous() { return step(false); }
  bool findItem() {
    find();
    return true;
  }
  bool leave() { return false; }
  bool statistics() {
    if (shown_) runStatistics(*shown_);
    return step(true);
  }

  // Steps the index and shows that item; past an end the message, a key, and the item at that
  // end again. False when the user left a history that has become empty.
  bool step(bool forward) {
    uint32_t record = move(forward);
    if (record == 0) {
      platform::conWrite(forward ? text::kEndOfFile : text::kBeginningOfFile);
      toolkit::pause();
      record = move(!forward);
    }
    if (record == 0) return waitForItems();
    show(record);
    return true;
  }

  uint32_t move(bool forward) {
    uint32_t record = 0;
    storage::BtreeIndex& index = history_.byControl();
    check(forward ? index.next(&record, &shown_key_) : index.previous(&record, &shown_key_));
    return record;
  }

  // An empty control-number index has no item to show: the notice, until the user leaves
  // (false) or a transfer has filled the index meanwhile (true).
  bool waitForItems() {
    shown_.reset();
    drawNotice(text::kNoItems, nextPage());
    for (;;) {
      if (keys().find(toolkit::readKey()) == &Graph::leave) return false;
      uint32_t record = 0;
      check(history_.byControl().first(&record, &shown_key_));
      if (record != 0) {
        show(record);
        return true;
      }
    }
  }

  // The find prompt until a control number in the index is typed (or Escape takes the user
  // back to the item shown).
  void find() {
    for (;;) {
      platform::conWrite(text::kFindPrompt);
      toolkit::LineInputRules rules;
      rules.max_length = kFindLength;
      rules.ends_when_full = true;
      rules.erase_fill = '_';
      rules.accepts = [](std::string_view, int code) { return toolkit::isPrintable(code); };
      std::optional<std::string> line = toolkit::inputLine(rules);
      if (!line) {
        showAgain();
        return;
      }
      std::string typed = *line;
      typed.resize(kFindLength, ' ');
      std::string wanted = toolkit::zeroFilledKey(typed, kFindLength);
      bool found = false;
      uint32_t record = 0;
      check(history_.byControl().search(wanted, &found, &record));
      if (found) {
        shown_key_ = wanted;
        show(record);
        return;
      }
      platform::conWrite(text::kNotCurrent);
    }
  }

  // The item shown before the find, with the index back at it.
  void showAgain() {
    bool found = false;
    uint32_t record = 0;
    check(history_.byControl().search(shown_key_, &found, &record));
    if (found) {
      show(record);
    } else {
      step(true);
    }
  }

  // Reads record n and draws it on the next page. A record that cannot be read in full is not
  // graphed: its page tells so.
  void show(uint32_t n) {
    common::HistoryRecord record;
    platform::Status status = history_.read(n, &record);
    if (!status && status.code != 0) {
      gfx::setMode(gfx::Mode::kText);
      platform::errPrintf("%s: %s\n", text::kFseekFailed, status.message.c_str());
      toolkit::endProgram(kStatusFailed);
    }
    if (!status) {
      shown_.reset();
      char message[64];
      std::snprintf(message, sizeof message, text::kUnreadableRecord, n);
      drawNotice(message, nextPage());
      return;
    }
    shown_ = record;
    drawItemScreen(record, first_year_, title_, nextPage());
  }

  // The page toggle: the graph goes on page (counter mod 2), and the counter moves on.
  int nextPage() { return counter_++ % 2; }

  // A failing index cannot be walked: the program ends with the reason.
  void check(const platform::Status& status) {
    if (status) return;
    gfx::setMode(gfx::Mode::kText);
    platform::errPrintf("%s\n", status.message.c_str());
    toolkit::endProgram(kStatusFailed);
  }

  common::HistoryFile& history_;
  const int first_year_;
  const std::string title_;
  unsigned counter_ = 0;
  std::optional<common::HistoryRecord> shown_;
  std::string shown_key_;
};

// Start step 2: first_year from the graph settings file.
int readFirstYear(storage::DataDirectory& dir) {
  int first_year = 0;
  platform::Status status;
  switch (common::readFirstYear(dir, &first_year, &status)) {
    case common::GraphSettings::kRead:
      return first_year;
    case common::GraphSettings::kMissing:
      toolkit::clearScreen();
      failWithKey(text::kExtractFirst);
    case common::GraphSettings::kUnreadable:
      break;
  }
  toolkit::clearScreen();
  platform::conPrintf(text::kUnreadableSettings, status.message.c_str());
  toolkit::pause();
  toolkit::endProgram(kStatusFailed);
}

// Start steps 3 and 4: the data file and the control-number index of the store.
std::unique_ptr<common::HistoryFile> openHistory(storage::DataDirectory& dir,
                                                 const std::string& store) {
  bool missing = true;
  platform::Status status;
  std::unique_ptr<common::HistoryFile> history;
  // The store argument names files: only the store arguments of the history are taken.
  if (common::isHistoryStore(store)) {
    history = common::HistoryFile::openForReading(dir, store, &missing, &status);
  }
  if (history) return history;
  if (missing) {
    refuseWithKey(text::kNoData);
  } else {
    platform::errPrintf("%s\n", status.message.c_str());
  }
  toolkit::endProgram(kStatusFailed);
}

// Start step 5: the 16-colour mode, else the 4-colour mode.
void setGraphicsMode() {
  if (gfx::setMode(gfx::Mode::kColour16) || gfx::setMode(gfx::Mode::kColour4)) return;
  refuseWithKey(text::kNoGraphics);
}

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("histgraf");
  if (argc < 2) return kStatusFailed;
  const std::string store = argv[1];
  // Without a title the store argument stands in for it.
  const std::string title = argc > 2 ? argv[2] : store;
  storage::DataDirectory& dir = storage::currentDataDirectory();
  int first_year = readFirstYear(dir);
  std::unique_ptr<common::HistoryFile> history = openHistory(dir, store);
  setGraphicsMode();
  Graph(*history, first_year, title).run();
  history.reset();
  gfx::setMode(gfx::Mode::kText);
  return kStatusOk;
}
