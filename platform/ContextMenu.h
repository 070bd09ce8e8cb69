#pragma once

// A context menu: a list of commands shown where the user asked for it (a right click, the Menu
// key), each with its keys beside it; the desktop's own menu, read by screen readers as one.

#include <cstddef>
#include <string>
#include <vector>

class TForm;

struct TMenuItem {
  std::string Title;     // UTF-8
  std::string Shortcut;  // the keys that do the same, shown beside the title ("Ctrl+E")
  bool Enabled = true;   // a greyed item cannot be chosen
};

// Shows Items at client point X, Y of Owner and waits until one is chosen or the menu is
// dismissed (Escape, a click elsewhere): the index of the item chosen, or -1. The keyboard walks
// the items with the arrow keys and Enter chooses.
std::ptrdiff_t PopUpMenu(TForm* Owner, const std::vector<TMenuItem>& Items, int X, int Y);
