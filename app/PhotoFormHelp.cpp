// The photo window's help screen and context menu: both read the command table, so that every
// command shows in them with its keys as the table gives them.

#include "PhotoForm.h"

std::string TPhotoForm::KeyOf(const std::string& Name) const {
  const TCommand* command = FCommands.Find(Name);
  return command && !command->Keys.empty() ? command->Keys.front().Text() : std::string();
}

TKeyHelp TPhotoForm::KeyHelp() const {
  TKeyHelp help;
  help.Title = "Keys of foto";
  help.Intro =
      "Point at a person, or walk the people with Tab and the arrow keys, to see who it is in "
      "the line below the photo; typing the start of a name goes to that person. A right "
      "click, the Menu key or Shift+F10 opens a menu of these commands.";
  for (const TCommand& command : FCommands.Commands())
    help.Rows.push_back({TCommandTable::KeysText(command), command.Name, command.When});
  help.Notes.push_back(TTagEditor::Legend());
  help.Notes.push_back("Outside the editing, " + KeyOf("Show the tagged faces") +
                       " shows every tagged face with a yellow box and its name. " +
                       KeyOf("Show all keys") + " or Escape closes this help.");
  return help;
}

void TPhotoForm::ShowHelp() {
  ConfirmName();
  if (OnShowHelp)
    OnShowHelp(KeyHelp());
  else
    ShowKeyHelp(this, KeyHelp());
}

void TPhotoForm::ShowMenu(int X, int Y) {
  ConfirmName();
  std::vector<const TCommand*> commands = FCommands.MenuCommands();
  std::vector<TMenuItem> items;
  for (const TCommand* command : commands)
    items.push_back(
        {command->Name, TCommandTable::KeysText(*command), TCommandTable::Acts(*command)});
  std::ptrdiff_t chosen = OnMenu ? OnMenu(items, X, Y) : PopUpMenu(this, items, X, Y);
  if (chosen < 0 || chosen >= static_cast<std::ptrdiff_t>(commands.size())) return;
  const TCommand& command = *commands[static_cast<std::size_t>(chosen)];
  // The window may have changed while the menu was open (a file changed on disk): the command
  // runs only if it still acts.
  if (TCommandTable::Acts(command)) command.Execute();
}
