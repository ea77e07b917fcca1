#include "Dialogs.h"

#include <windows.h>

#include <algorithm>

#include "Application.h"
#include "Dpi.h"
#include "Forms.h"
#include "Gdi.h"

namespace toolkit {

namespace {

const char kDialogClass[] = "TToolkitMessageForm";
const int kFirstButtonId = 100;
// Designed at 96 ppi.
const int kButtonWidth = 75;
const int kButtonHeight = 25;
const int kMargin = 12;
const int kGap = 8;
const int kTextWidth = 360;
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

LRESULT CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (state) {
    switch (message) {
      case WM_COMMAND: {
        int id = LOWORD(wParam);
        if (id == IDOK) id = kFirstButtonId;  // Enter with no button focused: the default button
        if (id == IDCANCEL) {
          state->result = EscapeResult(state->buttons);
        } else if (id >= kFirstButtonId && id < kFirstButtonId + static_cast<int>(state->buttons.size())) {
          state->result = ResultOf(state->buttons[id - kFirstButtonId]);
        }
        return 0;
      }
      case WM_CLOSE:
        state->result = EscapeResult(state->buttons);
        return 0;
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void RegisterDialogClass() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = DialogProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kDialogClass;
  RegisterClassA(&windowClass);
  registered = true;
}

SIZE MeasureText(HFONT font, const std::string& text, int maxWidth) {
  WindowDC screen(nullptr);
  SelectedObject selected(screen.Get(), font);
  RECT area = {0, 0, maxWidth, 0};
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

TModalResult MessageDlg(const std::string& text, TMsgDlgType type, const std::vector<TMsgDlgBtn>& buttons) {
  RegisterDialogClass();
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  const int count = static_cast<int>(buttons.size());
  const int buttonWidth = Scaled(kButtonWidth);
  const int buttonHeight = Scaled(kButtonHeight);
  const int margin = Scaled(kMargin);
  const int gap = Scaled(kGap);
  const int buttonsWidth = count * buttonWidth + (count - 1) * gap;
  SIZE textSize = MeasureText(font, text, Scaled(kTextWidth));
  textSize.cx += Scaled(kTextSlack);
  textSize.cy += Scaled(kTextSlack) / 2;
  // The icon of the dialog's kind stands left of the text, as in the system's message boxes.
  const int iconSize = Scaled(kIconSize);
  const int textLeft = margin + iconSize + margin;
  const int textBlockHeight = std::max<int>(textSize.cy, iconSize);
  const int clientWidth = std::max<int>(std::max<int>(textLeft + textSize.cx + margin, buttonsWidth + 2 * margin),
                                        Scaled(kMinimumWidth) + 2 * margin);
  const int clientHeight = margin + textBlockHeight + margin + buttonHeight + margin;

  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  const DWORD exStyle = WS_EX_DLGMODALFRAME;
  RECT frame = {0, 0, clientWidth, clientHeight};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;

  HWND owner = GetActiveWindow();
  if (!owner && Application().MainForm()) owner = Application().MainForm()->Handle();
  const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  HWND dialog = CreateWindowExA(exStyle, kDialogClass, CaptionOf(type), style, left, top, width, height, owner, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  if (!dialog) return TModalResult::None;

  DialogState state;
  state.buttons = buttons;
  SetWindowLongPtrA(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));

  HWND icon = CreateChild(dialog, "STATIC", "", SS_ICON | SS_REALSIZECONTROL,
                          RECT{margin, margin, margin + iconSize, margin + iconSize}, -1, font);
  SendMessageA(
      icon, STM_SETICON,
      reinterpret_cast<WPARAM>(LoadIcon(nullptr, type == TMsgDlgType::Confirmation ? IDI_QUESTION : IDI_INFORMATION)),
      0);
  // SS_ICON fits the control to the icon's own size; it is put back to the size for this display.
  SetWindowPos(icon, nullptr, margin, margin, iconSize, iconSize, SWP_NOZORDER | SWP_NOACTIVATE);
  const int textTop = margin + (textBlockHeight - textSize.cy) / 2;
  CreateChild(dialog, "STATIC", text.c_str(), SS_LEFT | SS_NOPREFIX,
              RECT{textLeft, textTop, textLeft + textSize.cx, textTop + textSize.cy}, -1, font);
  int x = (clientWidth - buttonsWidth) / 2;
  const int y = margin + textBlockHeight + margin;
  HWND first = nullptr;
  for (int i = 0; i < count; ++i) {
    DWORD buttonStyle = WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    HWND button = CreateChild(dialog, "BUTTON", CaptionOf(buttons[i]), buttonStyle,
                              RECT{x, y, x + buttonWidth, y + buttonHeight}, kFirstButtonId + i, font);
    if (i == 0) first = button;
    x += buttonWidth + gap;
  }

  // Modal: the owner takes no input until the dialog is answered.
  if (owner) EnableWindow(owner, FALSE);
  ShowWindow(dialog, SW_SHOWNORMAL);
  SetForegroundWindow(dialog);
  if (first) SetFocus(first);

  MSG message;
  bool quit = false;
  while (state.result == TModalResult::None) {
    if (GetMessageA(&message, nullptr, 0, 0) <= 0) {
      quit = true;
      break;
    }
    // Enter presses the focused button, or the default (first) one.
    if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN && IsChild(dialog, message.hwnd)) {
      int id = GetDlgCtrlID(GetFocus());
      if (id < kFirstButtonId || id >= kFirstButtonId + count) id = kFirstButtonId;
      state.result = ResultOf(buttons[id - kFirstButtonId]);
      continue;
    }
    if (!IsDialogMessageA(dialog, &message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  // Give the owner back its input before the dialog goes, so that activation returns to it.
  if (owner) {
    EnableWindow(owner, TRUE);
    SetActiveWindow(owner);
  }
  SetWindowLongPtrA(dialog, GWLP_USERDATA, 0);
  DestroyWindow(dialog);
  if (quit) {
    PostQuitMessage(static_cast<int>(message.wParam));
    return TModalResult::Cancel;
  }
  return state.result;
}

}  // namespace toolkit
