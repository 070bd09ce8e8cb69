#pragma once

// A window's commands as one table: what each is called, its keys, when its keys are its own and
// when it acts, and what it does. The window's key handling dispatches through the table; a help
// screen or a context menu reads the same rows.

#include <functional>
#include <string>
#include <vector>

#include "Types.h"

// A key and the modifiers held with it: exactly these of Ctrl, Shift and Alt (mouse buttons held
// do not count).
struct TShortcut {
  int Key = 0;
  TShiftState Shift = 0;
  bool operator==(const TShortcut&) const = default;
  // "Ctrl+Shift+S", "F2", "Delete", "Page Down", ...
  std::string Text() const;
};

struct TCommand {
  // What the command is called, as a help screen or a menu shows it.
  std::string Name = {};
  std::vector<TShortcut> Keys = {};
  // Whether the key pressed, one of Keys, is the command's now, so that no control gets it
  // (empty: always).
  std::function<bool(const TShortcut& Key)> Claims = {};
  // Whether it acts now (empty: whenever it claims its keys). A key claimed while the command is
  // not enabled does nothing.
  std::function<bool()> Enabled = {};
  // What it does; empty for the keys a control takes itself while it has the focus, named here
  // so that the table lists every key (Control is that control's name).
  std::function<void()> Execute = {};
  std::string Control = {};
  // Where a context menu shows the command: always (greyed while it does not act), only while it
  // acts, always but after all the others (the help, as menus end with it), or never (a command
  // of the keyboard alone). Commands without Execute are never shown.
  enum class TMenu { Always, WhileActive, Last, Never };
  TMenu Menu = TMenu::Always;
  // When its keys do what Name says, as the help says it ("while the tags are edited"); empty
  // for always.
  std::string When = {};
};

class TCommandTable {
 public:
  // Adds a command after those there (the first one that claims a key gets it).
  void Add(TCommand Command);
  const std::vector<TCommand>& Commands() const { return FCommands; }
  // The command called Name, or none.
  const TCommand* Find(const std::string& Name) const;
  // Whether the command called Name acts now, for any of its keys (false for none).
  bool Enabled(const std::string& Name) const;
  // Whether Command acts now: one of its keys is claimed and it is enabled.
  static bool Acts(const TCommand& Command);
  // The commands a context menu shows now, in the table's order, those shown Last after the
  // others.
  std::vector<const TCommand*> MenuCommands() const;
  // Every key of Command as a help screen or a menu shows them: "Ctrl+Y, Ctrl+Shift+Z".
  static std::string KeysText(const TCommand& Command);
  // Gives the key to the first command with Execute that has it among its keys and claims it now:
  // runs it when enabled. True when a command claimed the key.
  bool Dispatch(int Key, TShiftState Shift) const;

 private:
  std::vector<TCommand> FCommands;
};
