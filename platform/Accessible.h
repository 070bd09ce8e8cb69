#pragma once

// Screen-reader exposure of the windowless controls: the toolkit's accessibility interfaces
// (AT-SPI on Linux) for a form's window and its controls. An interface is made only when a
// screen reader asks for it, and no event is sent while none listens. A screen reader finds a
// control while it has an area on the screen and the control it is a part of is shown: a hidden
// control that keeps its place is there, not showing, with no parts; one of no area (a panel
// closed to nothing) is not there at all. Everything it meets tells its extents.

// Makes forms and controls known to screen readers from now on: installs the bridge as the
// observer of every form and control (SetAccessibleObserver). Called once, before the first
// form is made.
void InstallAccessibility();
