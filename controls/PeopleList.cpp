/*
 * Keeps a filtered list of people, with one row control for each entry shown. Keys and characters
 * from the panel or from a row end in ListKey and ListChar, which change the filter, move the list
 * or choose a person. SetFilter rebuilds FShown and the rows, and LayOutRows then scrolls and
 * places them. Two kinds of index are in use: FCurrent, a row's FEntry and the values in FShown
 * count in FPeople, while FTop and the argument of MoveTo are places in FShown.
 */
#include "PeopleList.h"

#include <algorithm>

#include "Form.h"
#include "NameFolding.h"
#include "Text.h"

namespace {

constexpr TColor PanelBack = 0x00303030;
constexpr TColor CurrentBack = 0x00805020;  // a blue that white text stands out on
constexpr TColor HeadText = 0x00D0D0D0;
constexpr TColor NameText = clWhite;
constexpr int Margin = 6;

const TFont ListFont{"MS Sans Serif", -11, 0, NameText};

std::string Plural(std::size_t Count, const char* One, const char* Many) {
  return std::to_string(Count) + " " + (Count == 1 ? One : Many);
}

// A text (UTF-8) as drawn.
TProfileText Drawn(const std::string& Text) {
  return {Text, TTextEncoding::Utf8};
}

// A text (UTF-8) as a screen reader reads it: every "&" as it is, not as the mark of a letter.
TProfileText Read(const std::string& Text) {
  std::string plain;
  for (char c : Text) plain += c == '&' ? std::string("&&") : std::string(1, c);
  return {plain, TTextEncoding::Utf8};
}

// Code point C as UTF-8.
std::string Utf8Of(char32_t C) {
  std::string out;
  if (C < 0x80) {
    out += static_cast<char>(C);
  } else if (C < 0x800) {
    // For U+00E9, 0xE9 >> 6 is 3, which gives 0xC3, and the low six bits, 0x29, give 0xA9.
    out += static_cast<char>(0xC0 | (C >> 6));
    out += static_cast<char>(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    out += static_cast<char>(0xE0 | (C >> 12));
    out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (C >> 18));
    out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (C & 0x3F));
  }
  return out;
}

// The UTF-8 text without its last character.
void DropLastChar(std::string& Text) {
  while (!Text.empty()) {
    unsigned char last = static_cast<unsigned char>(Text.back());
    Text.pop_back();
    // Bytes of the form 10xxxxxx continue a character, so removal goes on until a lead byte or an
    // ASCII byte is gone. For 0xC3 0xA9, 0xA9 goes first, then 0xC3 ends the loop.
    if ((last & 0xC0) != 0x80) break;
  }
}

// Expects at least two rows, as a single one would be called the back row. The last row is tested
// before the ordinals, so of four rows index 1 is "Second row" and index 3 "Front row". The
// ordinals reach index 8, "Ninth row"; index 9 becomes "Row 10".
std::string RowName(std::size_t Row, std::size_t Rows) {
  static const char* const Ordinals[] = {"Second", "Third",   "Fourth", "Fifth",
                                         "Sixth",  "Seventh", "Eighth", "Ninth"};
  if (Row == 0) return "Back row";
  if (Row + 1 == Rows) return "Front row";
  if (Rows == 3) return "Middle row";
  if (Row - 1 < std::size(Ordinals)) return std::string(Ordinals[Row - 1]) + " row";
  return "Row " + std::to_string(Row + 1);
}

}  // namespace

std::string PeopleCountText(std::size_t People, std::size_t Unnamed) {
  std::string text = People == 0 ? "no one is tagged" : Plural(People, "person", "people");
  if (Unnamed) text += ", " + Plural(Unnamed, "unnamed face", "unnamed faces");
  return text;
}

std::string PeopleListText(const std::vector<std::vector<std::string>>& Rows) {
  std::vector<const std::vector<std::string>*> rows;
  // Empty rows are dropped before any is named, since the names depend on the count: three rows
  // with an empty middle one read as back and front, and a single filled one as "Left to right".
  for (const auto& row : Rows)
    if (!row.empty()) rows.push_back(&row);
  std::string text;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) text += "\n";
    text += rows.size() == 1 ? "Left to right: " : RowName(i, rows.size()) + ", left to right: ";
    for (std::size_t j = 0; j < rows[i]->size(); ++j) text += (j ? ", " : "") + (*rows[i])[j];
  }
  return text;
}

TPeopleListRow::TPeopleListRow(TForm* AOwner, TPeopleList* List, std::size_t Entry)
    : TGraphicControl(AOwner), FList(List), FEntry(Entry) {
  SetAccessibleRole(arListItem);
  SetAccessibleParent(List);
  SetCursor(crHandPoint);
  SetTabOrder(2);
}

TProfileText TPeopleListRow::AccessibleName() const {
  return Read(FList->People()[FEntry].Name);
}

void TPeopleListRow::Paint() {
  TCanvas* canvas = Canvas();
  bool current = FList->Current() == static_cast<std::ptrdiff_t>(FEntry);
  canvas->Brush = {current ? CurrentBack : PanelBack, bsSolid};
  canvas->FillRect({0, 0, Width(), Height()});
  canvas->Font = ListFont;
  TProfileText name = Drawn(IsolatedName(FList->People()[FEntry].Name));
  int top = (Height() - canvas->TextExtent(name).Height()) / 2;
  canvas->TextOut(Margin, top, name);
}

void TPeopleListRow::Click() {
  FList->Choose(FEntry);
}

bool TPeopleListRow::KeyDown(int Key, TShiftState Shift) {
  // With Ctrl or Alt held the key is left unhandled, so that such combinations stay free for
  // others.
  return !(Shift & (ssCtrl | ssAlt)) && FList->ListKey(Key);
}

bool TPeopleListRow::KeyPress(char32_t Char) {
  return FList->ListChar(Char);
}

// Keeps the list on the row that has the focus, however the focus got there. Entering another row
// moves the list to it, and MoveTo reports the person; entering the current row changes nothing in
// the list, so the person is reported here.
void TPeopleListRow::DoEnter() {
  if (FList->Current() != static_cast<std::ptrdiff_t>(FEntry)) {
    auto at = std::find(FList->Shown().begin(), FList->Shown().end(), FEntry);
    // MoveTo takes a place in Shown(), not an entry, hence the search.
    if (at != FList->Shown().end())
      FList->MoveTo(static_cast<std::size_t>(at - FList->Shown().begin()));
  } else if (FList->OnBrowse) {
    FList->OnBrowse(FList->People()[FEntry].Person);
  }
  TGraphicControl::DoEnter();
}

TPeopleList::TPeopleList(TForm* AOwner) : TGraphicControl(AOwner) {
  SetAccessibleRole(arList);
  SetColor(PanelBack);
}

void TPeopleList::SetOpen(bool Value) {
  // Lets go of the focus before hiding, so that it does not stay on a panel or row out of sight.
  if (!Value && HasFocus() && Owner()) Owner()->SetFocusedControl(nullptr);
  SetVisible(Value);
  LayOutRows();
}

void TPeopleList::SetPeople(std::vector<TEntry> Value, std::size_t Unnamed) {
  // FCurrent is an index into the old entries, so the person is read before they are replaced and
  // then looked up among the new ones. If that person is gone, FCurrent stays -1 and SetFilter
  // picks the first entry shown.
  std::ptrdiff_t person =
      FCurrent >= 0
          ? static_cast<std::ptrdiff_t>(FPeople[static_cast<std::size_t>(FCurrent)].Person)
          : -1;
  FPeople = std::move(Value);
  FUnnamed = Unnamed;
  FCurrent = -1;
  for (std::size_t i = 0; i < FPeople.size(); ++i)
    if (static_cast<std::ptrdiff_t>(FPeople[i].Person) == person)
      FCurrent = static_cast<std::ptrdiff_t>(i);
  SetFilter(FFilter);
  Invalidate();
}

void TPeopleList::SetFilter(const std::string& Value) {
  // Read before MakeRows frees the old rows, as one of them may hold the focus; afterwards it
  // could not be told whether the list had it.
  bool focused = HasFocus();
  FFilter = Value;
  FShown.clear();
  for (std::size_t i = 0; i < FPeople.size(); ++i)
    if (NameHolds(FPeople[i].Name, FFilter)) FShown.push_back(i);
  // An FCurrent of -1 turns into the largest std::size_t in this comparison and matches no entry.
  // When the filter hides the current entry, the list goes to the first one left, without calling
  // OnBrowse.
  if (std::find(FShown.begin(), FShown.end(), FCurrent) == FShown.end())
    FCurrent = FShown.empty() ? -1 : static_cast<std::ptrdiff_t>(FShown.front());
  // Starts at the top again; LayOutRows, called by MakeRows, scrolls down if the current entry
  // lies further on.
  FTop = 0;
  MakeRows();
  if (focused) TakeFocus();
  Invalidate();
  AccessibleNameChanged();
}

bool TPeopleList::HasFocus() const {
  if (Focused()) return true;
  return std::any_of(FRows.begin(), FRows.end(),
                     [](TPeopleListRow* row) { return row->Focused(); });
}

void TPeopleList::TakeFocus() {
  if (!Owner()) return;
  for (TPeopleListRow* row : FRows)
    if (static_cast<std::ptrdiff_t>(row->Entry()) == FCurrent) {
      Owner()->SetFocusedControl(row);
      return;
    }
  // Reached when no row stands for FCurrent, as when the filter matches no one. The panel then
  // takes the keys, so that Backspace or Escape can still change the filter.
  Owner()->SetFocusedControl(this);
}

TProfileText TPeopleList::AccessibleName() const {
  std::string name = "People: " + CountText();
  if (!FFilter.empty())
    name += "; " + Plural(FShown.size(), "name holds", "names hold") + " \"" + FFilter + "\"";
  return Read(name);
}

// The rows belong to the form and are placed in its coordinates, so they do not follow the panel
// by themselves.
void TPeopleList::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  TGraphicControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  LayOutRows();
}

void TPeopleList::MakeRows() {
  if (!Owner()) return;
  for (TPeopleListRow* row : FRows) Owner()->Free(row);
  FRows.clear();
  for (std::size_t entry : FShown) {
    TPeopleListRow* row = Owner()->Create<TPeopleListRow>(this, entry);
    // Numbered by entry, not by place, so a person's row keeps its name whatever the filter is.
    row->SetName("PeopleListRow" + std::to_string(entry + 1));
    FRows.push_back(row);
  }
  LayOutRows();
}

std::size_t TPeopleList::RowsInSight() const {
  int room = Height() - HeadHeight;
  // Only whole rows count: a height of 150 leaves 106 below the head, which is 5 rows. A panel
  // lower than its head has none.
  return room > 0 ? static_cast<std::size_t>(room / RowHeight) : 0;
}

void TPeopleList::LayOutRows() {
  std::size_t sight = RowsInSight();
  auto at = std::find(FShown.begin(), FShown.end(), FCurrent);
  // Scrolls just far enough to bring the current entry into sight. With 5 rows in sight, FTop 0
  // and the entry at place 7, FTop becomes 3 and places 3 to 7 show.
  if (at != FShown.end()) {
    auto place = static_cast<std::size_t>(at - FShown.begin());
    if (place < FTop) FTop = place;
    if (sight && place >= FTop + sight) FTop = place + 1 - sight;
  }
  for (std::size_t i = 0; i < FRows.size(); ++i) {
    bool inSight = i >= FTop && i < FTop + sight;
    // The std::min keeps the unsigned difference from wrapping for rows above FTop; those get the
    // first row's position and are hidden. With FTop 3, row 5 lies 40 pixels below the head.
    int top = Top() + HeadHeight + static_cast<int>(i - std::min(i, FTop)) * RowHeight;
    FRows[i]->SetBounds(Left(), top, Width(), RowHeight);
    FRows[i]->SetVisible(inSight && Visible());
    // The row the list is on is the list's one stop for Tab.
    FRows[i]->SetTabStop(static_cast<std::ptrdiff_t>(FRows[i]->Entry()) == FCurrent);
  }
  // The panel itself is a Tab stop only when there is no row to be one.
  SetTabStop(FRows.empty() && Visible());
}

void TPeopleList::Paint() {
  TCanvas* canvas = Canvas();
  canvas->Brush = {PanelBack, bsSolid};
  canvas->FillRect({0, 0, Width(), Height()});
  canvas->Font = ListFont;
  canvas->Font.Color = HeadText;
  canvas->Font.Style = fsBold;
  canvas->TextOut(Margin, 4, Drawn(CountText()));
  canvas->Font.Style = 0;
  std::string filter = FFilter.empty() ? "Type to find a name"
                                       : "Find: " + IsolatedName(FFilter) + " (" +
                                             Plural(FShown.size(), "match", "matches") + ")";
  canvas->TextOut(Margin, 4 + RowHeight, Drawn(filter));
  canvas->Brush = {HeadText, bsSolid};
  canvas->FillRect({Margin, HeadHeight - 2, Width() - Margin, HeadHeight - 1});
}

bool TPeopleList::KeyDown(int Key, TShiftState Shift) {
  return !(Shift & (ssCtrl | ssAlt)) && ListKey(Key);
}

bool TPeopleList::KeyPress(char32_t Char) {
  return ListChar(Char);
}

// Returns true for a key the list uses up, even when it has nothing to do, and false to leave the
// key to others. When no entry is current, at is the end of FShown and place equals its size, so
// Up and Down then go to the first entry.
bool TPeopleList::ListKey(int Key) {
  auto at = std::find(FShown.begin(), FShown.end(), FCurrent);
  std::size_t place = static_cast<std::size_t>(at - FShown.begin());
  switch (Key) {
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END: {
      if (FShown.empty()) return true;
      std::size_t last = FShown.size() - 1, to = place;
      if (Key == VK_UP) to = place == 0 || at == FShown.end() ? 0 : place - 1;
      if (Key == VK_DOWN) to = at == FShown.end() ? 0 : std::min(last, place + 1);
      if (Key == VK_HOME) to = 0;
      if (Key == VK_END) to = last;
      // Up on the first entry or Down on the last beeps. MoveTo still runs and scrolls the entry
      // into sight, but does not call OnBrowse, as nothing moved.
      if (to == place && at != FShown.end() && (Key == VK_UP || Key == VK_DOWN)) MessageBeep(0);
      MoveTo(to);
      return true;
    }
    case VK_RETURN:
      if (FCurrent >= 0) Choose(static_cast<std::size_t>(FCurrent));
      return true;
    case VK_SPACE:
      // Within a filter a space is one more letter of it.
      if (!FFilter.empty()) return ListChar(U' ');
      if (FCurrent >= 0) Choose(static_cast<std::size_t>(FCurrent));
      return true;
    case VK_BACK:
      if (FFilter.empty()) return true;
      {
        std::string filter = FFilter;
        DropLastChar(filter);
        SetFilter(filter);
      }
      return true;
    case VK_ESCAPE:
      // Escape first empties the filter; with none, the form takes the focus away.
      if (FFilter.empty()) return false;
      SetFilter("");
      return true;
    default:
      return false;
  }
}

bool TPeopleList::ListChar(char32_t Char) {
  // Control characters and Delete are refused, so they never get into the filter.
  if (Char < 0x20 || Char == 0x7F) return false;
  // A space cannot begin a filter; it is used up without effect.
  if (Char == U' ' && FFilter.empty()) return true;
  SetFilter(FFilter + Utf8Of(Char));
  return true;
}

void TPeopleList::MoveTo(std::size_t At) {
  if (At >= FShown.size()) return;
  std::ptrdiff_t entry = static_cast<std::ptrdiff_t>(FShown[At]);
  // Focus and change are both noted before FCurrent is set. FCurrent must be set before LayOutRows
  // and TakeFocus, which scroll to and focus the row it names.
  bool focused = HasFocus();
  bool moved = entry != FCurrent;
  FCurrent = entry;
  LayOutRows();
  for (TPeopleListRow* row : FRows) row->Invalidate();
  if (focused) TakeFocus();
  if (moved && OnBrowse) OnBrowse(FPeople[FShown[At]].Person);
}

// Takes an index into FPeople, unlike MoveTo, and does not check it. OnChoose is called even when
// the entry was already current, so choosing the same person again is reported again.
void TPeopleList::Choose(std::size_t Entry) {
  FCurrent = static_cast<std::ptrdiff_t>(Entry);
  LayOutRows();
  for (TPeopleListRow* row : FRows) row->Invalidate();
  if (OnChoose) OnChoose(FPeople[Entry].Person);
}
