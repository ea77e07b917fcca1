#include "toolkit/window/Forms.h"

#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

#include "toolkit/base/Errors.h"
#include "toolkit/base/Files.h"
#include "toolkit/base/Handles.h"
#include "toolkit/window/Accessibility.h"
#include "toolkit/window/Application.h"
#include "toolkit/window/Dpi.h"
#include "toolkit/window/Gdi.h"

namespace toolkit {

namespace {

const UINT kActivatedMessage = WM_APP + 1;

// The form that last became the application's active one; the dialogs are no forms, so closing one
// of them does not count as a new activation, and neither does switching back from another program.
TForm* activeForm = nullptr;

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

// Every form window has the form's procedure from its first message on; the form binds itself to
// its window at WM_NCCREATE.
void RegisterFormClass(WNDPROC procedure) {
  static bool registered = false;
  if (registered) return;
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = procedure;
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
  // Beneath every control, made before it or after.
  SetWindowPos(handle_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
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
  // Stacked from the top in creation order, as a dialog's controls are, which makes that the order
  // Tab walks; all of them above the labels.
  const HWND previous = owner.controls_.empty() ? HWND_TOP : owner.controls_.back()->Handle();
  SetWindowPos(handle_, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  owner.controls_.push_back(this);
  SetFont(owner.Font());
  if (align_ != TAlign::None) {
    owner.aligned_.push_back(this);
    owner.LayOut();
  }
}

TWinControl::~TWinControl() {
  if (handle_ && IsWindow(handle_)) DestroyWindow(handle_);
}

void TWinControl::TakeMessages() {
  systemProc_ =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlProc)));
}

LRESULT TWinControl::CallSystemProc(UINT message, WPARAM wParam, LPARAM lParam) const {
  return CallWindowProcA(systemProc_, handle_, message, wParam, lParam);
}

LRESULT CALLBACK TWinControl::ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<TWinControl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!control || !control->systemProc_)  // no control any more: the class's own procedure
    return CallWindowProcA(reinterpret_cast<WNDPROC>(GetClassLongPtrA(window, GCLP_WNDPROC)), window, message, wParam,
                           lParam);
  LRESULT result = 0;
  if (control->OnMessage(message, wParam, lParam, result)) return result;
  return control->CallSystemProc(message, wParam, lParam);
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

// Whether each character of the ANSI code page is a single byte, so that a line's width is the sum
// of its bytes' widths.
bool SingleByteCodePage() {
  CPINFO info = {};
  return GetCPInfo(CP_ACP, &info) && info.MaxCharSize == 1;
}

// The width in pixels of the widest line from `from` on, drawn with the font the window draws with.
// A line's extent is the sum of its characters' advances (the system applies no kerning to it), so
// the font's 256 widths are read once and a long list costs no call per line.
int WidestLine(HWND window, const std::vector<std::string>& lines, std::size_t from) {
  WindowDC dc(window);
  SelectedObject selected(dc.Get(), reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0)));
  std::array<INT, 256> advance = {};
  TEXTMETRICA metrics = {};
  int widest = 0;
  if (SingleByteCodePage() && GetCharWidth32A(dc.Get(), 0, 255, advance.data()) &&
      GetTextMetricsA(dc.Get(), &metrics)) {
    for (std::size_t i = from; i < lines.size(); ++i) {
      const int width = std::accumulate(lines[i].begin(), lines[i].end(), 0, [&advance](int sum, char c) {
        return sum + advance[static_cast<unsigned char>(c)];
      });
      widest = std::max(widest, width);
    }
    return widest + metrics.tmOverhang;
  }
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
  TakeMessages();
  FitRowsToFont();
}

// The list box sizes its rows to each font it is given, which may be less than the designed height
// or, with some font mappings, less than the font; the rows are fitted again after it has done so.
bool TListBox::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (message == WM_CHAR && wParam == 3) {  // Ctrl+C
    CopyToClipboard();
    result = 0;
    return true;
  }
  if (message != WM_SETFONT) return false;
  result = CallSystemProc(message, wParam, lParam);
  FitRowsToFont();
  return true;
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

TProgressBar::TProgressBar(TForm& owner, TRect bounds, const std::string& name)
    : TWinControl(owner, ProgressBarClass(), name, 0, 0, bounds, TAlign::None, false), name_(name) {
  TakeMessages();
  SendMessageA(Handle(), PBM_SETRANGE32, 0, kSteps);
}

// A screen reader asks the window for its accessible object. The system's own one does not give a
// progress bar's role and value everywhere (Wine's gives neither): the bar answers with one that does.
bool TProgressBar::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (message != WM_GETOBJECT) return false;
  result = AnswerAccessibleObject(Handle(), wParam, lParam,
                                  {ROLE_SYSTEM_PROGRESSBAR, name_, [this] { return ValueText(); }});
  return result != 0;
}

std::string TProgressBar::ValueText() const { return std::to_string(filled_ * 100 / kSteps) + "%"; }

// The control keeps one range, so that what it shows is the share itself: a longer total can then
// never make the filled part shrink.
void TProgressBar::SetProgress(unsigned done, unsigned total) {
  if (total == 0) return;
  const unsigned share = static_cast<unsigned>(static_cast<unsigned long long>(std::min(done, total)) * kSteps / total);
  if (share <= filled_) return;
  filled_ = share;
  SendMessageA(Handle(), PBM_SETPOS, filled_, 0);
  Moved();
}

void TProgressBar::Reset() {
  filled_ = 0;
  SendMessageA(Handle(), PBM_SETRANGE32, 0, kSteps);
  SendMessageA(Handle(), PBM_SETPOS, 0, 0);
  Moved();
}

void TProgressBar::Complete() {
  if (filled_ == kSteps) return;
  filled_ = kSteps;
  SendMessageA(Handle(), PBM_SETPOS, filled_, 0);
  Moved();
}

// What a screen reader listens for to read the new value out.
void TProgressBar::Moved() { NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, Handle(), OBJID_CLIENT, CHILDID_SELF); }

// ---- TForm

TForm::TForm(const TFormSettings& settings) {
  RegisterFormClass(&TForm::WindowProc);
  font_ = CreateFontFromSpec(settings.font);
  const int width = Scaled(settings.width);
  const int height = Scaled(settings.height);
  const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  handle_ = CreateWindowExA(0, kFormClass, settings.caption.c_str(),
                            WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, left, top,
                            width, height, nullptr, nullptr, Instance(), this);
  if (!handle_) throw EToolkitError("Cannot create the window " + settings.caption);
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

void TForm::GrowToShow(const TListBox& list, const TListFit& fit) {
  const int rows = static_cast<int>(SendMessageA(list.Handle(), LB_GETCOUNT, 0, 0));
  const int rowHeight = static_cast<int>(SendMessageA(list.Handle(), LB_GETITEMHEIGHT, 0, 0));
  RECT outer = {};
  GetWindowRect(handle_, &outer);
  RECT listArea = FormClientRect(list.Handle());
  if (rowHeight <= 0 || rows <= static_cast<int>(listArea.bottom) / rowHeight) return;

  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoA(MonitorFromWindow(handle_, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  const RECT& work = monitor.rcWork;
  const int workWidth = work.right - work.left;
  const int workHeight = work.bottom - work.top;

  // The width first: it decides whether the list needs its horizontal scroll bar, which takes a row's
  // room or gives it back.
  const int lineWidth = static_cast<int>(SendMessageA(list.Handle(), LB_GETHORIZONTALEXTENT, 0, 0));
  const int outerWidth = outer.right - outer.left;
  const int width =
      std::max(outerWidth, std::min(workWidth, outerWidth - static_cast<int>(listArea.right) + lineWidth));
  SetWindowPos(handle_, nullptr, 0, 0, width, outer.bottom - outer.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  GetWindowRect(handle_, &outer);
  listArea = FormClientRect(list.Handle());
  const int outerHeight = outer.bottom - outer.top;
  const int besideRows = outerHeight - static_cast<int>(listArea.bottom);  // caption, frame, buttons, scroll bar
  const int shareRows = (MulDiv(workHeight, fit.heightPercent, 100) - besideRows) / rowHeight;
  const int shownRows = std::min(rows, std::max(fit.minimumRows, shareRows));
  const int height = std::max(outerHeight, std::min(workHeight, besideRows + shownRows * rowHeight));
  SetWindowPos(handle_, nullptr, work.left + (workWidth - width) / 2, work.top + (workHeight - height) / 2, width,
               height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The next control in the tab order that is visible, enabled and a tab stop, as a dialog finds it.
void TForm::FocusNext(bool backwards) {
  HWND focus = GetFocus();
  HWND next = GetNextDlgTabItem(handle_, focus && IsChild(handle_, focus) ? focus : nullptr, backwards);
  if (next) SetFocus(next);
}

void TForm::RestoreFocus() {
  if (lastFocus_ && IsWindowVisible(lastFocus_) && IsWindowEnabled(lastFocus_)) {
    SetFocus(lastFocus_);
    return;
  }
  HWND focus = GetFocus();
  if (!focus || !IsChild(handle_, focus) || !IsWindowVisible(focus)) FocusNext(false);
}

HWND TForm::FocusedButton() const {
  HWND focus = GetFocus();
  const bool button = std::any_of(controls_.begin(), controls_.end(), [focus](const TWinControl* control) {
    return control->Handle() == focus && dynamic_cast<const TButton*>(control);
  });
  return button ? focus : nullptr;
}

void TForm::PressCancelButton() {
  for (TWinControl* control : controls_) {
    auto* button = dynamic_cast<TButton*>(control);
    if (!button || !button->Cancel || !IsWindowVisible(button->Handle()) || !IsWindowEnabled(button->Handle()))
      continue;
    control->Clicked();
    return;
  }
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
  if (message == WM_NCCREATE) {
    auto* created = static_cast<TForm*>(reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams);
    created->handle_ = window;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
  }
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
    case DM_GETDEFID: {
      // Enter presses the focused button; where the focus is elsewhere, Enter presses nothing.
      const HWND button = FocusedButton();
      return button ? MAKELRESULT(GetDlgCtrlID(button), DC_HASDEFID) : 0;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL && !lParam) {  // Escape
        PressCancelButton();
        return 0;
      }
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
