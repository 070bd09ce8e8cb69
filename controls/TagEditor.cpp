/*
 * Lets the user select, move, resize, draw and name boxes over a photo, by mouse or keyboard. A
 * press records the start point, the grip and the original box; moves recompute FLive from these,
 * and the release reports the result. Changes to tagged faces go out through callbacks, and the
 * list itself is replaced through SetFaces. A box not yet tagged lives in FNewBox, where an empty
 * rectangle means none, and making one drops the selection. Paint combines the face list, the drag
 * under way and the new box.
 */
#include "TagEditor.h"

#include <algorithm>
#include <cstdlib>

#include "FocusOrder.h"
#include "NameFolding.h"

namespace {

// One bit per edge, so a corner is the sum of two edges. All four together mean moving the whole
// box, and 0 means no hold on it.
constexpr unsigned GripLeft = 1, GripTop = 2, GripRight = 4, GripBottom = 8;
constexpr unsigned GripAll = GripLeft | GripTop | GripRight | GripBottom;
// How near an edge a press takes hold of it.
constexpr int GripMargin = 5;
constexpr int HandleSize = 7;
// Two presses on one box this close together are a double click.
constexpr uint32_t DoubleClickTime = 500;
constexpr int DoubleClickSlop = 4;
constexpr TColor EditSign = 0x0000FFFF;        // yellow
constexpr TColor SelectedLight = 0x00FFFF00;   // cyan
constexpr TColor SuggestedLight = 0x0000FF00;  // green

}  // namespace

TTagEditor::TTagEditor(TForm* AOwner) : TFaceOverlay(AOwner) {
  SetCursor(crCross);
  SetTabStop(true);
}

std::string TTagEditor::Legend() {
  return "While the tags are edited a yellow frame runs round the photo. A tagged face has a "
         "yellow box with its name below it; a face without a name has a white box marked "
         "\"?\"; a face found and not named yet shows only its four corners, in green; the "
         "selected box is cyan with white handles at its corners and edges.";
}

void TTagEditor::SetFaces(std::vector<TFace> Value) {
  TFaceOverlay::SetFaces(std::move(Value));
  // The selection is kept by index while the new list is long enough. The cast matters: compared
  // as unsigned, -1 would count as a huge index.
  if (FSelected < static_cast<std::ptrdiff_t>(Faces().size())) return;
  // A drag of a face has lost its box and ends here, while the drawing of a new box (grip 0) goes
  // on.
  if (FDragging && FGrip) FDragging = false;
  SetSelected(-1);
}

void TTagEditor::SetSelected(std::ptrdiff_t Index) {
  if (Index < -1 || Index >= static_cast<std::ptrdiff_t>(Faces().size())) Index = -1;
  if (Index == FSelected) return;
  // Stored before OnSelect runs, so a handler that reads the selection gets the new one.
  FSelected = Index;
  Invalidate();
  if (OnSelect) OnSelect(this);
}

void TTagEditor::SetNewBox(const TRect& Box) {
  if (Box == FNewBox) return;
  FNewBox = Box;
  SetSelected(-1);
  // Needed even after SetSelected, which returns without repainting when nothing was selected.
  Invalidate();
}

void TTagEditor::SetSuggestions(std::vector<TRect> Value) {
  if (Value == FSuggestions) return;
  FSuggestions = std::move(Value);
  Invalidate();
}

void TTagEditor::ClearNewBox() {
  FNewBox = {0, 0, 0, 0};
  Invalidate();
}

unsigned TTagEditor::Grip(const TRect& Box, int X, int Y) {
  // At most a third of the box on each side, so opposite edges never both take hold and a small
  // box keeps a middle to move it by. A box 9 wide has margins of 3; one from 100 to 130 is held
  // by the left edge up to 104 and by the right from 125.
  int marginX = std::min(GripMargin, Box.Width() / 3);
  int marginY = std::min(GripMargin, Box.Height() / 3);
  // Presses up to two pixels outside still count, which makes an edge easier to catch.
  TRect outer{Box.Left - 2, Box.Top - 2, Box.Right + 2, Box.Bottom + 2};
  if (!outer.Contains(X, Y)) return 0;
  unsigned grip = 0;
  if (X < Box.Left + marginX) grip |= GripLeft;
  if (X >= Box.Right - marginX) grip |= GripRight;
  if (Y < Box.Top + marginY) grip |= GripTop;
  if (Y >= Box.Bottom - marginY) grip |= GripBottom;
  return grip ? grip : GripAll;
}

TCursor TTagEditor::GripCursor(unsigned Grip) {
  switch (Grip) {
    case 0:
      return crCross;
    case GripAll:
      return crSizeAll;
    case GripLeft:
    case GripRight:
      return crSizeWE;
    case GripTop:
    case GripBottom:
      return crSizeNS;
    case GripLeft | GripTop:
    case GripRight | GripBottom:
      return crSizeNWSE;
    default:
      return crSizeNESW;
  }
}

TRect TTagEditor::Dragged(const TRect& Box, unsigned Grip, int DX, int DY) const {
  TRect box = Box;
  if (Grip == GripAll) {
    // Limits the offset rather than the edges, so the box keeps its size. A box from 80 to 120 in
    // a width of 200 can move from -80 to 80. It must be no larger than the control, or the bounds
    // cross.
    DX = std::clamp(DX, -box.Left, Width() - box.Right);
    DY = std::clamp(DY, -box.Top, Height() - box.Bottom);
    return box.Offset(DX, DY);
  }
  // A box already smaller than the smallest (as read) may stay so, but grows no smaller.
  int minWidth = std::min(MinWidth(), box.Width()), minHeight = std::min(MinHeight(), box.Height());
  // Each held edge moves alone and stops at the control's border or at the smallest size. With a
  // smallest width of 12, the left edge of a box from 100 to 140 stops at 128. The inner std::max
  // and std::min keep the bounds in order near the borders.
  if (Grip & GripLeft) box.Left = std::clamp(box.Left + DX, 0, std::max(0, box.Right - minWidth));
  if (Grip & GripRight)
    box.Right = std::clamp(box.Right + DX, std::min(box.Left + minWidth, Width()), Width());
  if (Grip & GripTop) box.Top = std::clamp(box.Top + DY, 0, std::max(0, box.Bottom - minHeight));
  if (Grip & GripBottom)
    box.Bottom = std::clamp(box.Bottom + DY, std::min(box.Top + minHeight, Height()), Height());
  return box;
}

// Gives face indices in the order they are read, so a place in this list must be turned back into
// an index before it is selected.
std::vector<std::size_t> TTagEditor::WalkOrder() const {
  std::vector<TRect> boxes;
  for (const TFace& face : Faces()) boxes.push_back(face.Box);
  return ReadingOrder(boxes);
}

void TTagEditor::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TFaceOverlay::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || FDragging) return;
  // The topmost box under the press: the selected one first, then the smallest.
  std::ptrdiff_t hit = -1;
  if (FSelected >= 0 && Grip(Faces()[FSelected].Box, X, Y)) hit = FSelected;
  for (std::size_t i = 0; hit < 0 && i < Faces().size(); ++i) {
    const TRect& box = Faces()[i].Box;
    if (!Grip(box, X, Y)) continue;
    if (hit < 0 ||
        box.Width() * box.Height() < Faces()[hit].Box.Width() * Faces()[hit].Box.Height())
      hit = static_cast<std::ptrdiff_t>(i);
  }
  // Later moves measure the whole distance from this point, so the box follows the pointer again
  // after being held at a border.
  FStartX = X;
  FStartY = Y;
  FDragging = true;
  uint32_t now = GetTickCount();
  if (hit >= 0) {
    // Needs the same face, close in time and place. The unsigned subtraction stays right when the
    // tick counter wraps round.
    bool twice = hit == FLastPressed && now - FLastPressTick < DoubleClickTime &&
                 std::abs(X - FLastPressX) <= DoubleClickSlop &&
                 std::abs(Y - FLastPressY) <= DoubleClickSlop;
    FLastPressX = X;
    FLastPressY = Y;
    // Forgotten after a double click, so a third quick press starts a new pair instead of renaming
    // again.
    FLastPressed = twice ? -1 : hit;
    FLastPressTick = now;
    ClearNewBox();
    SetSelected(hit);
    FGrip = Grip(Faces()[hit].Box, X, Y);
    FOrigin = FLive = Faces()[hit].Box;
    if (twice) {
      // The drag ends before OnRename runs, so the release that follows changes nothing.
      FDragging = false;
      if (OnRename) OnRename(static_cast<std::size_t>(hit));
    }
    return;
  }
  FLastPressed = -1;
  ClearNewBox();
  SetSelected(-1);
  // Grip 0 marks the drag as drawing a new box, which starts empty at the press.
  FGrip = 0;
  FOrigin = FLive = {X, Y, X, Y};
}

void TTagEditor::MouseMove(TShiftState Shift, int X, int Y) {
  TFaceOverlay::MouseMove(Shift, X, Y);
  if (!FDragging) {
    unsigned grip = 0;
    // The selected face is tried first, as in MouseDown, so the cursor matches what a press there
    // would take hold of.
    if (FSelected >= 0) grip = Grip(Faces()[FSelected].Box, X, Y);
    for (std::size_t i = 0; !grip && i < Faces().size(); ++i) grip = Grip(Faces()[i].Box, X, Y);
    SetCursor(GripCursor(grip));
    return;
  }
  if (FGrip) {
    FLive = Dragged(FOrigin, FGrip, X - FStartX, Y - FStartY);
  } else {
    // The pointer may leave the control during a drag. The smaller and larger coordinates are then
    // sorted, so a box can be drawn in any direction.
    int x = std::clamp(X, 0, Width()), y = std::clamp(Y, 0, Height());
    FLive = {std::min(FStartX, x), std::min(FStartY, y), std::max(FStartX, x),
             std::max(FStartY, y)};
  }
  Invalidate();
}

void TTagEditor::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TFaceOverlay::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft || !FDragging) return;
  FDragging = false;
  Invalidate();
  if (FGrip) {
    // A press that moved nothing is not reported and still counts as the first half of a double
    // click.
    if (FLive == FOrigin) return;
    // A drag ends any double click.
    FLastPressed = -1;
    if (FSelected >= 0 && OnBoxChanged) OnBoxChanged(static_cast<std::size_t>(FSelected), FLive);
    return;
  }
  // A click without a drag only takes the selection away.
  int x = std::clamp(X, 0, Width()), y = std::clamp(Y, 0, Height());
  // Both directions must be short; a long thin drag still makes a box.
  if (std::abs(x - FStartX) < ClickSlop && std::abs(y - FStartY) < ClickSlop) return;
  // A box drawn smaller than the smallest grows to it, away from where the drag began.
  auto grow = [](int& From, int& To, bool Back, int Least, int Limit) {
    // With a least size of 10, a drag from 50 to 53 gives 50 to 60, and one from 50 back to 47
    // gives 40 to 50. Where that crosses a border the box is shifted inside: from 4 back to 1
    // gives -6 to 4, then 0 to 10.
    if (To - From >= Least) return;
    if (Back)
      From = To - Least;
    else
      To = From + Least;
    if (From < 0) From = 0, To = Least;
    if (To > Limit) To = Limit, From = Limit - Least;
  };
  grow(FLive.Left, FLive.Right, x < FStartX, MinWidth(), Width());
  grow(FLive.Top, FLive.Bottom, y < FStartY, MinHeight(), Height());
  FNewBox = FLive;
  if (OnNewBox) OnNewBox(FNewBox);
}

void TTagEditor::Nudge(int Key, TShiftState Shift) {
  int step = Shift & ssShift ? 10 : 1;
  int dx = Key == VK_LEFT ? -step : Key == VK_RIGHT ? step : 0;
  int dy = Key == VK_UP ? -step : Key == VK_DOWN ? step : 0;
  // Ctrl resizes by the right and bottom edges; otherwise the box moves.
  unsigned grip = Shift & ssCtrl ? GripRight | GripBottom : GripAll;
  // A new box takes the keys first and is changed in place, with no callback until it is
  // confirmed. A tagged face is only reported through OnBoxChanged.
  if (!FNewBox.IsEmpty()) {
    FNewBox = Dragged(FNewBox, grip, dx, dy);
    Invalidate();
    return;
  }
  if (FSelected < 0) return;
  TRect box = Dragged(Faces()[FSelected].Box, grip, dx, dy);
  // At a border the limited box can equal the old one, and then nothing is reported.
  if (box != Faces()[FSelected].Box && OnBoxChanged)
    OnBoxChanged(static_cast<std::size_t>(FSelected), box);
}

bool TTagEditor::KeyDown(int Key, TShiftState Shift) {
  // Keys are swallowed during a drag, since they could change the selection or the box being
  // dragged.
  if (FDragging) return true;
  if (Shift & ssAlt) return false;
  bool plain = !(Shift & ssCtrl);
  switch (Key) {
    case VK_TAB: {
      if (!plain) return false;
      // Tab is held while a new box waits to be confirmed or dropped.
      if (!FNewBox.IsEmpty()) return true;
      std::vector<std::size_t> order = WalkOrder();
      // Without a selection, -1 converts to the largest index and is not found, so the place is -1
      // and Tab goes on to the first face. Shift+Tab is set to the last one separately below.
      auto at = std::find(order.begin(), order.end(), static_cast<std::size_t>(FSelected));
      std::ptrdiff_t place = at == order.end() ? -1 : at - order.begin();
      place += Shift & ssShift ? -1 : 1;
      if (FSelected < 0 && Shift & ssShift) place = static_cast<std::ptrdiff_t>(order.size()) - 1;
      // Past either end the focus moves on; the selection stays for the way back.
      if (place < 0 || place >= static_cast<std::ptrdiff_t>(order.size())) return false;
      SetSelected(static_cast<std::ptrdiff_t>(order[static_cast<std::size_t>(place)]));
      return true;
    }
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      Nudge(Key, Shift);
      return true;
    case VK_INSERT: {
      if (!plain) return false;
      // An eighth of the shorter side, unless twice MinBox is more: 800 x 600 gives 75.
      int size = std::max(2 * MinBox, std::min(Width(), Height()) / 8);
      int x = Width() / 2, y = Height() / 2;
      if (FSelected >= 0) {
        const TRect& by = Faces()[FSelected].Box;
        // Puts the new box's left edge four pixels right of the selected face, before the limits
        // below pull it inside the control.
        x = by.Right + size / 2 + 4;
        y = (by.Top + by.Bottom) / 2;
      }
      int left = std::clamp(x - size / 2, 0, std::max(0, Width() - size));
      int top = std::clamp(y - size / 2, 0, std::max(0, Height() - size));
      FNewBox = {left, top, std::min(Width(), left + size), std::min(Height(), top + size)};
      SetSelected(-1);
      Invalidate();
      return true;
    }
    case VK_RETURN:
      if (!plain) return false;
      // A waiting new box comes before renaming. It is not cleared here after being reported.
      if (!FNewBox.IsEmpty()) {
        if (OnNewBox) OnNewBox(FNewBox);
      } else if (FSelected >= 0 && OnRename) {
        OnRename(static_cast<std::size_t>(FSelected));
      }
      return true;
    case VK_F2:
      if (FSelected >= 0 && OnRename) OnRename(static_cast<std::size_t>(FSelected));
      return true;
    case VK_DELETE:
      if (FSelected >= 0 && OnDelete) OnDelete(static_cast<std::size_t>(FSelected));
      return true;
    case VK_ESCAPE:
      // With no new box to drop, Escape is passed on as unhandled.
      if (FNewBox.IsEmpty()) return false;
      ClearNewBox();
      return true;
    default:
      return false;
  }
}

bool TTagEditor::KeyPress(char32_t Char) {
  if (!FNewBox.IsEmpty()) return true;
  std::vector<std::size_t> order = WalkOrder();
  std::vector<TProfileText> names;
  for (std::size_t i : order) names.push_back(Faces()[i].Name);
  // Without a selection this equals the number of names, one past the last place.
  auto at = static_cast<std::size_t>(
      std::find(order.begin(), order.end(), static_cast<std::size_t>(FSelected)) - order.begin());
  // Typed letters find a name as the people list does.
  auto starts = [](const std::string& Name, const std::string& Typed) {
    return NameStartsWith(Name, Typed);
  };
  if (std::optional<std::size_t> found = FTypeAhead.Type(Char, names, at, starts))
    SetSelected(static_cast<std::ptrdiff_t>(order[*found]));
  return true;
}

void TTagEditor::Paint() {
  TCanvas* canvas = Canvas();
  // The sign of the editing mode: a frame around the whole photo.
  canvas->Brush = {EditSign, bsSolid};
  canvas->FrameRect({0, 0, Width(), Height()}, 2);
  // A copy, so the dragged box can be shown at its live position without altering the list.
  std::vector<TFace> faces = Faces();
  if (FDragging && FGrip && FSelected >= 0) faces[FSelected].Box = FLive;
  PaintFaces(faces);
  // A face found and not confirmed: its four corners, a light line inside a dark one.
  auto corners = [&](const TRect& Box) {
    // A quarter of the shorter side, at least 4: a box of 40 x 60 gets corner arms of 10.
    int reach = std::max(4, std::min(Box.Width(), Box.Height()) / 4);
    auto mark = [&](int Inset, int Thickness, TColor Color) {
      int left = Box.Left + Inset, top = Box.Top + Inset;
      int right = Box.Right - Inset, bottom = Box.Bottom - Inset;
      // Arms are cut to the box's own sides, so those of a tiny box do not reach past it.
      int across = std::min(reach, right - left), down = std::min(reach, bottom - top);
      canvas->Brush = {Color, bsSolid};
      for (int x : {left, right - across}) {
        canvas->FillRect({x, top, x + across, top + Thickness});
        canvas->FillRect({x, bottom - Thickness, x + across, bottom});
      }
      for (int y : {top, bottom - down}) {
        canvas->FillRect({left, y, left + Thickness, y + down});
        canvas->FillRect({right - Thickness, y, right, y + down});
      }
    };
    // The dark mark is three pixels thick and the light one is drawn over its middle, so the
    // corners stand out on bright and dark photos alike.
    mark(0, 3, clBlack);
    mark(1, 1, SuggestedLight);
  };
  for (const TRect& box : FSuggestions) corners(box);
  auto handles = [&](const TRect& Box) {
    // Right and Bottom lie just past the box, so the last handles are centred on the pixel before
    // them.
    int xs[] = {Box.Left, (Box.Left + Box.Right) / 2, Box.Right - 1};
    int ys[] = {Box.Top, (Box.Top + Box.Bottom) / 2, Box.Bottom - 1};
    for (int x : xs)
      for (int y : ys) {
        if (x == xs[1] && y == ys[1]) continue;
        // Three pixels either side of the centre one make up HandleSize, which is odd so that the
        // handle is symmetrical.
        TRect handle{x - HandleSize / 2, y - HandleSize / 2, x + HandleSize / 2 + 1,
                     y + HandleSize / 2 + 1};
        canvas->Brush = {clWhite, bsSolid};
        canvas->FillRect(handle);
        canvas->Brush = {clBlack, bsSolid};
        canvas->FrameRect(handle);
      }
  };
  auto frame = [&](const TRect& Box) {
    canvas->Brush = {clBlack, bsSolid};
    canvas->FrameRect(Box, 3);
    canvas->Brush = {SelectedLight, bsSolid};
    canvas->FrameRect({Box.Left + 1, Box.Top + 1, Box.Right - 1, Box.Bottom - 1});
  };
  if (FSelected >= 0) {
    frame(faces[FSelected].Box);
    handles(faces[FSelected].Box);
  }
  // A box still being drawn has a frame but no handles; these appear once the release has stored
  // it in FNewBox.
  if (FDragging && !FGrip && !FLive.IsEmpty()) frame(FLive);
  if (!FNewBox.IsEmpty()) {
    frame(FNewBox);
    handles(FNewBox);
  }
}
