// The photo window's editing of the tags: the editor's boxes, the name field, undo and redo,
// what the caption line says meanwhile, and the save with its questions. Every edit is a step
// of the document; the window shows the people as the document tells it they are now.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "IniFile.h"
#include "Path.h"
#include "PhotoForm.h"
#include "PhotoText.h"
#include "System.h"
#include "Text.h"

// Turns what happens in the box editor and the name field into steps of the document, and writes
// the result back to the captions. The callbacks set up in CreateEditor open the name field,
// change a box or delete a face; ConfirmName makes pending input a step before the editing ends, a
// save starts or another photo opens. FNaming holds the index of the person being renamed, or -1
// for a new box, and FSuggestion is 0 or more while a face found is being named. Edits() stands in
// an empty set when there is no document, so reading code needs no null check; code that changes
// the document does need one.
const TTagEdits& TPhotoForm::Edits() const {
  static const TTagEdits None;
  return FDocument ? FDocument->Edits() : None;
}

// The editor does the conversion both ways, so this and RectOf need CreateEditor to have run.
TBox TPhotoForm::BoxOf(const TRect& Rect) const {
  return TagEditor->BoxOf<TBox>(Rect);
}

TRect TPhotoForm::RectOf(const TBox& Box) const {
  return TagEditor->BoxRect(Box);
}

void TPhotoForm::CreateEditor() {
  TagEditor = Create<TTagEditor>();
  TagEditor->SetName("TagEditor");
  TagEditor->SetAccessibleRole(arGraphic);
  TagEditor->OnGetAccessibleName = [this] {
    std::string name = FEditMessage.empty() ? "" : FEditMessage + ". ";
    std::ptrdiff_t selected = TagEditor->Selected();
    if (!TagEditor->NewBox().IsEmpty())
      name += "New box: Enter names it, the arrow keys move it, Ctrl and the arrow keys size it";
    else if (selected >= 0)
      name += PersonLabel(static_cast<std::size_t>(selected)) + ", box " +
              std::to_string(selected + 1) + " of " + std::to_string(People().size());
    else
      name += "Face boxes: Tab selects one, Insert places a new one";
    return TProfileText{Plain(name), TTextEncoding::Utf8};
  };
  // Clears the last message, so code that selects a face and also reports something selects first
  // and calls EditMessage afterwards, as OnDelete and Undo do.
  TagEditor->OnSelect = [this](TObject*) {
    FEditMessage.clear();
    std::ptrdiff_t selected = TagEditor->Selected();
    if (selected >= 0 && People()[static_cast<std::size_t>(selected)].Name.empty())
      Udaje->SetCaption(TProfileText{
          Plain(PersonLabel(static_cast<std::size_t>(selected)) + ": F2 or Enter names it"),
          TTextEncoding::Utf8});
    else if (selected >= 0)
      Udaje->SetCaption(TProfileText{
          Plain(ShownCaption(People()[static_cast<std::size_t>(selected)])), TTextEncoding::Utf8});
    else
      ShowEditState();
    if (TagEditor->Focused()) TagEditor->AccessibleNameChanged();
  };
  // The -1 marks a person who is not in the list yet: confirming adds one instead of renaming.
  TagEditor->OnNewBox = [this](const TRect& Box) { OpenNameField(Box, -1); };
  TagEditor->OnRename = [this](std::size_t Index) {
    OpenNameField(TagEditor->Faces()[Index].Box, static_cast<std::ptrdiff_t>(Index));
  };
  TagEditor->OnBoxChanged = [this](std::size_t Index, const TRect& Box) {
    FDocument->SetBox(Index, BoxOf(Box));
    TagEditor->SetSelected(static_cast<std::ptrdiff_t>(Index));
  };
  TagEditor->OnDelete = [this](std::size_t Index) {
    // The label is read before the removal; afterwards the index belongs to the next person or to
    // no one.
    std::string name = PersonLabel(Index);
    FDocument->Remove(Index);
    // The face that moved into the deleted one's place is selected, or the last one if there is
    // none. With two faces left, deleting index 2 selects 1; with none left the limit is -1, which
    // selects nothing.
    TagEditor->SetSelected(std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(Index),
                                                    TagEditor->Faces().size() - 1));
    EditMessage("deleted " + name);
  };
  NameEdit = Create<TEdit>();
  NameEdit->SetName("NameEdit");
  // A screen reader hears the name offered, and how to take it, as the offers change.
  NameEdit->OnGetAccessibleName = [this] {
    return TProfileText{Plain(NameFieldLabel()), TTextEncoding::Utf8};
  };
  // Announces the field again only when its label differs from the last one, so typing that leaves
  // the offers as they were is not read out each time.
  NameEdit->OnChange = [this](TObject*) {
    std::string label = NameFieldLabel();
    if (label == FNameFieldLabel) return;
    FNameFieldLabel = label;
    if (NameEdit->Focused()) NameEdit->AccessibleNameChanged();
  };
  NameEdit->SetVisible(false);
  NameEdit->SetTabStop(false);
  NameEdit->OnAccept = [this](TObject*) {
    if (FSuggestion >= 0)
      TakeSuggestion(TNameTaken::Explicitly);
    else
      ConfirmName();
  };
  // The keyboard taken elsewhere (a screen reader's move) ends the field too.
  NameEdit->OnExit = [this](TObject*) { ConfirmName(); };
  NameEdit->OnCancel = [this](TObject*) {
    // Read before the field closes, because CloseNameField sets FSuggestion back to -1.
    bool found = FSuggestion >= 0;
    CloseNameField();
    if (found)
      EditMessage("naming stopped: Ctrl+D names the faces found that are left");
    else
      ShowEditState();
  };
}

void TPhotoForm::SetEditing(bool Value) {
  // Only starting needs a document with a picture; ending goes through regardless.
  if (Value && (!FDocument || (Image1->Picture().Width() <= 0))) return;
  if (!TagEditor) CreateEditor();
  // Runs before the new box is cleared below, so a typed name or a box placed but not yet named
  // becomes a step and is not lost.
  ConfirmName();
  if (!Value) EndFaceSearch(TSuggestionsKept::Drop);
  FEditing = Value;
  FEditMessage.clear();
  TagEditor->ClearNewBox();
  TagEditor->SetVisible(Value);
  FaceOverlay->SetVisible(!Value && FNamesOnFaces);
  for (TQFImage* control : FPersonControls)
    if (control) control->SetVisible(!Value);
  if (Viewer()) PlacePersonSpots();
  ShowFaces();
  if (Value) {
    // The editing begins with no box selected: the first Tab selects the first one.
    TagEditor->SetSelected(-1);
    SetFocusedControl(TagEditor);
  } else if (FocusedControl() == TagEditor) {
    SetFocusedControl(nullptr);
  }
  ShowEditState();
  if (!Value) prazdno();
}

// Builds the controls over the people anew from the current list. The old ones are freed before
// the vector that holds their pointers is cleared, and the new ones are hidden again if the
// editing is on.
void TPhotoForm::ApplyEdits() {
  for (TQFImage* control : FPersonControls) Free(control);
  FPersonControls.clear();
  CreatePersonSpots();
  SetUpPeople();
  for (TQFImage* control : FPersonControls)
    if (control) control->SetVisible(!FEditing);
  if (Viewer()) PlacePersonSpots();
  ShowFaces();
  ShowEditState();
}

// Builds what is read out for the field. A row chosen in the list comes first, then a name
// completed in place, then the number of offers, capped at MaxRows as that many rows can show.
std::string TPhotoForm::NameFieldLabel() const {
  std::string label = "Jm\xC3\xA9no";
  if (FSuggestion >= 0)
    label =
        (FSuggestionStep.empty() ? "" : FSuggestionStep + "; ") + SuggestionLabel() + ", " + label;
  const std::vector<std::string>& offers = NameEdit->Offers();
  if (NameEdit->Chosen() >= 0)
    return label +
           ", offered: " + IsolatedName(offers[static_cast<std::size_t>(NameEdit->Chosen())]) +
           ", Enter takes it";
  // A suffix has to come with at least one offer, since the first offer is the name read out.
  if (!NameEdit->Suffix().empty())
    return label + ", offered: " + IsolatedName(offers.front()) + ", End takes it";
  if (!offers.empty())
    return label + ", " + std::to_string(std::min(offers.size(), TEdit::MaxRows)) +
           " names offered, Down goes to them";
  return label;
}

std::string TPhotoForm::PersonLabel(std::size_t Index) const {
  const std::string& name = People()[Index].Name;
  return name.empty() ? "face without a name" : IsolatedName(name);
}

void TPhotoForm::OpenNameField(const TRect& Box, std::ptrdiff_t Person) {
  FNaming = Person;
  const int width = 200, height = TEdit::FieldHeight;
  TRect photo = TagEditor->BoundsRect();
  // Box is relative to the editor, so the photo's corner is added. In a window 800 wide the left
  // edge is held between 0 and 600; the inner max keeps the range valid when the window is
  // narrower than the field.
  int left = std::clamp(photo.Left + Box.Left, 0, std::max(0, ClientWidth() - width));
  int top = photo.Top + Box.Bottom + 2;
  // No room under the box within the photo: the field goes above it, with the same gap of 2.
  if (top + height > photo.Bottom) top = std::max(0, photo.Top + Box.Top - height - 2);
  // Room below the field for the names it offers, where the window has it.
  int list = static_cast<int>(TEdit::MaxRows) * TEdit::RowHeight;
  // May lift the field further, even over the box, so that the list fits; in a window too low for
  // both it ends at 0.
  top = std::max(0, std::min(top, ClientHeight() - height - list));
  NameEdit->SetBounds(left, top, width, height);
  std::vector<std::string> names = Edits().Names();
  // Faces without a name put empty strings among the names, and those are no use as offers.
  std::erase(names, std::string());
  NameEdit->SetCompletions(std::move(names));
  NameEdit->SetText(Person >= 0 ? People()[static_cast<std::size_t>(Person)].Name : "");
  NameEdit->SetVisible(true);
  SetFocusedControl(NameEdit);
  ShowEditState();
}

void TPhotoForm::CloseNameField(TFieldFocus Focus) {
  if (!NameEdit || !NameEdit->Visible()) return;
  NameEdit->SetVisible(false);
  // A new box goes with the field that was to name it; the box of a person already in the list
  // stays.
  if (FNaming < 0) TagEditor->ClearNewBox();
  FNaming = -1;
  if (FSuggestion >= 0) {
    // The face found stays a suggestion.
    FSuggestion = -1;
    ShowSuggestions();
  }
  // The focus moves last, because leaving the field can run OnExit and so ConfirmName, which must
  // find FNaming and FSuggestion already reset.
  if (FEditing && Focus == TFieldFocus::ToEditor) SetFocusedControl(TagEditor);
}

// Takes whatever is pending: the name of a face found, a placed box without a name, or the text in
// the field. With nothing pending it does nothing, even before the editor exists, so callers run
// it unconditionally.
void TPhotoForm::ConfirmName() {
  if (Naming() && FSuggestion >= 0) {
    TakeSuggestion(TNameTaken::AsItStands);
    return;
  }
  if (!Naming()) {
    // A box placed with the keyboard and not named yet becomes a face without a name.
    if (!TagEditor || TagEditor->NewBox().IsEmpty()) return;
    FDocument->BeginUpdate();
    FDocument->Add({"", "", BoxOf(TagEditor->NewBox())});
    TagEditor->ClearNewBox();
    FDocument->EndUpdate();
    TagEditor->SetSelected(static_cast<std::ptrdiff_t>(People().size()) - 1);
    return;
  }
  std::string name = CleanText(NameEdit->Text(), MaxNameBytes);
  std::ptrdiff_t person = FNaming;
  // The new box is gone, so there is nothing to attach the name to: the field closes without a
  // step.
  if (person < 0 && TagEditor->NewBox().IsEmpty()) {
    CloseNameField();
    return;
  }
  // The window closes the field before it shows the people as edited.
  FDocument->BeginUpdate();
  if (person < 0) {
    FDocument->Add({name, "", BoxOf(TagEditor->NewBox())});
    // The added person is expected at the end of the list: with four people now, the index is 3.
    person = static_cast<std::ptrdiff_t>(People().size()) - 1;
  } else {
    FDocument->Rename(static_cast<std::size_t>(person), name);
  }
  FNaming = person;  // the box is named: closing the field keeps it
  TagEditor->ClearNewBox();
  CloseNameField();
  FDocument->EndUpdate();
  // Selected only after EndUpdate, when the window has taken over the changed list.
  TagEditor->SetSelected(person);
}

void TPhotoForm::Undo(bool Again) {
  if (Again ? !Edits().CanRedo() : !Edits().CanUndo()) {
    MessageBeep(0);
    return;
  }
  FDocument->BeginUpdate();
  // The document returns the person the step concerned, who is selected below once the update has
  // ended.
  std::ptrdiff_t person = Again ? FDocument->Redo() : FDocument->Undo();
  TagEditor->ClearNewBox();
  FDocument->EndUpdate();
  TagEditor->SetSelected(person);
  EditMessage(Again ? "done again" : "undone");
}

// The title gets its star in any state, but the caption line is written only during the editing.
// Naming goes before a message, and a message before the general help; the counts are then
// appended. After an undo with two unnamed faces it can read "undone; 2 faces without a name (not
// saved)".
void TPhotoForm::ShowEditState() {
  SetCaption(FileNameOf(PhotoPath()) + (Edits().Modified() ? " *" : ""));
  if (!FEditing) return;
  std::string line;
  if (Naming() && FSuggestion >= 0)
    line = "Found " + SuggestionLabel() +
           ": type the name and Enter (nothing typed: a face without a name); Tab skips it, "
           "Delete drops it, Escape stops";
  else if (Naming())
    line =
        "Type the name: Enter keeps what you typed, Down and Enter or End take a name "
        "offered, Escape drops it";
  else if (!FEditMessage.empty())
    line = FEditMessage;
  else
    line =
        "Editing tags: drag over a face to mark it; F2 renames, Delete deletes, Ctrl+Z "
        "undoes; Ctrl+S saves; Ctrl+E ends";
  if (FFaceJob) line += "; finding faces (Escape stops)";
  if (std::size_t left = FSuggestions.size(); left && !Naming())
    line += left == 1 ? "; 1 face found to name (Ctrl+D)"
                      : "; " + std::to_string(left) + " faces found to name (Ctrl+D)";
  if (std::size_t unnamed = Unnamed(People()))
    line += unnamed == 1 ? "; 1 face without a name"
                         : "; " + std::to_string(unnamed) + " faces without a name";
  if (Edits().Modified()) line += " (not saved)";
  Udaje->SetCaption(TProfileText{Plain(line), TTextEncoding::Utf8});
}

void TPhotoForm::EditMessage(const std::string& Message) {
  FEditMessage = Message;
  ShowEditState();
  // Outside the editing the message shows until the pointer shows a person.
  if (!FEditing) Udaje->SetCaption(TProfileText{Plain(Message), TTextEncoding::Utf8});
  if (TagEditor && TagEditor->Focused()) TagEditor->AccessibleNameChanged();
}

std::string TPhotoForm::SettingsFilePath() {
  // Only an absolute path counts: "/cfg" gives "/cfg/foto/foto.ini", while "cfg" or an empty value
  // falls back to .config under HOME.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  std::string folder =
      config && *config == '/' ? config : std::string(home ? home : "") + "/.config";
  return folder + "/foto/foto.ini";
}

TSaveTarget TPhotoForm::SaveTarget() {
  std::string into = TIniFile(SettingsFilePath()).ReadString("tags", "SaveInto", "sidecar");
  // Any value other than exactly "photo" means the sidecar, so a mistyped setting does not write
  // into the photo.
  return into == "photo" ? TSaveTarget::Photo : TSaveTarget::Sidecar;
}

bool TPhotoForm::SaveTags(TSaveTarget Target) {
  if (!FDocument || (Image1->Picture().Width() <= 0)) return false;
  // Must come before the request is made, so that a name still being typed is saved too.
  ConfirmName();
  TSaveRequest request = FDocument->SaveRequest(Target);
  // Goes round again only after the answer Overwrite, with the same request now allowed to replace
  // the file.
  for (;;) {
    TSaveResult result = FDocument->Save(request);
    if (result.Status == TSaveStatus::Saved || result.Status == TSaveStatus::PartlySaved) {
      std::string written;
      for (const std::string& file : result.Written)
        written += (written.empty() ? "" : " and ") + FileNameOf(file);
      EditMessage(result.Status == TSaveStatus::Saved
                      ? "saved in " + written +
                            (result.Message.empty() ? "" : "; " + result.Message)
                      : result.Message);
      // A partial save counts as success here, with the result's own message shown; CanDropEdits
      // then lets the photo go.
      return true;
    }
    if (result.Status != TSaveStatus::ChangedOnDisk) {
      std::fprintf(stderr, "foto: %s: not saved: %s\n", PhotoPath().c_str(),
                   result.Message.c_str());
      EditMessage("not saved: " + result.Message);
      return false;
    }
    std::size_t answer = OnAsk(FileNameOf(result.File) +
                                   " changed on disk after it was read (another program may "
                                   "have saved tags in it). Reload it and drop your changes, or "
                                   "overwrite it with yours?",
                               {"Overwrite", "Reload", "Cancel"}, 2);
    if (answer == 0) {
      request.Overwrite = true;
    } else {
      if (answer == 1) {
        // The edits are dropped before the photo is read again. The answer is still false, as
        // nothing was saved, so a caller about to open another photo stays on this one.
        FDocument->DropEdits();
        OpenPhoto(PhotoPath());
        FDocument->TakeStamps();
      }
      return false;
    }
  }
}

// True when nothing is changed, when the save succeeds, or on Discard. Discard drops nothing here:
// that is left to the caller, as OpenOtherPhoto does.
bool TPhotoForm::CanDropEdits() {
  ConfirmName();
  if (!Edits().Modified()) return true;
  std::size_t answer = OnAsk("Save the changes to the tags of " + FileNameOf(PhotoPath()) + "?",
                             {"Save", "Discard", "Cancel"}, 0);
  if (answer == 0) return SaveTags(SaveTarget());
  return answer == 1;
}

void TPhotoForm::OpenOtherPhoto(const std::string& PhotoPath) {
  std::string photo = PhotoPath;
  std::error_code error;
  // With the error code a failed check does not throw; the path is then treated as a photo.
  if (std::filesystem::is_directory(PhotoPath, error)) {
    // A folder opens at its first photo.
    photo = FirstPhoto(PhotoPath);
    // Checked before the question about unsaved changes, so an empty folder leaves the current
    // photo and its edits untouched.
    if (photo.empty()) {
      EditMessage(FileNameOf(PhotoPath) + ": no photo in this folder");
      return;
    }
  }
  if (!CanDropEdits()) return;
  if (FDocument) FDocument->DropEdits();
  FStep.reset();
  OpenPhoto(photo);
}
