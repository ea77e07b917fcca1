// The screen's pixels per inch, and sizes designed at 96 ppi scaled to it.
#pragma once

#include <windows.h>

#include "toolkit/window/Gdi.h"

namespace toolkit {

inline int ScreenDpi() {
  static const int dpi = [] {
    WindowDC screen(nullptr);
    const int value = GetDeviceCaps(screen.Get(), LOGPIXELSY);
    return value > 0 ? value : 96;
  }();
  return dpi;
}

inline int Scaled(int designedAt96) { return MulDiv(designedAt96, ScreenDpi(), 96); }

}  // namespace toolkit
