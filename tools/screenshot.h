// Pictures of windows for the demo: the screen area around some windows, saved as a 24-bit BMP.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

bool SaveWindowsPicture(const std::vector<HWND>& windows, const std::string& bmpPath);
