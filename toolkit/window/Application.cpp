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
  Show(mainForm);
  RunUntil([] { return false; });
}

void TApplication::Show(TForm& mainForm) {
  mainForm_ = &mainForm;
  mainForm.Show();
}

void TApplication::RunUntil(const std::function<bool()>& done) {
  MSG message;
  while (mainForm_ && mainForm_->Handle() && !done()) {
    if (GetMessageA(&message, nullptr, 0, 0) <= 0) break;
    Dispatch(message);
  }
  if (mainForm_ && mainForm_->Handle()) return;
  // The main form posted the quit message as it was destroyed: taken here, it ends no later loop
  // (a message box's, say) before it begins.
  PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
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
