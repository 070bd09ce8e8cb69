#pragma once

// Screen-reader exposure of the windowless controls: the toolkit's accessibility interfaces
// (AT-SPI on Linux) for a form's window and its controls. An interface is made only when a
// screen reader asks for it, and no event is sent while none listens.

// Makes forms and controls known to screen readers from now on: installs the bridge as the
// observer of every form and control (SetAccessibleObserver). Called once, before the first
// form is made.
void InstallAccessibility();
