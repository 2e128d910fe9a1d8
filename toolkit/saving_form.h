// The loop of a form that edits one settings file as a whole (the store names, the company
// information): the keys that leave a form, as a key map, and the save question on Escape.
#pragma once

#include <functional>
#include <string_view>

#include "toolkit/forms.h"

namespace toolkit {

struct SavingFormRules {
  std::string_view save_question;  // asked on Escape after a change ("Save changes? Y/N")
  std::function<bool()> changed;   // whether the fields differ from what was found
  // Writes the fields; returns 0 when saved (it shows its own message), else the field to go
  // back to (1-based), the failure shown.
  std::function<int()> save;
};

// Runs `form` from field 1 until the user leaves it. F10, or Enter on the last field, saves and
// ends once the save succeeds. Escape ends at once when nothing changed; after a change it asks
// the save question: Y saves, N ends without saving, Escape goes back to the form. Any other key
// that ends a field is passed over.
void runSavingForm(Form& form, const SavingFormRules& rules);

}  // namespace toolkit
