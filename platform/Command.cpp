/*
 * Looks up, describes and runs the rows of a command table. Add keeps the rows in order, and that
 * order settles who gets a shared key and how a menu lists the commands. The Claims and Enabled
 * callbacks are asked afresh on each call, so no state of a command is stored here. Dispatch asks
 * about the one key pressed, while Acts has no key at hand and asks about the command's keys in
 * turn.
 */
#include "Command.h"

#include <algorithm>

#include "System.h"

namespace {

constexpr TShiftState Modifiers = ssCtrl | ssShift | ssAlt;

bool Claimed(const TCommand& Command, const TShortcut& Key) {
  return !Command.Claims || Command.Claims(Key);
}

}  // namespace

// A command without keys does not act, since any_of over an empty list is false.
bool TCommandTable::Acts(const TCommand& Command) {
  bool claimed = std::any_of(Command.Keys.begin(), Command.Keys.end(),
                             [&](const TShortcut& Key) { return Claimed(Command, Key); });
  return claimed && (!Command.Enabled || Command.Enabled());
}

// The pointers lead into FCommands, so they hold only until the next Add, which may move the rows.
std::vector<const TCommand*> TCommandTable::MenuCommands() const {
  std::vector<const TCommand*> shown, last;
  for (const TCommand& command : FCommands) {
    if (!command.Execute) continue;
    if (command.Menu == TCommand::TMenu::Always ||
        (command.Menu == TCommand::TMenu::WhileActive && Acts(command)))
      shown.push_back(&command);
    else if (command.Menu == TCommand::TMenu::Last)
      last.push_back(&command);
  }
  shown.insert(shown.end(), last.begin(), last.end());
  return shown;
}

std::string TCommandTable::KeysText(const TCommand& Command) {
  std::string text;
  for (const TShortcut& key : Command.Keys) text += (text.empty() ? "" : ", ") + key.Text();
  return text;
}

std::string TShortcut::Text() const {
  static const struct {
    int Key;
    const char* Name;
  } Names[] = {{VK_ESCAPE, "Escape"},  {VK_RETURN, "Enter"},
               {VK_TAB, "Tab"},        {VK_DELETE, "Delete"},
               {VK_INSERT, "Insert"},  {VK_F1, "F1"},
               {VK_F2, "F2"},          {VK_F10, "F10"},
               {VK_F11, "F11"},        {VK_LEFT, "Left"},
               {VK_RIGHT, "Right"},    {VK_UP, "Up"},
               {VK_DOWN, "Down"},      {VK_SPACE, "Space"},
               {VK_BACK, "Backspace"}, {VK_NEXT, "Page Down"},
               {VK_PRIOR, "Page Up"},  {VK_APPS, "Menu"},
               {VK_HOME, "Home"},      {VK_END, "End"},
               {VK_ADD, "Keypad +"},   {VK_SUBTRACT, "Keypad -"},
               {VK_OEM_PLUS, "+"},     {VK_OEM_MINUS, "-"}};
  std::string text;
  if (Shift & ssCtrl) text += "Ctrl+";
  if (Shift & ssAlt) text += "Alt+";
  if (Shift & ssShift) text += "Shift+";
  // A key missing from Names is written as the character of its code, which suits letters and
  // digits: 'S' with ssCtrl and ssShift gives "Ctrl+Shift+S".
  auto named = std::find_if(std::begin(Names), std::end(Names),
                            [this](const auto& Name) { return Name.Key == Key; });
  return named != std::end(Names) ? text + named->Name : text + static_cast<char>(Key);
}

void TCommandTable::Add(TCommand Command) {
  FCommands.push_back(std::move(Command));
}

const TCommand* TCommandTable::Find(const std::string& Name) const {
  auto at = std::find_if(FCommands.begin(), FCommands.end(),
                         [&](const TCommand& Command) { return Command.Name == Name; });
  return at == FCommands.end() ? nullptr : &*at;
}

bool TCommandTable::Enabled(const std::string& Name) const {
  const TCommand* command = Find(Name);
  return command && Acts(*command);
}

bool TCommandTable::Dispatch(int Key, TShiftState Shift) const {
  // Mouse buttons are masked off first, because the comparison with a command's keys is exact.
  TShortcut pressed{Key, Shift & Modifiers};
  for (const TCommand& command : FCommands) {
    if (!command.Execute ||
        std::find(command.Keys.begin(), command.Keys.end(), pressed) == command.Keys.end() ||
        !Claimed(command, pressed))
      continue;
    if (!command.Enabled || command.Enabled()) command.Execute();
    // True even when Enabled said no, so the key goes no further. A command that does not claim
    // the key was passed over above, which lets a later one share it.
    return true;
  }
  return false;
}
