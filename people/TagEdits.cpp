/*
 * Keeps the history as a row of whole copies of the people, with FCurrent pointing at the one in
 * force. An edit copies that state, alters the copy and hands it to Step, while undo and redo only
 * move the index. The people count as modified whenever FCurrent and FSaved differ, so undoing
 * back to the saved state makes them unmodified again.
 */
#include "TagEdits.h"

#include <algorithm>

TTagEdits::TTagEdits(std::vector<TPerson> People) {
  FStates.push_back({std::move(People), -1, -1});
}

void TTagEdits::Step(std::vector<TPerson> People, std::ptrdiff_t Person, std::ptrdiff_t Before) {
  // Drops the states that could have been redone: with four states and FCurrent at 1, two are left
  // and the new one becomes number 2.
  FStates.resize(FCurrent + 1);
  // A saved state undone and then replaced by a new step can never be reached again.
  if (FSaved > FCurrent) FSaved = static_cast<std::size_t>(-1);
  FStates.push_back({std::move(People), Person, Before});
  ++FCurrent;
}

void TTagEdits::Add(TPerson Person) {
  std::vector<TPerson> people = People();
  people.push_back(std::move(Person));
  auto index = static_cast<std::ptrdiff_t>(people.size()) - 1;
  Step(std::move(people), index, -1);
}

void TTagEdits::SetBox(std::size_t Index, const TBox& Box) {
  // Returning before Step matters, since even an empty step would throw away what can be redone.
  if (Index >= People().size() || People()[Index].Box == Box) return;
  std::vector<TPerson> people = People();
  people[Index].Box = Box;
  Step(std::move(people), static_cast<std::ptrdiff_t>(Index), static_cast<std::ptrdiff_t>(Index));
}

void TTagEdits::Rename(std::size_t Index, const std::string& Name) {
  if (Index >= People().size() || People()[Index].Name == Name) return;
  std::vector<TPerson> people = People();
  people[Index].Name = Name;
  Step(std::move(people), static_cast<std::ptrdiff_t>(Index), static_cast<std::ptrdiff_t>(Index));
}

void TTagEdits::Remove(std::size_t Index) {
  if (Index >= People().size()) return;
  std::vector<TPerson> people = People();
  people.erase(people.begin() + static_cast<std::ptrdiff_t>(Index));
  Step(std::move(people), -1, static_cast<std::ptrdiff_t>(Index));
}

void TTagEdits::MarkSaved(std::vector<TPerson> People) {
  // Replaces the state in place, so the number of steps to undo or redo stays the same.
  FStates[FCurrent].People = std::move(People);
  FSaved = FCurrent;
}

std::ptrdiff_t TTagEdits::Undo() {
  if (!CanUndo()) return -1;
  // Before is read from the state being left, and only then does the index move. Undoing the
  // removal of person 2 gives 2, where that person stands again; undoing an addition gives -1.
  return FStates[FCurrent--].Before;
}

std::ptrdiff_t TTagEdits::Redo() {
  if (!CanRedo()) return -1;
  return FStates[++FCurrent].Person;
}

std::vector<std::string> TTagEdits::Names() const {
  std::vector<std::string> names;
  for (const TPerson& person : People())
    if (!person.Name.empty() && std::find(names.begin(), names.end(), person.Name) == names.end())
      names.push_back(person.Name);
  return names;
}
