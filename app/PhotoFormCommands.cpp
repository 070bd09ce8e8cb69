// The photo window's command table: every key of the window, when it is the window's and when it
// acts. A key the table does not claim goes on to the focused control and the form.

#include "Dialogs.h"
#include "Path.h"
#include "PhotoForm.h"
#include "PhotoFormats.h"
#include "ShownText.h"
#include "System.h"

namespace {

// A condition of a command's keys that is the same for each of them.
std::function<bool(const TShortcut&)> AnyKey(std::function<bool()> Condition) {
  return [Condition = std::move(Condition)](const TShortcut&) { return Condition(); };
}

}  // namespace

void TPhotoForm::CreateCommands() {
  auto photo = [this] { return FDocument != nullptr; };
  auto editing = [this] { return FEditing && !Naming(); };
  auto unsaved = [this] { return FEditing || Edits().Modified(); };
  FCommands.Add({.Name = "Edit the tags",
                 .Keys = {{'E', ssCtrl}},
                 .Claims = AnyKey(photo),
                 .Execute = [this] {
                   SetEditing(!FEditing);
                   // A photo no one is tagged in yet: the faces are looked for at once.
                   if (FEditing && People().empty()) FindFaces();
                 }});
  FCommands.Add({.Name = "Find faces",
                 .Keys = {{'D', ssCtrl}},
                 .Claims = AnyKey(photo),
                 .Enabled = [this] { return !Naming() && !FindingFaces(); },
                 .Execute = [this] { FindFaces(); }});
  // While faces are looked for, Escape stops that before anything else it would do; then it
  // leaves full screen, unless the name field or a new box being drawn takes it.
  FCommands.Add({.Name = "Stop finding faces, or leave full screen",
                 .Keys = {{VK_ESCAPE, 0}},
                 .Claims = AnyKey([this] {
                   return (FindingFaces() || (Viewer() && FullScreen())) && !Naming() &&
                          (!TagEditor || TagEditor->NewBox().IsEmpty());
                 }),
                 .Execute =
                     [this] {
                       if (FindingFaces())
                         StopFindingFaces();
                       else
                         SetFullScreen(false);
                     },
                 .Menu = TCommand::TMenu::WhileActive,
                 .When = "while faces are looked for, or in full screen"});
  // The name field on a face found: Tab goes on to the next, Delete with nothing typed drops it.
  FCommands.Add({.Name = "Skip the face found",
                 .Keys = {{VK_TAB, 0}},
                 .Claims = AnyKey([this] { return Naming() && FSuggestion >= 0; }),
                 .Execute = [this] { SkipSuggestion(); },
                 .Menu = TCommand::TMenu::WhileActive,
                 .When = "while a face found is named"});
  FCommands.Add({.Name = "Drop the face found",
                 .Keys = {{VK_DELETE, 0}},
                 .Claims = AnyKey(
                     [this] { return Naming() && FSuggestion >= 0 && NameEdit->Text().empty(); }),
                 .Execute = [this] { DropSuggestion(); },
                 .Menu = TCommand::TMenu::WhileActive,
                 .When = "while a face found is named"});
  // Undo waits for the name field; saving and the end of the editing take it as it stands.
  FCommands.Add({.Name = "Undo",
                 .Keys = {{'Z', ssCtrl}},
                 .Claims = AnyKey(photo),
                 .Enabled = editing,
                 .Execute = [this] { Undo(false); },
                 .When = "while the tags are edited"});
  FCommands.Add({.Name = "Redo",
                 .Keys = {{'Y', ssCtrl}, {'Z', ssCtrl | ssShift}},
                 .Claims =
                     [photo, editing](const TShortcut& Key) {
                       return photo() && (Key.Shift == ssCtrl || editing());
                     },
                 .Enabled = editing,
                 .Execute = [this] { Undo(true); },
                 .When = "while the tags are edited"});
  FCommands.Add({.Name = "Save the tags",
                 .Keys = {{'S', ssCtrl}},
                 .Claims = AnyKey(photo),
                 .Enabled = unsaved,
                 .Execute = [this] { SaveTags(SaveTarget()); }});
  FCommands.Add({.Name = "Save the tags into the photo",
                 .Keys = {{'S', ssCtrl | ssShift}},
                 .Claims = AnyKey([photo, unsaved] { return photo() && unsaved(); }),
                 .Execute = [this] { SaveTags(TSaveTarget::Photo); }});
  // The name field's own keys (Ctrl+A, Ctrl+V, ...) are the field's.
  FCommands.Add({.Name = "Copy the caption",
                 .Keys = {{'C', ssCtrl}},
                 .Claims = AnyKey([this] { return !Naming(); }),
                 .Execute = [this] { Udaje->CopyToClipboard(); }});
  auto sharing = AnyKey([photo, this] { return photo() && !Naming(); });
  FCommands.Add({.Name = "Export web page…",
                 .Keys = {{'E', ssCtrl | ssShift}},
                 .Claims = sharing,
                 .Execute = [this] { ExportWebPage(); }});
  FCommands.Add(
      {.Name = "Export photo key…", .Keys = {{'P', ssCtrl}}, .Claims = sharing, .Execute = [this] {
         ExportPhotoKey();
       }});
  FCommands.Add({.Name = "Copy names",
                 .Keys = {{'N', ssCtrl | ssShift}},
                 .Claims = sharing,
                 .Execute = [this] { CopyNames(); }});
  FCommands.Add(
      {.Name = "Close", .Keys = {{'Q', ssCtrl}, {'W', ssCtrl}}, .Execute = [this] { Close(); }});
  FCommands.Add({.Name = "Open a photo", .Keys = {{'O', ssCtrl}}, .Execute = [this] {
                   std::string path =
                       SelectPhotoFile(this, Beside(PhotoPath(), ""), PhotoExtensions());
                   if (!path.empty()) OpenOtherPhoto(path);
                 }});
  FCommands.Add({.Name = "Show the tagged faces",
                 .Keys = {{'T', ssCtrl}},
                 .Claims = AnyKey([this] { return FaceOverlay != nullptr && !Naming(); }),
                 .Enabled = [this] { return !FEditing; },
                 .Execute = [this] { SetNamesOnFaces(!FNamesOnFaces); }});
  FCommands.Add({.Name = "Show or hide the people list",
                 .Keys = {{'L', ssCtrl}},
                 .Claims = AnyKey([this] { return PeopleList != nullptr && !Naming(); }),
                 .Execute = [this] { SetPeopleListOpen(!PeopleListOpen()); }});
  FCommands.Add({.Name = "Copy the people list",
                 .Keys = {{'C', ssCtrl | ssShift}},
                 .Claims = AnyKey([this] { return PeopleList != nullptr && !Naming(); }),
                 .Execute = [this] { CopyPlainTextToClipboard(PeopleText()); }});
  // Space and Backspace step too, but not where they are the people list's keys (choosing a
  // person, taking back a letter of the filter); Space neither where it is a letter of a name
  // being typed or presses the button that has the focus.
  auto stepping = [this, photo](const TShortcut& Key) {
    if (!photo() || Naming()) return false;
    if (Key.Key != VK_SPACE && Key.Key != VK_BACK) return true;
    if (PeopleList && PeopleList->HasFocus()) return false;
    if (Key.Key != VK_SPACE) return true;
    return !TypingAhead() &&
           !(FocusedControl() && FocusedControl()->AccessibleRole() == arPushButton);
  };
  FCommands.Add({.Name = "Next photo in the folder",
                 .Keys = {{VK_NEXT, 0}, {VK_SPACE, 0}},
                 .Claims = stepping,
                 .Execute = [this] { StepPhoto(TFolderStep::Next); }});
  FCommands.Add({.Name = "Previous photo in the folder",
                 .Keys = {{VK_PRIOR, 0}, {VK_BACK, 0}},
                 .Claims = stepping,
                 .Execute = [this] { StepPhoto(TFolderStep::Previous); }});
  FCommands.Add({.Name = "Show all keys",
                 .Keys = {{VK_F1, 0}},
                 .Claims = AnyKey(photo),
                 .Execute = [this] { ShowHelp(); },
                 .Menu = TCommand::TMenu::Last});
  // The menu opens below the focused control, or at the top left of the photo.
  FCommands.Add({.Name = "Show the menu of commands",
                 .Keys = {{VK_APPS, 0}, {VK_F10, ssShift}},
                 .Claims = AnyKey(photo),
                 .Execute =
                     [this] {
                       TControl* focused = FocusedControl();
                       TRect at = focused ? focused->BoundsRect() : Image1->BoundsRect();
                       ShowMenu(at.Left + 8, focused ? at.Bottom : at.Top + 8);
                     },
                 .Menu = TCommand::TMenu::Never});
  // The viewer's zoom: the keys zoom about the middle of the photo's place, the wheel about the
  // pointer.
  auto viewer = [this] { return Viewer() && FDocument != nullptr && !Naming(); };
  auto zoomBy = [this](int Steps) {
    TRect view = Image1->BoundsRect();
    ZoomBy(Steps, view.Left + view.Width() / 2, view.Top + view.Height() / 2);
  };
  FCommands.Add({.Name = "Zoom in",
                 .Keys = {{VK_OEM_PLUS, ssCtrl},
                          {VK_OEM_PLUS, ssCtrl | ssShift},
                          {VK_ADD, 0},
                          {VK_ADD, ssCtrl}},
                 .Claims = AnyKey(viewer),
                 .Execute = [zoomBy] { zoomBy(1); }});
  FCommands.Add({.Name = "Zoom out",
                 .Keys = {{VK_OEM_MINUS, ssCtrl}, {VK_SUBTRACT, 0}, {VK_SUBTRACT, ssCtrl}},
                 .Claims = AnyKey(viewer),
                 .Execute = [zoomBy] { zoomBy(-1); }});
  FCommands.Add({.Name = "Fit the photo to the window",
                 .Keys = {{'0', ssCtrl}},
                 .Claims = AnyKey(viewer),
                 .Execute = [this] { ZoomToFit(); }});
  FCommands.Add({.Name = "Show the photo at 100 %",
                 .Keys = {{'1', ssCtrl}},
                 .Claims = AnyKey(viewer),
                 .Execute = [this] { ZoomToActualSize(); }});
  FCommands.Add(
      {.Name = "Zoom to the person and back",
       .Keys = {{VK_RETURN, 0}},
       .Claims = AnyKey([this, viewer] { return viewer() && !FEditing && FocusedPerson() >= 0; }),
       .Execute = [this] { ToggleZoomToPerson(static_cast<std::size_t>(FocusedPerson())); }});
  FCommands.Add({.Name = "Full screen",
                 .Keys = {{VK_F11, 0}},
                 .Claims = AnyKey([this] { return Viewer(); }),
                 .Execute = [this] { ToggleFullScreen(); }});
  // The keys the editor and the name field take themselves while they have the focus.
  std::function<bool()> boxes = editing;
  std::function<bool()> naming = [this] { return Naming(); };
  const struct {
    const char* Name;
    std::vector<TShortcut> Keys;
    const char* Control;
    bool Naming;
  } own[] = {
      {"Select the next or the previous face",
       {{VK_TAB, 0}, {VK_TAB, ssShift}},
       "TagEditor",
       false},
      {"Move the box", {{VK_LEFT, 0}, {VK_RIGHT, 0}, {VK_UP, 0}, {VK_DOWN, 0}}, "TagEditor", false},
      {"Size the box",
       {{VK_LEFT, ssCtrl}, {VK_RIGHT, ssCtrl}, {VK_UP, ssCtrl}, {VK_DOWN, ssCtrl}},
       "TagEditor",
       false},
      {"Place a new box", {{VK_INSERT, 0}}, "TagEditor", false},
      {"Name the face", {{VK_F2, 0}, {VK_RETURN, 0}}, "TagEditor", false},
      {"Delete the face", {{VK_DELETE, 0}}, "TagEditor", false},
      {"Drop the new box", {{VK_ESCAPE, 0}}, "TagEditor", false},
      {"Take the name", {{VK_RETURN, 0}, {VK_TAB, 0}}, "NameEdit", true},
      {"Drop the name", {{VK_ESCAPE, 0}}, "NameEdit", true},
  };
  for (const auto& row : own)
    FCommands.Add({.Name = row.Name,
                   .Keys = row.Keys,
                   .Enabled = row.Naming ? naming : boxes,
                   .Control = row.Control,
                   .When = row.Naming ? "while a name is typed" : "while the tags are edited"});
  // The people list's own keys, while it has the focus; typed letters filter it.
  std::function<bool()> listing = [this] { return PeopleList && PeopleList->HasFocus(); };
  const struct {
    const char* Name;
    std::vector<TShortcut> Keys;
  } list[] = {
      {"Move along the people list", {{VK_UP, 0}, {VK_DOWN, 0}, {VK_HOME, 0}, {VK_END, 0}}},
      {"Show the person chosen in the list", {{VK_RETURN, 0}, {VK_SPACE, 0}}},
      {"Take back a letter of the list's filter", {{VK_BACK, 0}}},
      {"Empty the list's filter", {{VK_ESCAPE, 0}}},
  };
  for (const auto& row : list)
    FCommands.Add({.Name = row.Name,
                   .Keys = row.Keys,
                   .Enabled = listing,
                   .Control = "PeopleList",
                   .When = "in the people list"});
  // The window's own walk through the people, outside the editing.
  const struct {
    const char* Name;
    std::vector<TShortcut> Keys;
  } walk[] = {
      {"Go to the next or the previous person", {{VK_TAB, 0}, {VK_TAB, ssShift}}},
      {"Go to the nearest person that way",
       {{VK_LEFT, 0}, {VK_RIGHT, 0}, {VK_UP, 0}, {VK_DOWN, 0}}},
      {"Leave the people", {{VK_ESCAPE, 0}}},
  };
  for (const auto& row : walk)
    FCommands.Add({.Name = row.Name,
                   .Keys = row.Keys,
                   .Enabled = [this] { return !FEditing; },
                   .Control = "people",
                   .When = "outside the editing"});
}

void TPhotoForm::FormKeyDown(TObject*, int& Key, TShiftState Shift) {
  if (FCommands.Dispatch(Key, Shift)) Key = 0;
}
