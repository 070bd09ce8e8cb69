#pragma once

// The people of a photo while the user tags them: every step (a box drawn, moved, resized,
// renamed or deleted) can be undone and done again, and the state last saved is known.

#include <cstddef>
#include <string>
#include <vector>

#include "FaceTags.h"

class TTagEdits {
 public:
  // Starts from the people as read (or saved): nothing to undo, nothing modified.
  explicit TTagEdits(std::vector<TPerson> People = {});

  const std::vector<TPerson>& People() const { return FStates[FCurrent].People; }

  // Each of these is one step. An index out of range, or a step that changes nothing, is no
  // step. The person added goes last.
  void Add(TPerson Person);
  void SetBox(std::size_t Index, const TBox& Box);
  void Rename(std::size_t Index, const std::string& Name);
  void Remove(std::size_t Index);

  bool CanUndo() const { return FCurrent > 0; }
  bool CanRedo() const { return FCurrent + 1 < FStates.size(); }
  // Go one step back or forward; the index of the person the step concerned (to select it), or
  // -1 when that person is not there (nothing to undo, a box drawn and undone, ...).
  std::ptrdiff_t Undo();
  std::ptrdiff_t Redo();

  // True while the people differ from those last saved (or read).
  bool Modified() const { return FCurrent != FSaved; }
  // The people as they are now were saved.
  void MarkSaved() { FSaved = FCurrent; }
  // The same, taking the people as the save left them (the regions each is in now, people another
  // program added) for the people now, without a step.
  void MarkSaved(std::vector<TPerson> People);

  // The names in use, each once, in the order of the people (faces no one named have none).
  std::vector<std::string> Names() const;

 private:
  struct TState {
    std::vector<TPerson> People;
    // The person the step to this state concerned, in this state; -1 for none.
    std::ptrdiff_t Person = -1;
    // The same person in the state before.
    std::ptrdiff_t Before = -1;
  };
  void Step(std::vector<TPerson> People, std::ptrdiff_t Person, std::ptrdiff_t Before);

  std::vector<TState> FStates;
  std::size_t FCurrent = 0;
  // The state last saved; past the end when that state was dropped by a new step after undo.
  std::size_t FSaved = 0;
};
