#include "toolkit/window/Dialogs.h"

#include <windows.h>

#include <algorithm>

#include "toolkit/window/Application.h"
#include "toolkit/window/Dpi.h"
#include "toolkit/window/Forms.h"
#include "toolkit/window/Gdi.h"

namespace toolkit {

namespace {

const int kFirstButtonId = 100;
// Designed at 96 ppi.
const int kButtonWidth = 75;
const int kButtonHeight = 25;
const int kMargin = 12;
const int kGap = 8;
const int kTextWidth = 360;        // where a paragraph wraps, unless a line is longer
const int kWidestTextWidth = 480;  // how far the dialog widens for a line that is not to wrap
const int kMinimumWidth = 180;
const int kIconSize = 32;
// The text box is measured on the screen's context, but the static control draws on its own, where
// rounding at some DPIs makes a line a pixel or two wider: without slack its last word wraps out of
// sight.
const int kTextSlack = 4;

struct DialogState {
  std::vector<TMsgDlgBtn> buttons;
  TModalResult result = TModalResult::None;
};

TModalResult ResultOf(TMsgDlgBtn button) {
  switch (button) {
    case TMsgDlgBtn::Yes:
      return TModalResult::Yes;
    case TMsgDlgBtn::No:
      return TModalResult::No;
    case TMsgDlgBtn::OK:
      return TModalResult::OK;
    case TMsgDlgBtn::Cancel:
      return TModalResult::Cancel;
  }
  return TModalResult::None;
}

TModalResult EscapeResult(const std::vector<TMsgDlgBtn>& buttons) {
  for (TMsgDlgBtn wanted : {TMsgDlgBtn::Cancel, TMsgDlgBtn::No})
    if (std::find(buttons.begin(), buttons.end(), wanted) != buttons.end()) return ResultOf(wanted);
  return buttons.size() == 1 ? ResultOf(buttons[0]) : TModalResult::Cancel;
}

// The dialog manager does the rest: the default button follows the focus among the buttons, Enter
// presses it, and Escape and the close box come as IDCANCEL.
INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(window, GWLP_USERDATA, lParam);
    return FALSE;  // the buttons, made next, take the focus then
  }
  auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!state) return FALSE;
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == IDCANCEL) {
        state->result = EscapeResult(state->buttons);
      } else if (id >= kFirstButtonId && id < kFirstButtonId + static_cast<int>(state->buttons.size())) {
        state->result = ResultOf(state->buttons[id - kFirstButtonId]);
      }
      return TRUE;
    }
    case WM_CLOSE:
      state->result = EscapeResult(state->buttons);
      return TRUE;
  }
  return FALSE;
}

// A template of no controls, in the system's dialog class: the window a screen reader knows as a
// dialog. It is sized and filled once it exists, in pixels for this display.
struct EmptyDialogTemplate {
  DLGTEMPLATE dialog;
  WORD menu, windowClass, title;
};

// As the system's message box does, the dialog widens, up to a limit, for its longest line, so that
// a text laid out line by line keeps its lines whole; longer lines wrap.
SIZE MeasureText(HFONT font, const std::string& text, int wrapWidth, int widestWidth) {
  WindowDC screen(nullptr);
  SelectedObject selected(screen.Get(), font);
  RECT longest = {0, 0, 0, 0};
  DrawTextA(screen.Get(), text.c_str(), -1, &longest, DT_CALCRECT | DT_NOPREFIX);
  RECT area = {0, 0, std::max(wrapWidth, std::min<int>(longest.right, widestWidth)), 0};
  DrawTextA(screen.Get(), text.c_str(), -1, &area, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  return SIZE{area.right - area.left, area.bottom - area.top};
}

HWND CreateChild(HWND parent, const char* windowClass, const char* text, DWORD style, RECT r, int id, HFONT font) {
  HWND child = CreateWindowExA(0, windowClass, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               GetModuleHandleA(nullptr), nullptr);
  SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
}

}  // namespace

unsigned SoundOf(TMsgDlgType type) { return type == TMsgDlgType::Confirmation ? MB_ICONQUESTION : MB_ICONASTERISK; }

const char* CaptionOf(TMsgDlgType type) { return type == TMsgDlgType::Confirmation ? "Confirm" : "Information"; }

const char* CaptionOf(TMsgDlgBtn button) {
  switch (button) {
    case TMsgDlgBtn::Yes:
      return "&Yes";
    case TMsgDlgBtn::No:
      return "&No";
    case TMsgDlgBtn::OK:
      return "OK";
    case TMsgDlgBtn::Cancel:
      return "Cancel";
  }
  return "";
}

namespace {

// Where everything of one dialog goes, in pixels for this display.
struct DialogLayout {
  int buttonWidth, buttonHeight, margin, gap, iconSize;
  int buttonsWidth;  // the row of buttons, gaps included
  SIZE text;         // the text box, slack included
  int textLeft;
  int textBlockHeight;  // the taller of text and icon
  int clientWidth, clientHeight;
};

DialogLayout LayOutDialog(HFONT font, const std::string& text, int buttonCount) {
  DialogLayout layout;
  layout.buttonWidth = Scaled(kButtonWidth);
  layout.buttonHeight = Scaled(kButtonHeight);
  layout.margin = Scaled(kMargin);
  layout.gap = Scaled(kGap);
  layout.iconSize = Scaled(kIconSize);
  layout.buttonsWidth = buttonCount * layout.buttonWidth + (buttonCount - 1) * layout.gap;
  layout.text = MeasureText(font, text, Scaled(kTextWidth), Scaled(kWidestTextWidth));
  layout.text.cx += Scaled(kTextSlack);
  layout.text.cy += Scaled(kTextSlack) / 2;
  // The icon of the dialog's kind stands left of the text, as in the system's message boxes.
  layout.textLeft = layout.margin + layout.iconSize + layout.margin;
  layout.textBlockHeight = std::max<int>(layout.text.cy, layout.iconSize);
  layout.clientWidth = std::max({static_cast<int>(layout.textLeft + layout.text.cx + layout.margin),
                                 layout.buttonsWidth + 2 * layout.margin, Scaled(kMinimumWidth) + 2 * layout.margin});
  layout.clientHeight = layout.margin + layout.textBlockHeight + layout.margin + layout.buttonHeight + layout.margin;
  return layout;
}

// The dialog's window, centred on the screen, its state bound to it from its first message on.
HWND CreateDialogWindow(const DialogLayout& layout, TMsgDlgType type, HWND owner, DialogState& state) {
  alignas(DWORD) EmptyDialogTemplate empty = {};
  empty.dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | DS_MODALFRAME;
  HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), &empty.dialog, owner, DialogProc,
                                           reinterpret_cast<LPARAM>(&state));
  if (!dialog) return nullptr;
  SetWindowTextA(dialog, CaptionOf(type));
  RECT frame = {0, 0, layout.clientWidth, layout.clientHeight};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_EXSTYLE)));
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  SetWindowPos(dialog, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  return dialog;
}

void AddIcon(HWND dialog, const DialogLayout& layout, TMsgDlgType type, HFONT font) {
  const int at = layout.margin;
  HWND icon = CreateChild(dialog, "STATIC", "", SS_ICON | SS_REALSIZECONTROL,
                          RECT{at, at, at + layout.iconSize, at + layout.iconSize}, -1, font);
  const LPCSTR kind = type == TMsgDlgType::Confirmation ? IDI_QUESTION : IDI_INFORMATION;
  SendMessageA(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIcon(nullptr, kind)), 0);
  // SS_ICON fits the control to the icon's own size; it is put back to the size for this display.
  SetWindowPos(icon, nullptr, at, at, layout.iconSize, layout.iconSize, SWP_NOZORDER | SWP_NOACTIVATE);
}

void AddText(HWND dialog, const DialogLayout& layout, const std::string& text, HFONT font) {
  const int top = layout.margin + (layout.textBlockHeight - layout.text.cy) / 2;
  CreateChild(dialog, "STATIC", text.c_str(), SS_LEFT | SS_NOPREFIX,
              RECT{layout.textLeft, top, layout.textLeft + layout.text.cx, top + layout.text.cy}, -1, font);
}

// The buttons in a centred row below the text, the first one the default; returns the first.
HWND AddButtons(HWND dialog, const DialogLayout& layout, const std::vector<TMsgDlgBtn>& buttons, HFONT font) {
  int x = (layout.clientWidth - layout.buttonsWidth) / 2;
  const int y = layout.margin + layout.textBlockHeight + layout.margin;
  HWND first = nullptr;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const DWORD style = WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    HWND button = CreateChild(dialog, "BUTTON", CaptionOf(buttons[i]), style,
                              RECT{x, y, x + layout.buttonWidth, y + layout.buttonHeight},
                              kFirstButtonId + static_cast<int>(i), font);
    if (i == 0) first = button;
    x += layout.buttonWidth + layout.gap;
  }
  return first;
}

// Dispatches messages, the dialog keys through IsDialogMessage, until the dialog is answered.
// False where the application is quitting meanwhile: the quit message is then posted again for the
// loop that owns it.
bool RunUntilAnswered(HWND dialog, const DialogState& state) {
  MSG message;
  while (state.result == TModalResult::None) {
    if (GetMessageA(&message, nullptr, 0, 0) <= 0) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return false;
    }
    if (!IsDialogMessageA(dialog, &message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  return true;
}

}  // namespace

TModalResult MessageDlg(const std::string& text, TMsgDlgType type, const std::vector<TMsgDlgBtn>& buttons) {
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  const DialogLayout layout = LayOutDialog(font, text, static_cast<int>(buttons.size()));
  HWND owner = GetActiveWindow();
  if (!owner && Application().MainForm()) owner = Application().MainForm()->Handle();
  DialogState state;
  state.buttons = buttons;
  HWND dialog = CreateDialogWindow(layout, type, owner, state);
  if (!dialog) return TModalResult::None;
  AddIcon(dialog, layout, type, font);
  AddText(dialog, layout, text, font);
  HWND first = AddButtons(dialog, layout, buttons, font);
  SendMessageA(dialog, DM_SETDEFID, kFirstButtonId, 0);

  // Modal: the owner takes no input until the dialog is answered.
  if (owner) EnableWindow(owner, FALSE);
  ShowWindow(dialog, SW_SHOWNORMAL);
  SetForegroundWindow(dialog);
  // The focus on the default button, through the dialog manager, which keeps the two together.
  if (first) SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
  // The sound of the dialog's kind, as the system's message boxes play it.
  MessageBeep(SoundOf(type));
  const bool answered = RunUntilAnswered(dialog, state);
  // Give the owner back its input before the dialog goes, so that activation returns to it.
  if (owner) {
    EnableWindow(owner, TRUE);
    SetActiveWindow(owner);
  }
  DestroyWindow(dialog);
  return answered ? state.result : TModalResult::Cancel;
}

}  // namespace toolkit
