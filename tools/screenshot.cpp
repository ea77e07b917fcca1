/*
 * Reads windows as the screen shows them: pixels are copied from the screen's device context, so
 * anything lying over a window is copied too. Both functions blit into a DIB section and then read
 * its memory directly, which is why each flushes GDI in between. One writes the area to a BMP
 * file, the other compares two pixels of a single row.
 */
#include "screenshot.h"

#include <fstream>

#include "toolkit/window/Gdi.h"

namespace {

const int kInsideFrame = 4;  // pixels in from either end of a progress bar

// A bottom-up bitmap of the screen's pixels, as BMP files store them.
BITMAPINFO BottomUpBitmap(int width, int height, WORD bitsPerPixel) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = bitsPerPixel;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

}  // namespace

bool SaveWindowsPicture(const std::vector<HWND>& windows, const std::string& bmpPath) {
  RECT area = {0, 0, 0, 0};
  for (HWND window : windows) {
    RECT r;
    if (!GetWindowRect(window, &r)) continue;
    if (IsRectEmpty(&area))
      area = r;
    else
      UnionRect(&area, &area, &r);
  }
  if (IsRectEmpty(&area)) return false;
  InflateRect(&area, 16, 16);
  const RECT screenArea = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // The margin may reach past the primary screen, so it is clipped: a left edge at 5 becomes -11
  // and then 0.
  IntersectRect(&area, &area, &screenArea);
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;

  toolkit::WindowDC screen(nullptr);
  toolkit::UniqueMemoryDC memory(CreateCompatibleDC(screen.Get()));
  BITMAPINFO info = BottomUpBitmap(width, height, 24);
  void* bits = nullptr;
  toolkit::UniqueBitmap bitmap(CreateDIBSection(screen.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  toolkit::SelectedObject selected(memory.get(), bitmap.get());
  BitBlt(memory.get(), 0, 0, width, height, screen.Get(), area.left, area.top, SRCCOPY);
  GdiFlush();

  // BMP rows are padded to a multiple of four bytes: 101 pixels take 303 bytes, stored as 304.
  const DWORD stride = ((width * 3 + 3) / 4) * 4;
  const DWORD imageSize = stride * height;
  BITMAPFILEHEADER header = {};
  header.bfType = 0x4D42;  // "BM"
  // A 24-bit image has no colour table, so the pixels follow the two headers directly, at 14 + 40
  // = 54.
  header.bfOffBits = sizeof header + sizeof info.bmiHeader;
  header.bfSize = header.bfOffBits + imageSize;
  info.bmiHeader.biSizeImage = imageSize;
  std::ofstream out(bmpPath, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
  out.write(static_cast<const char*>(bits), imageSize);
  return static_cast<bool>(out);
}

bool ShowsPartFilled(HWND bar) {
  RECT area = {};
  // In a bar of 8 pixels or fewer the two sample columns would cross or leave the row.
  if (!IsWindowVisible(bar) || !GetWindowRect(bar, &area) || area.right - area.left <= 2 * kInsideFrame) return false;
  const int width = area.right - area.left;
  toolkit::WindowDC screen(nullptr);
  toolkit::UniqueMemoryDC memory(CreateCompatibleDC(screen.Get()));
  const BITMAPINFO info = BottomUpBitmap(width, 1, 32);
  void* bits = nullptr;
  toolkit::UniqueBitmap bitmap(CreateDIBSection(screen.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || !bits) return false;
  toolkit::SelectedObject selected(memory.get(), bitmap.get());
  BitBlt(memory.get(), 0, 0, width, 1, screen.Get(), area.left, (area.top + area.bottom) / 2, SRCCOPY);
  GdiFlush();
  const auto* row = static_cast<const DWORD*>(bits);
  // The top byte of a BI_RGB pixel carries no colour and is masked off. For width 100, columns 4
  // and 95 are compared.
  return (row[kInsideFrame] & 0xFFFFFF) != (row[width - 1 - kInsideFrame] & 0xFFFFFF);
}
