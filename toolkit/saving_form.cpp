#include "toolkit/saving_form.h"

#include "toolkit/console_kit.h"
#include "toolkit/key_map.h"

namespace toolkit {

namespace {

class SavingForm {
 public:
  SavingForm(Form& form, const SavingFormRules& rules) : form_(form), rules_(rules) {}

  void run() {
    using Keys = KeyMap<SavingForm, bool>;
    static constexpr Keys::Binding kBindings[] = {
        {key::kEscape, &SavingForm::escape},
        {key::kEnter, &SavingForm::save},
        {key::kF10, &SavingForm::save},
    };
    static constexpr Keys kKeys(kBindings, &SavingForm::passOver);
    while (!kKeys.run(*this, form_.run(first_))) {
    }
  }

 private:
  // Each returns whether the form ends.
  bool escape() {
    if (!rules_.changed()) return true;
    const int answer = form_.ask(rules_.save_question);
    if (answer == 'N') return true;
    if (answer != 'Y') return false;  // Escape: back to the form
    return save();
  }
  bool save() {
    const int back_to = rules_.save();
    if (back_to == 0) return true;
    first_ = back_to;
    return false;
  }
  bool passOver() { return false; }

  Form& form_;
  const SavingFormRules& rules_;
  int first_ = 1;  // the field the form starts at: 1, or the one a failed save went back to
};

}  // namespace

void runSavingForm(Form& form, const SavingFormRules& rules) { SavingForm(form, rules).run(); }

}  // namespace toolkit
