// Runs the uninstaller's window inside the test process, with a second thread that acts as the user:
// it answers dialogs, presses the window's buttons, and closes the window at the end.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ownership/Ownership.h"

class TfrmUnTavelin;

namespace formrun {

// The deletion road the windows of these tests are made with: UNINSTALL_TEST_ROAD=listing (the
// listing marks links, as on Windows) or =handle (every file checked through a handle, as under
// Wine) picks one; otherwise the one this system needs, as the program's entry passes it.
ownership::DeletionRoad Road();
// Whether that road trusts listings that cannot show a file link: the listing road under Wine,
// where a link to a file made from the Linux side lists as a plain file. Only trees without such
// links are exact there.
bool RoadMissesUnixFileLinks();

struct Action {
  enum Kind { AnswerDialog, PressButton, Key, NoteFocus, WaitForDialog, CloseBox } kind;
  std::string caption;  // dialog caption (AnswerDialog, WaitForDialog)
  std::string button;   // button text; "A|B" presses the first of them the dialog has
  unsigned key = 0;     // Key: a virtual key, or with `alt` a character
  bool alt = false;
};

inline Action Dialog(const std::string& caption, const std::string& button) {
  return {Action::AnswerDialog, caption, button};
}
inline Action Press(const std::string& button) { return {Action::PressButton, "", button}; }
// A key pressed on whatever has the focus in the window's thread, as the keyboard sends it.
inline Action Key(unsigned virtualKey) { return {Action::Key, "", "", virtualKey, false}; }
inline Action AltKey(char letter) { return {Action::Key, "", "", static_cast<unsigned>(letter), true}; }
// Records the text of the focused control in Outcome::focus.
inline Action NoteFocus() { return {Action::NoteFocus, "", ""}; }
// The window's close box, as the system reports a click on it.
inline Action CloseBox() { return {Action::CloseBox, "", ""}; }
// Waits until a dialog with that caption is up, answering nothing.
inline Action Await(const std::string& caption) { return {Action::WaitForDialog, caption, ""}; }

struct Outcome {
  std::vector<std::string> statuses;     // every caption set on the label, in order
  std::vector<std::string> dialogTexts;  // the text of each dialog answered
  std::vector<std::string> errors;       // errLog at the end
  bool allActionsDone = false;
  bool closedByItself = false;  // the window closed without the user's Close
  bool errorListShown = false;  // errLog and "&Close" visible when the actions were done
  bool yesVisible = false;
  std::vector<std::string> focus;  // what NoteFocus saw
  std::string road;                // the deletion road, as the window's unit names it
  int exitCode = -1;               // the exit code the program's process would end with
};

// Creates the window with these arguments, runs it, performs the actions in order and ends the
// window: if it stays open after the last action, the user presses "&Close" (or closes it). A start
// that shows no window ("go /S") runs as the program runs it, without the message loop; nobody acts.
Outcome Run(const std::vector<std::string>& arguments, const std::vector<Action>& actions);

// The same, calling `onStatus` on the window's thread with every status the label shows, before it
// is painted: the moment to change the world under the run.
Outcome Run(const std::vector<std::string>& arguments, const std::vector<Action>& actions,
            const std::function<void(const std::string&)>& onStatus);

// The same, handing `onStatus` the window that runs too, for a test that works it from within.
using StatusWatcher = std::function<void(TfrmUnTavelin& form, const std::string& status)>;
Outcome Run(const std::vector<std::string>& arguments, const std::vector<Action>& actions,
            const StatusWatcher& onStatus);

}  // namespace formrun
