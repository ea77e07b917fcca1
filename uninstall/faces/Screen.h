// What a start tells from the screen before it shows anything: whether anybody can see its window,
// and the window of another run, brought forward.
#pragma once

namespace faces {

// Whether anybody can see a window this process shows. Not where its window station is not visible
// (a service's, SYSTEM's in session 0); under Wine the window station always says it is visible, so
// there Wine's own graphics driver setting tells (HKCU\Software\Wine\Drivers, "Graphics" = "null":
// windows nobody sees).
bool WindowsCanBeSeen();

// Brings the window of the uninstaller run already under way to the front (restored where it was
// minimised), where it shows one.
void BringOtherRunForward();

}  // namespace faces
