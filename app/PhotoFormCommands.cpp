// The photo window's command table: every key of the window, when it is the window's and when it
// acts. A key the table does not claim goes on to the focused control and the form.

#include "Dialogs.h"
#include "Path.h"
#include "PhotoForm.h"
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
                 .Execute = [this] {
                   if (FindingFaces())
                     StopFindingFaces();
                   else
                     SetFullScreen(false);
                 }});
  // The name field on a face found: Tab goes on to the next, Delete with nothing typed drops it.
  FCommands.Add({.Name = "Skip the face found",
                 .Keys = {{VK_TAB, 0}},
                 .Claims = AnyKey([this] { return Naming() && FSuggestion >= 0; }),
                 .Execute = [this] { SkipSuggestion(); }});
  FCommands.Add({.Name = "Drop the face found",
                 .Keys = {{VK_DELETE, 0}},
                 .Claims = AnyKey(
                     [this] { return Naming() && FSuggestion >= 0 && NameEdit->Text().empty(); }),
                 .Execute = [this] { DropSuggestion(); }});
  // Undo waits for the name field; saving and the end of the editing take it as it stands.
  FCommands.Add({.Name = "Undo",
                 .Keys = {{'Z', ssCtrl}},
                 .Claims = AnyKey(photo),
                 .Enabled = editing,
                 .Execute = [this] { Undo(false); }});
  FCommands.Add({.Name = "Redo",
                 .Keys = {{'Y', ssCtrl}, {'Z', ssCtrl | ssShift}},
                 .Claims =
                     [photo, editing](const TShortcut& Key) {
                       return photo() && (Key.Shift == ssCtrl || editing());
                     },
                 .Enabled = editing,
                 .Execute = [this] { Undo(true); }});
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
  FCommands.Add(
      {.Name = "Close", .Keys = {{'Q', ssCtrl}, {'W', ssCtrl}}, .Execute = [this] { Close(); }});
  FCommands.Add({.Name = "Open a photo", .Keys = {{'O', ssCtrl}}, .Execute = [this] {
                   std::string path = SelectPhotoFile(this, Beside(PhotoPath(), ""));
                   if (!path.empty()) OpenOtherPhoto(path);
                 }});
  FCommands.Add({.Name = "Show the tagged faces",
                 .Keys = {{'T', ssCtrl}},
                 .Claims = AnyKey([this] { return FaceOverlay != nullptr && !Naming(); }),
                 .Enabled = [this] { return !FEditing; },
                 .Execute = [this] { FaceOverlay->SetVisible(!FaceOverlay->Visible()); }});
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
                   .Control = row.Control});
}

void TPhotoForm::FormKeyDown(TObject*, int& Key, TShiftState Shift) {
  if (FCommands.Dispatch(Key, Shift)) Key = 0;
}
