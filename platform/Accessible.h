#pragma once

// Keyboard and screen-reader exposure of the windowless controls: the text of a caption as it
// is shown, the search of typed letters, the clipboard, and the toolkit's accessibility
// interfaces (AT-SPI on Linux) for a form's window and its controls. An interface is made only
// when a screen reader asks for it, and no event is sent while none listens.

#include <optional>
#include <string>
#include <vector>

#include "System.h"

class QAccessibleInterface;
class QString;
class QWidget;
class TControl;
class TForm;

// A caption's text as it is shown, as plain text: decoded by its encoding (ToQString), "&&" as
// one "&", the other "&" marks left out. Every name a screen reader reads, every search of typed
// letters and every copy to the clipboard goes through here. A bare string is code page 1250.
QString ShownText(const TProfileText& Caption);
QString ShownText(const std::string& Caption);

// True when the caption's text as shown starts with `Typed`, without regard to letter case or
// diacritics ("Ř" matches "r", "ů" matches "U").
bool ShownTextStartsWith(const TProfileText& Caption, const std::u32string& Typed);

// Where typed letters are found in a text as shown, letter case and diacritics aside ("sara"
// in "Šára", "nov" in "Eva Nová"): at its start, at the start of a later word, or nowhere.
enum class TTypedMatch { None, Start, Word };
TTypedMatch ShownTextMatch(const TProfileText& Caption, const std::u32string& Typed);

// How many characters at the start of Text the typed letters stand for, letter case and
// diacritics aside (2 for "sa" in "Šára"); none when Text does not start with them.
std::optional<std::size_t> TypedLength(const std::u32string& Text, const std::u32string& Typed);

// Where typed letters go among Names (in the order the keyboard walks them) from the one at At
// (Names.size() for none): to the first name that starts with Typed, the first letter looking
// past At and later ones from At on; the same letter typed again and again steps through the
// names that start with it. None when no name starts with what was typed.
std::optional<std::size_t> TypedMatch(const std::vector<TProfileText>& Names, std::size_t At,
                                      const std::u32string& Typed);

// Puts the caption's text as shown on the clipboard.
void CopyTextToClipboard(const TProfileText& Caption);

// Makes the program follow the desktop's accessibility switch while it runs: a screen reader
// started after the program finds its objects, and once it stops nothing is sent any more.
// Called once, after the toolkit is made and before any window is shown.
void FollowAccessibilitySwitch();

// The interface of a form's native window: a frame whose children are the form's controls.
QAccessibleInterface* CreateFormAccessible(QWidget* Window, TForm* Form);

// Tells a listening screen reader that the keyboard focus moved to `Control` (none: to the
// form's window itself).
void AccessibleFocusChanged(TForm* Form, TControl* Control);
// Tells a listening screen reader that the name of `Control` changed (a label's caption); the
// new name of the focused control is also read out, as a notification of its window.
void AccessibleNameChanged(TControl* Control);
// The control is going: its interface, if one was made, goes with it.
void AccessibleControlGone(TControl* Control);
