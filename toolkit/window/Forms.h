// Form and controls: a top-level window that owns a label it draws itself and real child windows
// for buttons and lists. Controls are created in declaration order, which gives z-order and tab order.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/window/Gdi.h"

namespace toolkit {

// The window class of every form, by which another process finds a form's window.
inline constexpr char kFormClass[] = "TToolkitForm";

struct TRect {
  int left, top, width, height;
};

// Client fills the form's client area; Above spans its width from the top down to a little above
// another control.
enum class TAlign { None, Client, Above };

struct TFontSpec {
  std::string name;
  int height;  // in pixels; negative means character height, as the font mapper takes it
};

class TForm;

// A text drawn by its form. It lies in an owner-drawn static window of its own, made before the
// other controls and so beneath them all; that window carries the caption as its text, so that
// screen readers find it through the system's accessibility proxies, and announces each change.
class TLabel {
 public:
  TLabel(TForm& owner, TRect bounds, TAlign align, const std::string& caption);

  HWND Handle() const { return handle_; }
  void SetCaption(const std::string& caption);  // schedules a repaint
  void Repaint();                               // paints now, before returning
  // Hidden, the label is neither drawn nor found by a screen reader: it is no longer what the
  // window shows.
  void Hide();

  // Called with every new caption; lets an observer follow what the label shows.
  std::function<void(const std::string&)> OnChange;

 private:
  friend class TForm;
  void Paint(HDC dc, const RECT& area, HFONT font) const;

  HWND handle_ = nullptr;
  TAlign align_;
  std::string caption_;
};

// A control with a window of its own.
class TWinControl {
 public:
  virtual ~TWinControl();
  TWinControl(const TWinControl&) = delete;
  TWinControl& operator=(const TWinControl&) = delete;

  HWND Handle() const { return handle_; }
  const TRect& Bounds() const { return bounds_; }  // as designed, at 96 ppi
  bool Visible() const;
  void Show();
  void Hide();
  void SetFocus();
  void SetFont(HFONT font);
  // Moves and sizes the control, `bounds` designed at 96 ppi.
  void SetBounds(TRect bounds);
  // From now on spans the form's width from its top down to `gap` (designed at 96 ppi) above
  // `below`, following the form's size.
  void AlignAbove(const TWinControl& below, int gap);
  // From now on keeps its present distance to the right and bottom edges of the form's client area.
  void AnchorBottomRight();

 protected:
  TWinControl(TForm& owner, const char* windowClass, const std::string& text, DWORD style, DWORD exStyle, TRect bounds,
              TAlign align, bool visible);
  virtual void Clicked() {}
  virtual void Shown() {}  // right after Show made the window visible
  // From now on the control's messages reach OnMessage before its system class handles them. The
  // subclass is an ANSI one, as the window is: an ANSI text reaches the system's procedure as it
  // was sent, where a common-controls subclass would widen and narrow it again on every message.
  void TakeMessages();
  // A message for a control that takes them: true where it was handled, with its result; false
  // hands it on to the system's procedure.
  virtual bool OnMessage(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/, LRESULT& /*result*/) { return false; }
  LRESULT CallSystemProc(UINT message, WPARAM wParam, LPARAM lParam) const;

 private:
  static LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  friend class TForm;
  TForm& owner_;
  HWND handle_ = nullptr;
  WNDPROC systemProc_ = nullptr;  // the system class's own procedure, once the control takes messages
  TRect bounds_;
  TAlign align_;
  const TWinControl* above_ = nullptr;  // Above: the control this one ends above
  int gapAbove_ = 0;
  int rightGap_ = 0, bottomGap_ = 0;  // AnchorBottomRight, in pixels
};

class TButton : public TWinControl {
 public:
  TButton(TForm& owner, TRect bounds, const std::string& caption);
  std::function<void()> OnClick;
  bool Cancel = false;  // Escape presses it while it is visible, as a dialog's Cancel button

 protected:
  void Clicked() override;
};

struct TListBoxStyle {
  bool visible = true;
  bool border = true;
  int itemHeight = 15;            // designed at 96 ppi; never lower than the font's character height
  bool horizontalScroll = false;  // a scroll bar as wide as the widest line needs
  std::string name;               // what a screen reader calls the list
};

// A list of texts. While its window is hidden the items live only here; they reach the window when
// it is shown, so a hidden list costs no window message per item and holds each text once. Rows are
// scaled with the display and never lower than the font the list draws with, whenever it gets one;
// with a horizontal scroll bar, the list scrolls as far as its widest line, measured with its font
// as the lines reach the window. Ctrl+C copies all its lines to the clipboard, one line each.
class TListBox : public TWinControl {
 public:
  TListBox(TForm& owner, TRect bounds, TAlign align, const TListBoxStyle& style);
  void Add(const std::string& item);
  const std::vector<std::string>& Items() const { return items_; }
  // All lines on the clipboard as text, each ended by CR LF; false where the clipboard refuses.
  bool CopyToClipboard() const;

 protected:
  void Shown() override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  void FitRowsToFont();
  void WidenExtent(std::size_t from);

  int designedItemHeight_;
  std::vector<std::string> items_;
  std::size_t inWindow_ = 0;  // how many of the items the window holds
  bool horizontalScroll_;
  int widest_ = 0;  // pixels, of the lines the window holds
};

// The common controls' progress bar, scaled with the display: a position within a range. A screen
// reader finds it by `name`, as a progress bar, and reads how far it is filled as its value ("40%").
class TProgressBar : public TWinControl {
 public:
  TProgressBar(TForm& owner, TRect bounds, const std::string& name);
  // Fills the share `done` of `total`; the filled part never shrinks (a share below the one shown
  // leaves the bar as it is).
  void SetProgress(unsigned done, unsigned total);
  void Reset();     // back to an empty bar
  void Complete();  // filled to its end: the work is done
  std::string ValueText() const;

 protected:
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  void Moved();

  static constexpr unsigned kSteps = 1000;  // the control's range: finer than any bar's pixels
  std::string name_;
  unsigned filled_ = 0;  // of kSteps
};

// How far a form grows to show a list: up to every row and the widest line, never below the size it
// has, always within its monitor's work area; its height stops at `heightPercent` of the work area's,
// unless that would show fewer than `minimumRows` rows.
struct TListFit {
  int minimumRows;
  int heightPercent;
};

struct TFormSettings {
  std::string caption;
  int width, height;  // outer size, centred on the screen
  TFontSpec font;
};

class TForm {
 public:
  explicit TForm(const TFormSettings& settings);
  virtual ~TForm();
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  HWND Handle() const { return handle_; }
  HFONT Font() const { return font_.get(); }
  void Show();
  void Close();    // asks the window to close once the current handler has returned
  void Repaint();  // paints the whole window now
  // From now on the user may resize and maximise the window (by its frame, its caption buttons and
  // its system menu); never below its designed size.
  void AllowResizing();
  // Where the shown `list` holds more rows than it shows, grows the window as `fit` allows, centred
  // on its monitor's work area; the list keeps its alignment and so takes the room.
  void GrowToShow(const TListBox& list, const TListFit& fit);

  // Raised once the form has become the application's active form, after the activation itself.
  std::function<void()> OnActivate;
  // Asked before the window closes (close box, Close); false keeps it open.
  std::function<bool()> OnCloseQuery;

  // The dialog keys come through IsDialogMessage (TApplication's loop): Tab and Shift+Tab walk the
  // controls in creation order, Enter presses the focused button (the form's default one, as the
  // form answers DM_GETDEFID) and Escape the visible Cancel button.

 protected:
  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  friend class TLabel;
  friend class TWinControl;
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  bool DrawLabel(const DRAWITEMSTRUCT& item);
  void LayOut();
  void FocusNext(bool backwards);
  void RestoreFocus();
  HWND FocusedButton() const;
  void PressCancelButton();
  INT_PTR NextControlId() { return nextControlId_++; }

  HWND handle_ = nullptr;
  UniqueFont font_;
  std::vector<TLabel*> labels_;         // client-aligned ones are sized with the form
  std::vector<TWinControl*> controls_;  // in creation order: the tab order, and the stacking from the top
  std::vector<TWinControl*> aligned_;   // Client or Above
  std::vector<TWinControl*> anchored_;  // to the bottom right
  SIZE minimumSize_ = {};               // outer size, in pixels
  HWND lastFocus_ = nullptr;            // where the focus was when the form was last deactivated
  INT_PTR nextControlId_ = 1000;        // clear of IDOK and IDCANCEL
};

}  // namespace toolkit
