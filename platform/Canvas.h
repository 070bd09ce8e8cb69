#pragma once

// Drawing surfaces: a canvas draws onto a form's window (while it paints) or onto a bitmap.

#include <string>

#include "Color.h"
#include "System.h"
#include "Types.h"

class QPainter;
class QImage;
class TBitmap;
class TGraphic;

enum TBrushStyle { bsSolid, bsClear };

// How areas are filled.
struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};

enum TFontStyle { fsBold = 1 };

// The font that text is drawn in. A negative Height is the height of the characters in pixels.
struct TFont {
  std::string Name = "MS Sans Serif";
  int Height = -11;
  unsigned Style = 0;  // a set of TFontStyle flags
  TColor Color = clBlack;

  bool operator==(const TFont&) const = default;
};

// A drawing surface. Coordinates are those of the owner (the control or the bitmap); whatever
// falls outside the owner's rectangle is clipped away.
class TCanvas {
 public:
  TBrush Brush;
  TFont Font;

  // Fills the rectangle with the brush (nothing when the brush is clear).
  void FillRect(const TRect& Rect);

  // Copies `Source` from the bitmap onto `Dest`: a plain copy of the source pixels, scaled to the
  // nearest neighbour when the two sizes differ.
  void CopyRect(const TRect& Dest, const TBitmap& Bitmap, const TRect& Source);

  // Draws the graphic unscaled with its top-left corner at X, Y. On a surface of more device
  // pixels than pixels (a dense screen) a graphic drawn in more detail for it is used at the same
  // size (TGraphic::ImageFor).
  void Draw(int X, int Y, const TGraphic& Graphic);

  // Draws the graphic scaled to fill the rectangle (nearest neighbour), likewise.
  void StretchDraw(const TRect& Rect, const TGraphic& Graphic);

  // Draws a frame Width pixels thick just inside the rectangle, in the brush's colour.
  void FrameRect(const TRect& Rect, int Width = 1);
  // Draws one line of plain text ("&" is an ordinary character) in Font with its top-left
  // corner at X, Y; Text is code page 1250 or UTF-8 as it says.
  void TextOut(int X, int Y, const TProfileText& Text);
  // The size one line of plain text takes in Font.
  TRect TextExtent(const TProfileText& Text) const;

  // The painter that backs this canvas while it is drawing (for the library's own controls).
  QPainter* Handle() const { return FPainter; }

 private:
  friend class TBitmap;
  friend class TForm;
  explicit TCanvas(QPainter* painter) : FPainter(painter) {}
  TCanvas() = default;

  // The painter to draw with: the form's, or one opened on the bitmap for this call.
  template <class F>
  void Paint(F&& draw);

  QPainter* FPainter = nullptr;
  QImage* FImage = nullptr;  // the bitmap's pixels, when this is a bitmap's canvas
};
