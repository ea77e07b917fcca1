#include "toolkit/window/Application.h"

#include "toolkit/window/Forms.h"

namespace toolkit {

namespace {
// Well within the system's patience (5 s) and the user's: a window that answers within a tenth of a
// second feels alive.
const DWORD kAnswerIntervalMs = 50;
}  // namespace

TApplication& Application() {
  static TApplication application;
  return application;
}

void TApplication::Run(TForm& mainForm) {
  mainForm_ = &mainForm;
  mainForm.Show();
  MSG message;
  // The main form posts the quit message when it is destroyed.
  while (GetMessageA(&message, nullptr, 0, 0) > 0) Dispatch(message);
  mainForm_ = nullptr;
}

bool TApplication::MessagesDue() const { return GetTickCount() - lastProcessed_ >= kAnswerIntervalMs; }

void TApplication::ProcessMessages() {
  lastProcessed_ = GetTickCount();
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));  // leave it for the loop that owns it
      return;
    }
    Dispatch(message);
  }
}

void TApplication::Dispatch(MSG& message) {
  // Tab, Enter, Escape and mnemonics between the form's controls, as in a dialog.
  HWND form = mainForm_ ? mainForm_->Handle() : nullptr;
  if (form && IsDialogMessageA(form, &message)) return;
  TranslateMessage(&message);
  DispatchMessageA(&message);
}

void TApplication::ShowException(const std::exception& error) {
  HWND owner = mainForm_ ? mainForm_->Handle() : nullptr;
  MessageBoxA(owner, error.what(), Title.c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace toolkit
