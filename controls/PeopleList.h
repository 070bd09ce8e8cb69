#pragma once

// The people list: a panel beside the photo that lists the people in reading order (rows of
// faces from the top, each left to right, as the keyboard walks them), with a count line above.
// Typing while it has the focus filters it by any part of a name (FoldName: letter case and
// accents aside); the arrow keys, Home and End move along it and show the person moved to
// (OnBrowse); Enter, Space or a click chooses one (OnChoose). A screen reader reads it as a list:
// the panel is the list, named by its count, and each person shown a list item of it; the item
// the list is on holds the keyboard focus for the list, so that Tab comes to the list once.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Control.h"

// "28 people, 2 unnamed faces", "1 person", "no one is tagged, 1 unnamed face".
std::string PeopleCountText(std::size_t People, std::size_t Unnamed);
// The people's names as text, one line for each row of the reading order from the back (the top
// of the photo) to the front: "Back row, left to right: A, B\nFront row, left to right: C";
// rows between are "Middle row" (of three), or "Second row", "Third row", ... from the back; a
// photo of one row is "Left to right: A, B, C". Empty rows are left out; no rows give "".
std::string PeopleListText(const std::vector<std::vector<std::string>>& Rows);

class TPeopleList;

// One person in the list (the list makes and lays out its rows).
class TPeopleListRow : public TGraphicControl {
 public:
  TPeopleListRow(TForm* AOwner, TPeopleList* List, std::size_t Entry);

  // The entry of the list this row shows.
  std::size_t Entry() const { return FEntry; }
  TProfileText AccessibleName() const override;

 protected:
  void Paint() override;
  void Click() override;
  bool KeyDown(int Key, TShiftState Shift) override;
  bool KeyPress(char32_t Char) override;
  void DoEnter() override;

 private:
  TPeopleList* FList;
  std::size_t FEntry;
};

class TPeopleList : public TGraphicControl {
 public:
  // The rows are the form's controls, made after the list (so that they lie above it).
  explicit TPeopleList(TForm* AOwner);

  // Shows or hides the panel with its rows.
  bool Open() const { return Visible(); }
  void SetOpen(bool Value);

  // One person: the name as tagged (UTF-8) and the person's index in the window's people.
  struct TEntry {
    std::string Name;
    std::size_t Person = 0;
  };
  // The people in reading order, and the faces without a name (counted, not listed). The
  // filter typed stays; the list stays on the same person where it still lists them.
  void SetPeople(std::vector<TEntry> Value, std::size_t Unnamed);
  const std::vector<TEntry>& People() const { return FPeople; }
  std::size_t Unnamed() const { return FUnnamed; }

  // What was typed to filter the list (UTF-8), and the entries it shows (those whose name holds
  // it, all for an empty filter), in order.
  const std::string& Filter() const { return FFilter; }
  void SetFilter(const std::string& Value);
  const std::vector<std::size_t>& Shown() const { return FShown; }
  // The entry the list is on (one of Shown()), or -1 when it shows none.
  std::ptrdiff_t Current() const { return FCurrent; }
  // The rows shown, one for each entry of Shown() (those scrolled out of sight are not visible).
  const std::vector<TPeopleListRow*>& Rows() const { return FRows; }
  // The count line: "28 people, 2 unnamed faces" (PeopleCountText).
  std::string CountText() const { return PeopleCountText(FPeople.size(), FUnnamed); }

  // Gives the list the keyboard: the row it is on, or the list itself when it shows no one.
  void TakeFocus();
  // True while the list or one of its rows has the keyboard focus.
  bool HasFocus() const;

  // The person (TEntry::Person) the arrow keys moved to, and the one chosen.
  std::function<void(std::size_t Person)> OnBrowse;
  std::function<void(std::size_t Person)> OnChoose;

  // The panel's width beside the photo, and each row's height.
  static constexpr int PanelWidth = 220;
  static constexpr int RowHeight = 20;
  // The count line and the filter line above the rows.
  static constexpr int HeadHeight = 44;

  TProfileText AccessibleName() const override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

 protected:
  friend class TPeopleListRow;
  void Paint() override;
  bool KeyDown(int Key, TShiftState Shift) override;
  bool KeyPress(char32_t Char) override;
  // The list's keys, from itself or a row.
  bool ListKey(int Key);
  bool ListChar(char32_t Char);
  // Moves the list to the entry at place At of Shown(): scrolls it into sight, gives it the
  // focus when the list has it, and tells OnBrowse.
  void MoveTo(std::size_t At);
  void Choose(std::size_t Entry);

 private:
  // Makes the rows for Shown() anew and lays them out.
  void MakeRows();
  void LayOutRows();
  // How many rows fit below the head.
  std::size_t RowsInSight() const;

  std::vector<TEntry> FPeople;
  std::size_t FUnnamed = 0;
  std::string FFilter;
  std::vector<std::size_t> FShown;
  std::ptrdiff_t FCurrent = -1;
  std::size_t FTop = 0;  // the place in Shown() of the first row in sight
  std::vector<TPeopleListRow*> FRows;
};
