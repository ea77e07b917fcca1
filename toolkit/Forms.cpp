#include "Forms.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "Application.h"
#include "Dpi.h"
#include "Errors.h"
#include "Files.h"
#include "Gdi.h"
#include "Handles.h"

namespace toolkit {

namespace {

const char kFormClass[] = "TToolkitForm";
const UINT kActivatedMessage = WM_APP + 1;

// The form that last became the application's active one; the dialogs are no forms, so closing one
// of them does not count as a new activation, and neither does switching back from another program.
TForm* activeForm = nullptr;

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

void RegisterFormClass() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = DefWindowProcA;  // replaced per window once its object is known
  windowClass.hInstance = Instance();
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hIcon = LoadIconA(Instance(), MAKEINTRESOURCEA(1));
  if (!windowClass.hIcon) windowClass.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kFormClass;
  RegisterClassA(&windowClass);
  registered = true;
}

RECT FormClientRect(HWND form) {
  RECT client = {};
  GetClientRect(form, &client);
  return client;
}

UniqueFont CreateFontFromSpec(const TFontSpec& spec) {
  return UniqueFont(CreateFontA(Scaled(spec.height), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                spec.name.c_str()));
}

}  // namespace

// ---- TLabel

TLabel::TLabel(TForm& owner, TRect bounds, TAlign align, const std::string& caption)
    : align_(align), caption_(caption) {
  // cppcheck-suppress useInitializationList ; the window needs the members above
  handle_ = CreateWindowExA(0, "STATIC", caption_.c_str(),
                            WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SS_OWNERDRAW | SS_NOPREFIX, Scaled(bounds.left),
                            Scaled(bounds.top), Scaled(bounds.width), Scaled(bounds.height), owner.Handle(),
                            reinterpret_cast<HMENU>(owner.NextControlId()), Instance(), nullptr);
  if (!handle_) throw EToolkitError("Cannot create a window of class STATIC");
  owner.labels_.push_back(this);
  if (align_ != TAlign::None) owner.LayOut();
}

void TLabel::SetCaption(const std::string& caption) {
  caption_ = caption;
  SetWindowTextA(handle_, caption_.c_str());
  InvalidateRect(handle_, nullptr, TRUE);
  // What a screen reader listens for to read the new text out.
  NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, handle_, OBJID_CLIENT, CHILDID_SELF);
  if (OnChange) OnChange(caption_);
}

void TLabel::Hide() { ShowWindow(handle_, SW_HIDE); }

void TLabel::Repaint() { RedrawWindow(handle_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW); }

void TLabel::Paint(HDC dc, const RECT& area, HFONT font) const {
  FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
  SelectedObject selected(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  const UINT format = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
  // Centred vertically too: measure the wrapped text first.
  RECT measured = area;
  int textHeight = DrawTextA(dc, caption_.c_str(), -1, &measured, format | DT_CALCRECT);
  RECT target = area;
  target.top = area.top + std::max(0, static_cast<int>((area.bottom - area.top - textHeight) / 2));
  DrawTextA(dc, caption_.c_str(), -1, &target, format);
}

// ---- TWinControl

TWinControl::TWinControl(TForm& owner, const char* windowClass, const std::string& text, DWORD style, DWORD exStyle,
                         TRect bounds, TAlign align, bool visible)
    : owner_(owner), bounds_(bounds), align_(align) {
  style |= WS_CHILD | WS_CLIPSIBLINGS | (visible ? WS_VISIBLE : 0);
  // cppcheck-suppress useInitializationList ; the style is completed above before the window is made
  handle_ = CreateWindowExA(exStyle, windowClass, text.c_str(), style, Scaled(bounds.left), Scaled(bounds.top),
                            Scaled(bounds.width), Scaled(bounds.height), owner.Handle(),
                            reinterpret_cast<HMENU>(owner.NextControlId()), Instance(), nullptr);
  if (!handle_) throw EToolkitError(std::string("Cannot create a window of class ") + windowClass);
  SetWindowLongPtrA(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  owner.controls_.push_back(this);
  // Stacking from bottom to top in creation order: each new control above the ones made before it.
  SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetFont(owner.Font());
  if (align_ != TAlign::None) {
    owner.aligned_.push_back(this);
    owner.LayOut();
  }
}

TWinControl::~TWinControl() {
  if (handle_ && IsWindow(handle_)) DestroyWindow(handle_);
}

bool TWinControl::Visible() const { return (GetWindowLongA(handle_, GWL_STYLE) & WS_VISIBLE) != 0; }

void TWinControl::Show() {
  ShowWindow(handle_, SW_SHOWNA);
  Shown();
}

// A hidden window keeps no focus: it goes on to the next control that can take it, or to the form.
void TWinControl::Hide() {
  const bool focused = GetFocus() == handle_;
  ShowWindow(handle_, SW_HIDE);
  if (!focused) return;
  owner_.FocusNext(false);
  if (GetFocus() == handle_) ::SetFocus(owner_.Handle());
}

void TWinControl::SetFocus() { ::SetFocus(handle_); }

void TWinControl::SetBounds(TRect bounds) {
  bounds_ = bounds;
  MoveWindow(handle_, Scaled(bounds.left), Scaled(bounds.top), Scaled(bounds.width), Scaled(bounds.height), TRUE);
}

void TWinControl::AlignAbove(const TWinControl& below, int gap) {
  above_ = &below;
  gapAbove_ = gap;
  if (align_ == TAlign::None) owner_.aligned_.push_back(this);
  align_ = TAlign::Above;
  owner_.LayOut();
}

void TWinControl::AnchorBottomRight() {
  RECT client = FormClientRect(owner_.Handle());
  RECT area = {};
  GetWindowRect(handle_, &area);
  MapWindowPoints(nullptr, owner_.Handle(), reinterpret_cast<POINT*>(&area), 2);
  rightGap_ = client.right - area.right;
  bottomGap_ = client.bottom - area.bottom;
  if (std::find(owner_.anchored_.begin(), owner_.anchored_.end(), this) == owner_.anchored_.end())
    owner_.anchored_.push_back(this);
}

void TWinControl::SetFont(HFONT font) { SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE); }

// ---- TButton

TButton::TButton(TForm& owner, TRect bounds, const std::string& caption)
    : TWinControl(owner, "BUTTON", caption, WS_TABSTOP | BS_PUSHBUTTON, 0, bounds, TAlign::None, true) {}

void TButton::Clicked() {
  if (OnClick) OnClick();
}

// ---- TListBox

namespace {

// The character height (tmHeight) of the font a window draws with.
int FontHeight(HWND window) {
  WindowDC dc(window);
  SelectedObject selected(dc.Get(), reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0)));
  TEXTMETRICA metrics = {};
  GetTextMetricsA(dc.Get(), &metrics);
  return metrics.tmHeight;
}

// The width in pixels of the widest line from `from` on, drawn with the font the window draws with.
int WidestLine(HWND window, const std::vector<std::string>& lines, std::size_t from) {
  WindowDC dc(window);
  SelectedObject selected(dc.Get(), reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0)));
  int widest = 0;
  for (std::size_t i = from; i < lines.size(); ++i) {
    SIZE size = {};
    GetTextExtentPoint32A(dc.Get(), lines[i].c_str(), static_cast<int>(lines[i].size()), &size);
    widest = std::max(widest, static_cast<int>(size.cx));
  }
  return widest;
}

}  // namespace

// The name is the list's window text, which the system's accessibility proxies read; a list box
// draws only its items.
TListBox::TListBox(TForm& owner, TRect bounds, TAlign align, const TListBoxStyle& style)
    : TWinControl(owner, "LISTBOX", style.name,
                  WS_TABSTOP | WS_VSCROLL | (style.horizontalScroll ? WS_HSCROLL : 0) | LBS_NOINTEGRALHEIGHT |
                      LBS_NOTIFY | (style.border ? WS_BORDER : 0),
                  0, bounds, align, style.visible),
      designedItemHeight_(style.itemHeight),
      horizontalScroll_(style.horizontalScroll) {
  // cppcheck-suppress useInitializationList ; the window must exist first
  systemProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TListBox::ListProc)));
  FitRowsToFont();
}

// The list box sizes its rows to each font it is given, which may be less than the designed height
// or, with some font mappings, less than the font; the rows are fitted again after it has done so.
LRESULT CALLBACK TListBox::ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* list = static_cast<TListBox*>(reinterpret_cast<TWinControl*>(GetWindowLongPtrA(window, GWLP_USERDATA)));
  if (!list) return DefWindowProcA(window, message, wParam, lParam);
  if (message == WM_CHAR && wParam == 3) {  // Ctrl+C
    list->CopyToClipboard();
    return 0;
  }
  const LRESULT result = CallWindowProcA(list->systemProc_, window, message, wParam, lParam);
  if (message == WM_SETFONT) list->FitRowsToFont();
  return result;
}

void TListBox::FitRowsToFont() {
  SendMessageA(Handle(), LB_SETITEMHEIGHT, 0, std::max(Scaled(designedItemHeight_), FontHeight(Handle())));
}

bool TListBox::CopyToClipboard() const {
  std::string text;
  for (const std::string& item : items_) text += item + "\r\n";
  const std::wstring wide = Widened(text);
  // Another program (a clipboard viewer, say) may hold the clipboard open for a moment.
  bool opened = false;
  for (int attempt = 0; attempt < 20 && !(opened = OpenClipboard(Handle())); ++attempt) Sleep(10);
  if (!opened) return false;
  EmptyClipboard();
  bool placed = true;
  auto place = [&placed](UINT format, const void* data, std::size_t bytes) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    void* target = memory ? GlobalLock(memory) : nullptr;
    if (!target) {
      if (memory) GlobalFree(memory);
      placed = false;
      return;
    }
    memcpy(target, data, bytes);
    GlobalUnlock(memory);
    if (!SetClipboardData(format, memory)) {
      GlobalFree(memory);
      placed = false;
    }
  };
  place(CF_TEXT, text.c_str(), text.size() + 1);
  place(CF_UNICODETEXT, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  CloseClipboard();
  return placed;
}

void TListBox::Add(const std::string& item) {
  items_.push_back(item);
  if (Visible()) Shown();
}

void TListBox::Clear() {
  items_.clear();
  inWindow_ = 0;
  widest_ = 0;
  SendMessageA(Handle(), LB_RESETCONTENT, 0, 0);
  if (horizontalScroll_) SendMessageA(Handle(), LB_SETHORIZONTALEXTENT, 0, 0);
}

void TListBox::Shown() {
  if (inWindow_ == items_.size()) return;
  SendMessageA(Handle(), WM_SETREDRAW, FALSE, 0);
  SendMessageA(Handle(), LB_INITSTORAGE, items_.size() - inWindow_, 0);
  const std::size_t first = inWindow_;
  for (; inWindow_ < items_.size(); ++inWindow_)
    SendMessageA(Handle(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items_[inWindow_].c_str()));
  if (horizontalScroll_) WidenExtent(first);
  SendMessageA(Handle(), WM_SETREDRAW, TRUE, 0);
  InvalidateRect(Handle(), nullptr, TRUE);
}

// Measures the lines from `from` on with the list's font and lets the list scroll to the widest.
void TListBox::WidenExtent(std::size_t from) {
  widest_ = std::max(widest_, WidestLine(Handle(), items_, from));
  // A few pixels more for the margin the list leaves left of each line.
  SendMessageA(Handle(), LB_SETHORIZONTALEXTENT, widest_ + Scaled(4), 0);
}

void TListBox::ReplaceItems(std::vector<std::string> items) {
  Clear();
  items_ = std::move(items);
  if (Visible()) Shown();
}

// ---- TProgressBar

namespace {

const char* ProgressBarClass() {
  static const bool registered = [] {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    return InitCommonControlsEx(&controls) != FALSE;
  }();
  static_cast<void>(registered);  // where it fails, creating the window raises the toolkit's error
  return PROGRESS_CLASSA;
}

}  // namespace

TProgressBar::TProgressBar(TForm& owner, TRect bounds)
    : TWinControl(owner, ProgressBarClass(), "", 0, 0, bounds, TAlign::None, false) {}

void TProgressBar::SetProgress(unsigned done, unsigned total) {
  total_ = std::max(total_, total);
  done_ = std::max(done_, std::min(done, total_));
  SendMessageA(Handle(), PBM_SETRANGE32, 0, static_cast<LPARAM>(std::max(total_, 1u)));
  SendMessageA(Handle(), PBM_SETPOS, done_, 0);
}

void TProgressBar::Reset() {
  done_ = total_ = 0;
  SendMessageA(Handle(), PBM_SETPOS, 0, 0);
}

// ---- TForm

TForm::TForm(const TFormSettings& settings) {
  RegisterFormClass();
  font_ = CreateFontFromSpec(settings.font);
  const int width = Scaled(settings.width);
  const int height = Scaled(settings.height);
  const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  handle_ = CreateWindowExA(0, kFormClass, settings.caption.c_str(),
                            WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, left, top,
                            width, height, nullptr, nullptr, Instance(), nullptr);
  if (!handle_) throw EToolkitError("Cannot create the window " + settings.caption);
  SetWindowLongPtrA(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrA(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TForm::WindowProc));
}

TForm::~TForm() {
  if (activeForm == this) activeForm = nullptr;
  if (handle_) {
    SetWindowLongPtrA(handle_, GWLP_USERDATA, 0);
    DestroyWindow(handle_);
  }
}

void TForm::Show() {
  ShowWindow(handle_, SW_SHOWNORMAL);
  UpdateWindow(handle_);
  SetForegroundWindow(handle_);
}

void TForm::Close() { PostMessageA(handle_, WM_CLOSE, 0, 0); }

void TForm::Repaint() {
  RedrawWindow(handle_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void TForm::AllowResizing() {
  RECT outer = {};
  GetWindowRect(handle_, &outer);
  minimumSize_ = SIZE{outer.right - outer.left, outer.bottom - outer.top};
  SetWindowLongA(handle_, GWL_STYLE, GetWindowLongA(handle_, GWL_STYLE) | WS_THICKFRAME | WS_MAXIMIZEBOX);
  SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  LayOut();
}

void TForm::FocusNext(bool backwards) {
  const int count = static_cast<int>(controls_.size());
  if (count == 0) return;
  HWND focus = GetFocus();
  int current = -1;
  for (int i = 0; i < count; ++i)
    if (controls_[i]->Handle() == focus) current = i;
  if (current < 0 && backwards) current = 0;
  // In creation order, skipping what is hidden, disabled or no tab stop.
  for (int step = 1; step <= count; ++step) {
    int index = ((current + (backwards ? -step : step)) % count + count) % count;
    HWND candidate = controls_[index]->Handle();
    if (IsWindowVisible(candidate) && IsWindowEnabled(candidate) &&
        (GetWindowLongA(candidate, GWL_STYLE) & WS_TABSTOP)) {
      SetFocus(candidate);
      return;
    }
  }
}

void TForm::RestoreFocus() {
  if (lastFocus_ && IsWindowVisible(lastFocus_) && IsWindowEnabled(lastFocus_)) {
    SetFocus(lastFocus_);
    return;
  }
  HWND focus = GetFocus();
  if (!focus || !IsChild(handle_, focus) || !IsWindowVisible(focus)) FocusNext(false);
}

bool TForm::PressFocusedButton() {
  HWND focus = GetFocus();
  for (TWinControl* control : controls_) {
    if (control->Handle() != focus || !dynamic_cast<TButton*>(control)) continue;
    Press(focus);
    return true;
  }
  return false;
}

void TForm::Press(HWND button) {
  SendMessageA(handle_, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

bool TForm::PressCancelButton() {
  for (TWinControl* control : controls_) {
    auto* button = dynamic_cast<TButton*>(control);
    if (!button || !button->Cancel || !IsWindowVisible(button->Handle()) || !IsWindowEnabled(button->Handle()))
      continue;
    Press(button->Handle());
    return true;
  }
  return false;
}

bool TForm::HandleKey(const MSG& message) {
  if (message.message != WM_KEYDOWN || !(message.hwnd == handle_ || IsChild(handle_, message.hwnd))) return false;
  if (message.wParam == VK_TAB) {
    FocusNext(GetKeyState(VK_SHIFT) < 0);
    return true;
  }
  if (message.wParam == VK_ESCAPE) return PressCancelButton();
  return message.wParam == VK_RETURN && PressFocusedButton();
}

void TForm::LayOut() {
  RECT client = FormClientRect(handle_);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  for (const TLabel* label : labels_)
    if (label->align_ == TAlign::Client) MoveWindow(label->Handle(), 0, 0, width, height, TRUE);
  for (TWinControl* control : anchored_) {
    RECT area = {};
    GetWindowRect(control->Handle(), &area);
    const int controlWidth = area.right - area.left;
    const int controlHeight = area.bottom - area.top;
    MoveWindow(control->Handle(), width - control->rightGap_ - controlWidth,
               height - control->bottomGap_ - controlHeight, controlWidth, controlHeight, TRUE);
  }
  for (TWinControl* control : aligned_) {
    int bottom = height;
    if (control->align_ == TAlign::Above) {
      RECT below = {};
      GetWindowRect(control->above_->Handle(), &below);
      MapWindowPoints(nullptr, handle_, reinterpret_cast<POINT*>(&below), 2);
      bottom = std::max(0, static_cast<int>(below.top) - Scaled(control->gapAbove_));
    }
    MoveWindow(control->Handle(), 0, 0, width, bottom, TRUE);
  }
}

bool TForm::DrawLabel(const DRAWITEMSTRUCT& item) {
  for (const TLabel* label : labels_) {
    if (label->Handle() != item.hwndItem) continue;
    label->Paint(item.hDC, item.rcItem, font_.get());
    return true;
  }
  return false;
}

LRESULT CALLBACK TForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!form || !form->handle_) return DefWindowProcA(window, message, wParam, lParam);
  LRESULT result = 0;
  bool handled = false;
  Application().Guard([&] {
    result = form->HandleMessage(message, wParam, lParam);
    handled = true;
  });
  return handled ? result : 0;
}

LRESULT TForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(handle_, focus)) lastFocus_ = focus;
        break;
      }
      DefWindowProcA(handle_, message, wParam, lParam);
      RestoreFocus();
      if (activeForm != this) {
        activeForm = this;
        // Raised from the queue, once activation and the first paint are through.
        PostMessageA(handle_, kActivatedMessage, 0, 0);
      }
      return 0;
    case WM_CLOSE:
      if (OnCloseQuery && !OnCloseQuery()) return 0;
      break;
    case kActivatedMessage:
      if (OnActivate) OnActivate();
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && lParam) {
        auto* control =
            reinterpret_cast<TWinControl*>(GetWindowLongPtrA(reinterpret_cast<HWND>(lParam), GWLP_USERDATA));
        if (control) control->Clicked();
        return 0;
      }
      break;
    case WM_SIZE:
      LayOut();
      break;
    case WM_GETMINMAXINFO:
      if (minimumSize_.cx > 0)
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{minimumSize_.cx, minimumSize_.cy};
      break;
    case WM_DRAWITEM:
      if (DrawLabel(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
      break;
    case WM_CTLCOLORLISTBOX:
      // Lists take the form's colour.
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
      SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_DESTROY:
      handle_ = nullptr;
      if (activeForm == this) activeForm = nullptr;
      if (Application().MainForm() == this) PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(handle_, message, wParam, lParam);
}

}  // namespace toolkit
