// The photo window's people at a glance: the name at the face of the person pointed at or
// focused, names on all faces (Ctrl+T, remembered), and the people list beside the photo with
// its button, its choice of a person and its copy as text.

#include <algorithm>
#include <cstdio>

#include "Application.h"
#include "FocusOrder.h"
#include "IniFile.h"
#include "NameFolding.h"
#include "PhotoForm.h"
#include "PhotoText.h"
#include "ProfileWrite.h"
#include "ShownText.h"
#include "Text.h"

namespace {

// Where the settings file keeps names on all faces and whether the people list is open.
const char* const ViewSection = "view";
const char* const NamesOnFacesKey = "NamesOnFaces";
const char* const PeopleListKey = "PeopleList";

}  // namespace

std::optional<bool> TPhotoForm::RememberedPeopleList() {
  std::string listed = TIniFile(SettingsFilePath()).ReadString(ViewSection, PeopleListKey, "");
  if (listed == "1" || listed == "0") return listed == "1";
  return std::nullopt;
}

TRect TPhotoForm::PointerArea(int X, int Y) {
  return {X - 12, Y - 4, X + 20, Y + 28};
}

void TPhotoForm::CreatePeopleParts() {
  if (!NameLabel) {
    NameLabel = Create<TFaceOverlay>();
    NameLabel->SetName("NameLabel");
  }
  PeopleList = Create<TPeopleList>();
  PeopleList->SetName("PeopleList");
  PeopleList->SetOpen(false);
  PeopleList->OnBrowse = [this](std::size_t Person) {
    if (!FEditing) ShowPerson(Person);
  };
  PeopleList->OnChoose = [this](std::size_t Person) {
    if (FEditing || Person >= FPersonControls.size() || !FPersonControls[Person]) return;
    if (FocusedControl() == FPersonControls[Person])
      ShowPerson(Person);
    else
      SetFocusedControl(FPersonControls[Person]);
    if (OnZoomToFace) OnZoomToFace(Person);
  };
  PeopleButton = Create<TTextButton>();
  PeopleButton->SetName("PeopleButton");
  PeopleButton->SetCaption("People (Ctrl+L)");
  // No tab stop: Ctrl+L does what it does from anywhere, and a screen reader presses it.
  PeopleButton->SetAccessibleName("People list (Ctrl+L)");
  PeopleButton->SetVisible(false);
  PeopleButton->OnClick = [this](TObject*) { SetPeopleListOpen(!PeopleListOpen()); };
  FNamesOnFaces = TIniFile(SettingsFilePath()).ReadString(ViewSection, NamesOnFacesKey, "0") == "1";
  FPeopleListChosen = RememberedPeopleList();
  // Where the pointer is over the photo, for the names to keep clear of it.
  Image1->OnMouseMove = [this](TObject*, TShiftState, int X, int Y) {
    FollowPointer(Image1->Left() + X, Image1->Top() + Y);
  };
  NameLabel->OnMouseMove = [this](TObject*, TShiftState, int X, int Y) {
    FollowPointer(NameLabel->Left() + X, NameLabel->Top() + Y);
  };
  // Typing over the people finds them as the people list does.
  TypedNameStart = [](const std::string& Name, const std::string& Typed) {
    return NameStartsWith(Name, Typed);
  };
}

int TPhotoForm::PanelWidth() const {
  return PeopleListOpen() ? TPeopleList::PanelWidth : 0;
}

void TPhotoForm::SetPeopleListOpen(bool Value) {
  if (!PeopleList) return;
  if (FPeopleListChosen != Value) {
    FPeopleListChosen = Value;
    std::string reason;
    if (!WritePrivateProfileString(ViewSection, PeopleListKey, Value ? "1" : "0",
                                   SettingsFilePath(), reason))
      std::fprintf(stderr, "foto: the people list's state not remembered: %s\n", reason.c_str());
  }
  if (Value == PeopleList->Open()) return;
  PeopleList->SetOpen(Value);
  // A viewer's window keeps its size: the photo gives way to the list, or grows into its room.
  // The built-in photograph's window grows by the list, and stays on the screen as it does.
  LayOut();
  TRect area = Application().WorkArea();
  if (!Viewer() && Left() + ClientWidth() > area.Right)
    SetLeft(std::max(area.Left, area.Right - ClientWidth()));
  if (Value) PeopleList->TakeFocus();
}

void TPhotoForm::SetNamesOnFaces(bool Value) {
  if (FNamesOnFaces != Value) {
    FNamesOnFaces = Value;
    std::string reason;
    if (!WritePrivateProfileString(ViewSection, NamesOnFacesKey, Value ? "1" : "0",
                                   SettingsFilePath(), reason))
      std::fprintf(stderr, "foto: names on all faces not remembered: %s\n", reason.c_str());
  }
  if (FaceOverlay) FaceOverlay->SetVisible(FNamesOnFaces && !FEditing);
  ShowNameLabel();
}

std::vector<std::vector<std::size_t>> TPhotoForm::PeopleRows() const {
  std::vector<std::size_t> people;
  std::vector<TRect> spots;
  for (std::size_t i = 0; i < FPersonControls.size(); ++i)
    if (FPersonControls[i]) {
      people.push_back(i);
      spots.push_back(FPersonControls[i]->BoundsRect());
    }
  std::vector<std::vector<std::size_t>> rows = ReadingRows(spots);
  for (std::vector<std::size_t>& row : rows)
    for (std::size_t& index : row) index = people[index];
  return rows;
}

std::string TPhotoForm::PeopleText() const {
  std::vector<std::vector<std::string>> rows;
  for (const std::vector<std::size_t>& row : PeopleRows()) {
    rows.emplace_back();
    for (std::size_t person : row) rows.back().push_back(People()[person].Name);
  }
  return PeopleListText(rows);
}

void TPhotoForm::ShowPeopleList() {
  if (!PeopleList) return;
  std::vector<TPeopleList::TEntry> entries;
  for (const std::vector<std::size_t>& row : PeopleRows())
    for (std::size_t person : row) entries.push_back({People()[person].Name, person});
  PeopleList->SetPeople(std::move(entries), Unnamed(People()));
}

void TPhotoForm::FollowPointer(int X, int Y) {
  FPointer = PointerArea(X, Y);
  ShowNameLabel();
}

void TPhotoForm::MouseLeaveWindow() {
  FPointer = {};
  TForm::MouseLeaveWindow();
  ShowNameLabel();
}

void TPhotoForm::ShowNameLabel() {
  if (!NameLabel) return;
  if (FaceOverlay) FaceOverlay->SetKeepClear(FPointer);
  std::ptrdiff_t shown = CaptionPerson();
  auto person = static_cast<std::size_t>(shown);
  if (shown < 0 || FEditing || FNamesOnFaces || person >= FPersonControls.size() ||
      !FPersonControls[person]) {
    NameLabel->SetVisible(false);
    return;
  }
  NameLabel->SetTransform(Image1->Transform());
  NameLabel->SetKeepClear(FPointer);
  NameLabel->SetFaces({{ShownBox(person).Offset(-NameLabel->Left(), -NameLabel->Top()),
                        {IsolatedName(People()[person].Name), TTextEncoding::Utf8}}});
  NameLabel->SetVisible(true);
}
