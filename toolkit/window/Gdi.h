// Scoped device contexts and drawing objects: every context taken is given back, every object
// selected into one is replaced by what it displaced, and every object made is deleted, on every
// path. Declared in the order of use (context, object, selection), they go in the reverse order,
// which is the one the system asks for.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace toolkit {

// The device context of a window's client area, or of the screen for no window.
class WindowDC {
 public:
  explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~WindowDC() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;

  HDC Get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// An object selected into a context while this lives; the object it displaced comes back after.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), displaced_(SelectObject(dc, object)) {}
  ~SelectedObject() {
    if (displaced_ && displaced_ != HGDI_ERROR) SelectObject(dc_, displaced_);
  }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ displaced_;
};

struct GdiObjectDeleter {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectDeleter>;
using UniqueBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, GdiObjectDeleter>;

// A context made in memory (CreateCompatibleDC), as opposed to one taken from a window.
struct MemoryDCDeleter {
  void operator()(HDC dc) const { DeleteDC(dc); }
};
using UniqueMemoryDC = std::unique_ptr<std::remove_pointer_t<HDC>, MemoryDCDeleter>;

}  // namespace toolkit
