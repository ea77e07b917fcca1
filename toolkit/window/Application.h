// The application object: title, message loop, pending-message processing and the error box that
// shows what escaped a handler.
#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

namespace toolkit {

class TForm;

class TApplication {
 public:
  std::string Title;

  // Shows the main form and dispatches messages until it is destroyed.
  void Run(TForm& mainForm);
  // Makes `mainForm` the main form and shows it.
  void Show(TForm& mainForm);
  // Dispatches messages until `done` answers true or the main form is destroyed: a loop of a
  // question that waits for the user, or of a window that stays until it is closed.
  void RunUntil(const std::function<bool()>& done);

  // Dispatches every message already waiting, then returns.
  void ProcessMessages();
  // Whether the last dispatch lies so far back that a long step should let the window answer now:
  // a window that takes no message for seconds is marked "Not Responding" by the system.
  bool MessagesDue() const;

  // The error box for an exception that ended a handler: its message, captioned with the title.
  void ShowException(const std::exception& error);

  TForm* MainForm() const { return mainForm_; }

  // Runs a handler; whatever it throws goes to ShowException instead of crossing system code.
  template <typename Handler>
  void Guard(Handler&& handler) {
    try {
      handler();
    } catch (const std::exception& error) {
      ShowException(error);
    } catch (...) {
      ShowException(std::runtime_error("Unknown error"));
    }
  }

 private:
  void Dispatch(MSG& message);

  TForm* mainForm_ = nullptr;
  DWORD lastProcessed_ = 0;  // GetTickCount of the last ProcessMessages
};

TApplication& Application();

}  // namespace toolkit
