// Modal message dialog with any set of the buttons "&Yes", "&No", "OK" and "Cancel". The stock
// message box cannot pair "&Yes" with "Cancel", so the dialog is laid out here, in a window of the
// system's dialog class: screen readers know it as a dialog and read its text as it opens. It
// plays the message box's sound of its kind, and the focus is on its default button.
#pragma once

#include <string>
#include <vector>

namespace toolkit {

enum class TMsgDlgType { Confirmation, Information };  // captions "Confirm" and "Information"
enum class TMsgDlgBtn { Yes, No, OK, Cancel };
enum class TModalResult { None, Yes, No, OK, Cancel };

// Shows the dialog over the active window and returns the button pressed. The first button is the
// default; Escape and the close box answer "Cancel", else "&No", else the only button there is.
TModalResult MessageDlg(const std::string& text, TMsgDlgType type, const std::vector<TMsgDlgBtn>& buttons);

const char* CaptionOf(TMsgDlgType type);
unsigned SoundOf(TMsgDlgType type);  // the MessageBeep kind: MB_ICONQUESTION or MB_ICONASTERISK
const char* CaptionOf(TMsgDlgBtn button);

}  // namespace toolkit
