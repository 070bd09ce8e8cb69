/*
 * Draws a push button afresh from its current size and caption at each paint, in fixed colours.
 */
#include "TextButton.h"

namespace {

constexpr TColor ButtonBack = 0x00303030;
constexpr TColor ButtonLine = 0x00D0D0D0;
const TFont ButtonFont{"MS Sans Serif", -11, 0, clWhite};

}  // namespace

TTextButton::TTextButton(TForm* AOwner) : TGraphicControl(AOwner) {
  SetAccessibleRole(arPushButton);
  SetCursor(crHandPoint);
}

void TTextButton::SetCaption(const std::string& Value) {
  SetAndInvalidate(FCaption, Value);
}

void TTextButton::Paint() {
  TCanvas* canvas = Canvas();
  canvas->Brush = {ButtonBack, bsSolid};
  canvas->FillRect({0, 0, Width(), Height()});
  // The frame comes after the fill, which covers the same rectangle and would erase it.
  canvas->Brush = {ButtonLine, bsSolid};
  canvas->FrameRect({0, 0, Width(), Height()});
  canvas->Font = ButtonFont;
  TProfileText caption{FCaption};
  TRect text = canvas->TextExtent(caption);
  // A caption wider than the button starts left of it: 70 in 50 gives -10.
  canvas->TextOut((Width() - text.Width()) / 2, (Height() - text.Height()) / 2, caption);
}
