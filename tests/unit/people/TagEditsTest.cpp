// The history of a photo's tag edits: every step undoes and redoes, and the names in use.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NamesOf.h"
#include "TagEdits.h"

namespace {

TPerson Person(const std::string& Name, double Left = 0.1, double Top = 0.1) {
  return {Name, "", {Left, Top, 0.2, 0.2}};
}

// Each row is one call on the history and what it leaves: the names in order, the person the
// call points at (undo and redo), and whether the people differ from those saved.
TEST(TagEdits, EveryStepUndoesAndRedoes) {
  TTagEdits edits({Person("Ann"), Person("Ben", 0.5)});
  enum TCall { Add, Move, Rename, Remove, Undo, Redo, Save };
  struct TRow {
    TCall Call;
    std::size_t Index;
    const char* Text;
    const char* Names;
    std::ptrdiff_t Selected;  // what undo/redo gives
    bool Modified;
    bool CanUndo, CanRedo;
  };
  const TRow rows[] = {
      {Undo, 0, "", "Ann,Ben", -1, false, false, false},  // nothing to undo
      {Add, 0, "Cyril", "Ann,Ben,Cyril", -1, true, true, false},
      {Rename, 0, "Anna", "Anna,Ben,Cyril", -1, true, true, false},
      {Rename, 0, "Anna", "Anna,Ben,Cyril", -1, true, true, false},  // no change, no step
      {Remove, 1, "", "Anna,Cyril", -1, true, true, false},
      {Remove, 7, "", "Anna,Cyril", -1, true, true, false},  // no such person
      {Undo, 0, "", "Anna,Ben,Cyril", 1, true, true, true},  // Ben back in his place
      {Undo, 0, "", "Ann,Ben,Cyril", 0, true, true, true},
      {Undo, 0, "", "Ann,Ben", -1, false, false, true},  // the box drawn goes again
      {Redo, 0, "", "Ann,Ben,Cyril", 2, true, true, true},
      {Redo, 0, "", "Anna,Ben,Cyril", 0, true, true, true},
      {Save, 0, "", "Anna,Ben,Cyril", -1, false, true, true},
      {Undo, 0, "", "Ann,Ben,Cyril", 0, true, true, true},
      {Redo, 0, "", "Anna,Ben,Cyril", 0, false, true, true},  // back at the saved state
      {Undo, 0, "", "Ann,Ben,Cyril", 0, true, true, true},
      // A new step after undo drops the steps undone: the saved state is gone for good.
      {Move, 1, "", "Ann,Ben,Cyril", -1, true, true, false},
      {Redo, 0, "", "Ann,Ben,Cyril", -1, true, true, false},
      {Undo, 0, "", "Ann,Ben,Cyril", 1, true, true, true},
      // Back at the people as read, which differ from those saved.
      {Undo, 0, "", "Ann,Ben", -1, true, false, true},
      {Redo, 0, "", "Ann,Ben,Cyril", 2, true, true, true},
  };
  int row = 0;
  for (const TRow& r : rows) {
    SCOPED_TRACE("row " + std::to_string(row++));
    std::ptrdiff_t selected = -1;
    switch (r.Call) {
      case Add:
        edits.Add(Person(r.Text, 0.7));
        break;
      case Move:
        edits.SetBox(r.Index, {0.3, 0.3, 0.1, 0.1});
        break;
      case Rename:
        edits.Rename(r.Index, r.Text);
        break;
      case Remove:
        edits.Remove(r.Index);
        break;
      case Undo:
        selected = edits.Undo();
        break;
      case Redo:
        selected = edits.Redo();
        break;
      case Save:
        edits.MarkSaved();
        break;
    }
    EXPECT_EQ(NamesOf(edits.People()), r.Names);
    EXPECT_EQ(selected, r.Selected);
    EXPECT_EQ(edits.Modified(), r.Modified);
    EXPECT_EQ(edits.CanUndo(), r.CanUndo);
    EXPECT_EQ(edits.CanRedo(), r.CanRedo);
  }
  // The box moved is where the last steps left it, every other box as it was.
  EXPECT_EQ(edits.People()[1].Box, (TBox{0.5, 0.1, 0.2, 0.2}));
}

TEST(TagEdits, NamesInUseAreOfferedOnceEach) {
  TTagEdits edits({Person("Ann"), Person("Ben"), Person("Ann")});
  EXPECT_EQ(edits.Names(), (std::vector<std::string>{"Ann", "Ben"}));
}

// The window of a 400 x 300 photo with two tagged people, in the editing mode.

}  // namespace
