// Modal message dialog with any set of the buttons "&Yes", "&No", "OK" and "Cancel". The stock
// message box cannot pair "&Yes" with "Cancel", so the dialog is a small window of our own.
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
const char* CaptionOf(TMsgDlgBtn button);

}  // namespace toolkit
