// Pictures of windows for the demo: the screen area around some windows, saved as a 24-bit BMP.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

bool SaveWindowsPicture(const std::vector<HWND>& windows, const std::string& bmpPath);

// Whether a progress bar, as the screen shows it now, is filled in part: the colour at the left end
// of its middle row, inside the frame, differs from the colour at the right end.
bool ShowsPartFilled(HWND bar);
