#include "Command.h"

#include <algorithm>

#include "System.h"

namespace {

constexpr TShiftState Modifiers = ssCtrl | ssShift | ssAlt;

bool Claimed(const TCommand& Command, const TShortcut& Key) {
  return !Command.Claims || Command.Claims(Key);
}

bool Acts(const TCommand& Command) {
  bool claimed = std::any_of(Command.Keys.begin(), Command.Keys.end(),
                             [&](const TShortcut& Key) { return Claimed(Command, Key); });
  return claimed && (!Command.Enabled || Command.Enabled());
}

}  // namespace

std::string TShortcut::Text() const {
  std::string text;
  if (Shift & ssCtrl) text += "Ctrl+";
  if (Shift & ssAlt) text += "Alt+";
  if (Shift & ssShift) text += "Shift+";
  switch (Key) {
    case VK_ESCAPE:
      return text + "Escape";
    case VK_RETURN:
      return text + "Enter";
    case VK_TAB:
      return text + "Tab";
    case VK_DELETE:
      return text + "Delete";
    case VK_INSERT:
      return text + "Insert";
    case VK_F2:
      return text + "F2";
    case VK_LEFT:
      return text + "Left";
    case VK_RIGHT:
      return text + "Right";
    case VK_UP:
      return text + "Up";
    case VK_DOWN:
      return text + "Down";
    default:
      return text + static_cast<char>(Key);
  }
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
  TShortcut pressed{Key, Shift & Modifiers};
  for (const TCommand& command : FCommands) {
    if (!command.Execute ||
        std::find(command.Keys.begin(), command.Keys.end(), pressed) == command.Keys.end() ||
        !Claimed(command, pressed))
      continue;
    if (!command.Enabled || command.Enabled()) command.Execute();
    return true;
  }
  return false;
}
