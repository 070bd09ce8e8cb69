#pragma once

// Drawing surfaces: a canvas draws onto a form's window (while it paints) or onto a bitmap.

#include <string>

#include "Color.h"
#include "Font.h"
#include "System.h"
#include "Types.h"

class QPainter;
class QImage;
class TGraphic;

enum TBrushStyle { bsSolid, bsClear };

// How areas are filled.
struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};

// A drawing surface. Coordinates are those of the owner (the control or the bitmap); whatever
// falls outside the owner's rectangle is clipped away.
class TCanvas {
 public:
  TBrush Brush;
  TFont Font;

  // Fills the rectangle with the brush (nothing when the brush is clear).
  void FillRect(const TRect& Rect);

  // Copies `SourceRect` of a bitmap's canvas onto `Dest`: a plain copy of the source pixels,
  // scaled to the nearest neighbour when the two sizes differ. A canvas that draws on no bitmap
  // (a form's) gives nothing to copy.
  void CopyRect(const TRect& Dest, const TCanvas& Source, const TRect& SourceRect);

  // Draws the graphic unscaled with its top-left corner at X, Y. On a surface of more device
  // pixels than pixels (a dense screen) a graphic drawn in more detail for it is used at the same
  // size (TGraphic::ImageFor).
  void Draw(int X, int Y, const TGraphic& Graphic);

  // Draws the graphic scaled to fill the rectangle (nearest neighbour), likewise.
  void StretchDraw(const TRect& Rect, const TGraphic& Graphic);

  // Draws the part of the graphic from SourceLeft, SourceTop, SourceWidth x SourceHeight (in the
  // graphic's pixels, fractions allowed) scaled smoothly to fill the rectangle, likewise: a photo
  // zoomed, where only what shows is drawn.
  void StretchDrawPart(const TRect& Rect, const TGraphic& Graphic, double SourceLeft,
                       double SourceTop, double SourceWidth, double SourceHeight);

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
