#pragma once

// The tagged faces of a photo while the user edits them: every box framed with its name, the
// selected one with handles at its corners and edges, and a new box drawn by dragging over the
// photo or placed with the keyboard. The pointer moves a box by its inside and resizes it by its
// corners and edges; the keyboard selects boxes with Tab, moves them with the arrow keys (Shift:
// 10 pixels) and resizes them with Ctrl and the arrow keys. What each change means is the
// owner's: the editor reports it and shows what the owner gives it back. Taking the keyboard
// selects no box: the first Tab (or Shift+Tab) does.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>

#include "FaceOverlay.h"
#include "TypeAhead.h"

class TTagEditor : public TFaceOverlay {
 public:
  explicit TTagEditor(TForm* AOwner);

  // New faces: a selection or a drag of a face no longer there ends.
  void SetFaces(std::vector<TFace> Value) override;

  // The selected face (an index of Faces()), or -1.
  std::ptrdiff_t Selected() const { return FSelected; }
  void SetSelected(std::ptrdiff_t Index);

  // The new box drawn or placed and not named yet; empty when there is none.
  const TRect& NewBox() const { return FNewBox; }
  void SetNewBox(const TRect& Box);
  void ClearNewBox();

  // Faces found in the photo and not confirmed yet, in the control's coordinates: each drawn by
  // its corners in green, unlike the faces tagged (a whole frame in yellow) and those without a
  // name (in white). They take no pointer and no key; the owner names them.
  const std::vector<TRect>& Suggestions() const { return FSuggestions; }
  void SetSuggestions(std::vector<TRect> Value);
  // How the editor draws each kind of box, in words, for a help screen (UTF-8).
  static std::string Legend();

  // A new box is ready for its name: the pointer drew it, or Enter ended placing it.
  std::function<void(const TRect& Box)> OnNewBox;
  // A box was moved or resized: one step, at the release of the pointer or at each key.
  std::function<void(std::size_t Index, const TRect& Box)> OnBoxChanged;
  // F2, Enter or a double click on a box asks to rename it; Delete to delete it.
  std::function<void(std::size_t Index)> OnRename;
  std::function<void(std::size_t Index)> OnDelete;
  // The selection changed.
  TNotifyEvent OnSelect;

  // The smallest box, in pixels each way: the smallest face a person can point at (a photo
  // smaller than that each way limits it). A drag that moves less than ClickSlop each way is a
  // click.
  static constexpr int MinBox = 16;
  static constexpr int ClickSlop = 4;

 protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool KeyDown(int Key, TShiftState Shift) override;
  // Typed letters select the box whose name starts with them, as they walk the people outside
  // the editing.
  bool KeyPress(char32_t Char) override;
  void Paint() override;

 private:
  // The edges a press at X, Y takes hold of in Box (a set of Left, Top, Right, Bottom bits),
  // All for its inside, 0 outside it.
  static unsigned Grip(const TRect& Box, int X, int Y);
  static TCursor GripCursor(unsigned Grip);
  // The smallest box across and down: MinBox, or the photo's size when that is smaller.
  int MinWidth() const { return std::min(MinBox, Width()); }
  int MinHeight() const { return std::min(MinBox, Height()); }
  // Box moved by DX, DY on the edges Grip holds, kept within the photo and at least MinBox.
  TRect Dragged(const TRect& Box, unsigned Grip, int DX, int DY) const;
  // The faces in the order Tab walks them (reading order).
  std::vector<std::size_t> WalkOrder() const;
  // Moves or resizes the selected box, or the new one, by a key.
  void Nudge(int Key, TShiftState Shift);

  std::ptrdiff_t FSelected = -1;
  TRect FNewBox{0, 0, 0, 0};
  std::vector<TRect> FSuggestions;
  // A drag under way: the edges held (0: drawing a new box), where it began, the box as it was
  // and as it is now.
  bool FDragging = false;
  unsigned FGrip = 0;
  int FStartX = 0, FStartY = 0;
  TRect FOrigin{0, 0, 0, 0};
  TRect FLive{0, 0, 0, 0};
  TTypeAhead FTypeAhead;
  // The last press on a box, for a double click: the box, when (GetTickCount) and where.
  std::ptrdiff_t FLastPressed = -1;
  uint32_t FLastPressTick = 0;
  int FLastPressX = 0, FLastPressY = 0;
};
