// TCommandTable: a key goes to the first command that has it and claims it, with exactly the
// modifiers it names; a command claimed but not enabled takes the key and does nothing; the keys
// a control takes itself are listed but never dispatched. And the photo window's table: every
// key it dispatches belongs to one command only.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Command.h"
#include "PhotoForm.h"
#include "System.h"

namespace {

// One key press and what must come of it. Claimed is the result expected of Dispatch; Ran is
// checked apart from it, because a claimed key may run nothing.
struct TDispatchCase {
  const char* Name;
  int Key;
  TShiftState Shift;
  bool Claimed;
  const char* Ran;  // the command that ran, or ""
};

// GoogleTest finds this overload by the type of its argument and prints the case's name instead of
// its raw bytes.
void PrintTo(const TDispatchCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class CommandDispatch : public ::testing::TestWithParam<TDispatchCase> {};

TEST_P(CommandDispatch, TheKeyGoesToTheCommandThatClaimsIt) {
  const TDispatchCase& c = GetParam();
  // Stays empty unless an Execute below runs, which is how the cases with "" prove that nothing
  // happened.
  std::string ran;
  bool busy = true;
  TCommandTable table;
  table.Add({.Name = "Save", .Keys = {{'S', ssCtrl}}, .Execute = [&] { ran = "Save"; }});
  table.Add({.Name = "Save into the photo",
             .Keys = {{'S', ssCtrl | ssShift}},
             .Claims = [&](const TShortcut&) { return busy; },
             .Execute = [&] { ran = "Save into the photo"; }});
  // Its key is claimed but it is not enabled, so Ctrl+Z must make Dispatch return true and leave
  // ran empty.
  table.Add({.Name = "Undo",
             .Keys = {{'Z', ssCtrl}},
             .Enabled = [] { return false; },
             .Execute = [&] { ran = "Undo"; }});
  // Claims is asked about the key pressed: Ctrl+Y has exactly ssCtrl and runs, while Ctrl+Shift+Z
  // is listed but declined, so Dispatch returns false.
  table.Add({.Name = "Redo",
             .Keys = {{'Y', ssCtrl}, {'Z', ssCtrl | ssShift}},
             .Claims = [](const TShortcut& Key) { return Key.Shift == ssCtrl; },
             .Execute = [&] { ran = "Redo"; }});
  // It names a control and has no Execute: the key is in the table for listing, and Dispatch must
  // leave it unclaimed.
  table.Add({.Name = "Delete the face", .Keys = {{VK_DELETE, 0}}, .Control = "TagEditor"});
  EXPECT_EQ(table.Dispatch(c.Key, c.Shift), c.Claimed);
  EXPECT_EQ(ran, c.Ran);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CommandDispatch,
    ::testing::Values(
        TDispatchCase{"its key", 'S', ssCtrl, true, "Save"},
        TDispatchCase{"mouse buttons held do not count", 'S', ssCtrl | ssLeft, true, "Save"},
        TDispatchCase{"another modifier is another key", 'S', ssCtrl | ssAlt, false, ""},
        TDispatchCase{"without its modifier", 'S', 0, false, ""},
        TDispatchCase{"with Shift, the command of Shift", 'S', ssCtrl | ssShift, true,
                      "Save into the photo"},
        TDispatchCase{"claimed but not enabled", 'Z', ssCtrl, true, ""},
        TDispatchCase{"a second key of a command", 'Y', ssCtrl, true, "Redo"},
        TDispatchCase{"a key the command does not claim", 'Z', ssCtrl | ssShift, false, ""},
        TDispatchCase{"a control's own key", VK_DELETE, 0, false, ""},
        TDispatchCase{"no command's key", 'Q', ssCtrl, false, ""}),
    [](const ::testing::TestParamInfo<TDispatchCase>& Info) {
      // Test names may hold only letters, digits and underscores, so the index is used: the first
      // row is "case0". The readable name comes from PrintTo.
      return "case" + std::to_string(Info.index);
    });

TEST(Command, TheTableNamesItsCommandsAndTheirKeys) {
  // Captured by reference, so that changing it later changes the answer of Enabled without adding
  // the command again.
  bool unsaved = false;
  TCommandTable table;
  table.Add({.Name = "Save",
             .Keys = {{'S', ssCtrl}},
             .Enabled = [&] { return unsaved; },
             .Execute = [] {}});
  table.Add({.Name = "Redo",
             .Keys = {{'Y', ssCtrl}, {'Z', ssCtrl | ssShift}},
             .Claims = [](const TShortcut& Key) { return Key.Shift == ssCtrl; },
             .Execute = [] {}});
  // An ASSERT, since the next lines use the pointer and must not be reached with a null one.
  ASSERT_NE(table.Find("Save"), nullptr);
  EXPECT_EQ(table.Find("Save")->Keys[0].Text(), "Ctrl+S");
  EXPECT_EQ(table.Find("Redo")->Keys[1].Text(), "Ctrl+Shift+Z");
  EXPECT_EQ((TShortcut{VK_F2, 0}.Text()), "F2");
  EXPECT_EQ(table.Find("Print"), nullptr);
  EXPECT_FALSE(table.Enabled("Save"));
  unsaved = true;
  EXPECT_TRUE(table.Enabled("Save"));
  // Enabled while any of its keys is claimed.
  EXPECT_TRUE(table.Enabled("Redo"));
  // An unknown name is simply not enabled, as Find gives null for it.
  EXPECT_FALSE(table.Enabled("Print"));
}

// Two commands dispatched by one key would leave the second one unreachable.
TEST(Command, EachKeyOfThePhotoWindowIsOneCommands) {
  TPhotoForm form("/nonexistent/photo.jpg");
  // Maps each key with its modifiers to the first command that lists it.
  std::map<std::pair<int, TShiftState>, std::string> owner;
  for (const TCommand& command : form.Commands().Commands()) {
    EXPECT_FALSE(command.Keys.empty()) << command.Name;
    // Holds when exactly one of the two is present: a command either runs something itself or
    // names the control that takes its keys.
    EXPECT_NE(!command.Execute, command.Control.empty()) << command.Name;
    // Keys left to a control are never dispatched, so they may equal another command's key without
    // a clash.
    if (!command.Execute) continue;
    for (const TShortcut& key : command.Keys) {
      // emplace keeps an entry that is already there, so on a clash the message can name both the
      // earlier owner and this command. A key listed twice by one command fails as well.
      auto [at, added] = owner.emplace(std::make_pair(key.Key, key.Shift), command.Name);
      EXPECT_TRUE(added) << key.Text() << ": " << at->second << " and " << command.Name;
    }
  }
  // These names are looked up as exact text, so renaming a command in the window means changing it
  // here too.
  for (const char* name :
       {"Edit the tags", "Undo", "Redo", "Save the tags", "Save the tags into the photo",
        "Copy the caption", "Close", "Open a photo", "Show the tagged faces", "Delete the face"})
    EXPECT_NE(form.Commands().Find(name), nullptr) << name;
}

}  // namespace
