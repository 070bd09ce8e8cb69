/*
 * Turns pointer events into state changes, and each state change into a copy of that state's
 * picture shown through TImage. SetState is the common path: it refuses a state whose picture is
 * empty, and callers read FState afterwards to learn whether it was taken. FClickCount holds the
 * click position apart from FState, so the button can return to its clicked picture after a hover
 * or a press.
 */
#include "QFImage.h"

TQFPictures::TQFPictures()
    : FPicClicked2(std::make_unique<TPicture>()),
      FPicClicked1(std::make_unique<TPicture>()),
      FPicDown(std::make_unique<TPicture>()),
      FPicEnter(std::make_unique<TPicture>()) {}

TQFPictures::~TQFPictures() = default;

void TQFPictures::SetPicEnter(const TPicture& Value) {
  Write(*FPicEnter, Value);
}

void TQFPictures::SetPicClicked1(const TPicture& Value) {
  Write(*FPicClicked1, Value);
}

void TQFPictures::SetPicClicked2(const TPicture& Value) {
  Write(*FPicClicked2, Value);
}

void TQFPictures::SetPicDown(const TPicture& Value) {
  Write(*FPicDown, Value);
}

void TQFPictures::Write(TPicture& Own, const TPicture& Value) {
  Own.Assign(Value);
  Changed();
}

void TQFPictures::Changed() {
  if (OnChange) OnChange(this);
}

TQFImage::TQFImage(TForm* AOwner) : TImage(AOwner) {
  FPictures->OnChange = Method(this, &TQFImage::PicturesChanged);
}

TQFImage::~TQFImage() = default;

bool TQFImage::HasPicture(const TPicture* Picture) {
  return Picture && Picture->Width() > 0 && Picture->Height() > 0;
}

TPicture* TQFImage::StatePicture(TPicState State) {
  switch (State) {
    case stDefault:
      return FDefaultPicture.get();
    case stEntered:
      return &FPictures->PicEnter();
    case stClicked1:
      return &FPictures->PicClicked1();
    case stClicked2:
      return &FPictures->PicClicked2();
    case stDown:
      return &FPictures->PicDown();
  }
  return nullptr;
}

void TQFImage::SetState(TPicState Value) {
  TPicture* picture = StatePicture(Value);
  // An empty picture leaves both the display and FState as they were, yet OnStateChanged is still
  // raised below.
  if (HasPicture(picture)) {
    TImage::Picture().Assign(*picture);
    FState = Value;
  }
  if (OnStateChanged) OnStateChanged(this);
}

void TQFImage::ApplyClickState() {
  switch (FClickCount) {
    case 0:
    // The third click closes the cycle: with both clicked pictures present, clicks show the first,
    // the second, then the default, and the count is back at 0.
    case 3:
      SetState(stDefault);
      FClickCount = 0;
      break;
    case 1:
    case 2: {
      // Without the picture of this click position, the cycle starts again.
      TPicState clicked = FClickCount == 1 ? stClicked1 : stClicked2;
      SetState(clicked);
      if (FState != clicked) {
        FClickCount = 0;
        SetState(stDefault);
      }
      break;
    }
    default:
      break;
  }
}

void TQFImage::PicturesChanged(TObject*) {
  // Applies the current state again, so a new picture for it appears at once. If that picture is
  // now empty, the old copy stays on display.
  SetState(FState);
}

void TQFImage::SetPicture(const TPicture& Value) {
  // FState is left alone and OnStateChanged is not raised, so a later write to the state pictures
  // can bring the current state's picture back.
  FDefaultPicture->Assign(Value);
  TImage::Picture().Assign(Value);
}

void TQFImage::Loaded() {
  TImage::Loaded();
  TImage::Picture().Assign(*FDefaultPicture);
}

void TQFImage::MouseEnter() {
  TImage::MouseEnter();
  // A repeated enter must not save the hint colour again, or this button's own colour would be put
  // back on leaving.
  if (!FInside) {
    FSavedHintColor = Application().HintColor();
    Application().SetHintColor(FHintColor);
    SetState(stEntered);
    FInside = true;
  }
  if (OnMouseEnter) OnMouseEnter(this);
}

void TQFImage::MouseLeave() {
  TImage::MouseLeave();
  if (FInside) {
    Application().SetHintColor(FSavedHintColor);
    // FClickCount outlives the hover, so leaving brings back the picture of the last click
    // position.
    ApplyClickState();
    FInside = false;
  }
  if (OnMouseLeave) OnMouseLeave(this);
}

void TQFImage::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TImage::MouseDown(Button, Shift, X, Y);
  SetState(stDown);
}

void TQFImage::Click() {
  TImage::Click();
  ++FClickCount;
  ApplyClickState();
}

void TQFImage::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TImage::MouseUp(Button, Shift, X, Y);
  // A clicked picture on display is kept; hovering must not cover it.
  if (FState == stClicked1 || FState == stClicked2) return;
  // Row 0 and column 0 count as outside. A release out there, or one without a hover picture,
  // falls back to the click position.
  if (X > 0 && X < Width() && Y > 0 && Y < Height()) {
    SetState(stEntered);
    if (FState == stEntered) return;
  }
  ApplyClickState();
}
