#pragma once

// Makes the program follow the desktop's accessibility switch while it runs: a screen reader
// started after the program finds its objects, and once it stops nothing is sent any more.
// Called once, after the toolkit is made and before any window is shown.
void FollowAccessibilitySwitch();
