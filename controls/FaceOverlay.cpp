/*
 * Draws a frame for each face and then the name labels, over the part of the photo that the view
 * shows. SetTransform places the control there. Label places are not stored: Labels and PaintFaces
 * both work them out anew through LabelsOf, from the faces, the label area and the rectangle to
 * keep clear. Those last two start in window coordinates and are shifted by -Left, -Top to match
 * the face boxes.
 */
#include "FaceOverlay.h"

#include <algorithm>

#include "Form.h"
#include "NameLabels.h"

namespace {

// A light frame inside a dark one: it stays plain on any photo.
constexpr TColor FrameDark = clBlack;
constexpr TColor FrameLight = 0x0000FFFF;  // yellow
// A face without a name: a white frame.
constexpr TColor UnnamedLight = clWhite;

}  // namespace

TFaceOverlay::TFaceOverlay(TForm* AOwner) : TGraphicControl(AOwner) {
  SetVisible(false);
}

void TFaceOverlay::SetFaces(std::vector<TFace> Value) {
  if (Value == FFaces) return;
  FFaces = std::move(Value);
  Invalidate();
}

// Compares the labels before and after the change, so a pointer move that shifts no name costs no
// repaint. While hidden the value is only stored.
void TFaceOverlay::SetKeepClear(const TRect& Value) {
  if (Value == FKeepClear) return;
  if (!Visible()) {
    FKeepClear = Value;
    return;
  }
  std::vector<TRect> before = Labels();
  FKeepClear = Value;
  if (Labels() != before) Invalidate();
}

TRect TFaceOverlay::LabelArea() const {
  TRect area = BoundsRect();
  auto clip = [&area](const TRect& By) {
    area = {std::max(area.Left, By.Left), std::max(area.Top, By.Top),
            std::min(area.Right, By.Right), std::min(area.Bottom, By.Bottom)};
  };
  if (!FTransform.View().IsEmpty()) clip(FTransform.View());
  if (Owner() && Owner()->ClientWidth() > 0) clip(Owner()->ClientRect());
  // View and window may not meet at all; the inverted rectangle this leaves becomes a plain empty
  // one.
  if (area.IsEmpty()) return {0, 0, 0, 0};
  return area.Offset(-Left(), -Top());
}

std::vector<TRect> TFaceOverlay::Labels() const {
  return LabelsOf(FFaces);
}

std::vector<TRect> TFaceOverlay::LabelsOf(const std::vector<TFace>& Faces) const {
  std::vector<TRect> boxes;
  std::vector<TLabelSize> sizes;
  for (const TFace& face : Faces) {
    boxes.push_back(face.Box);
    sizes.push_back(NameLabelSize(face.Name));
  }
  std::vector<TRect> clear;
  if (!FKeepClear.IsEmpty()) clear.push_back(FKeepClear.Offset(-Left(), -Top()));
  return PlaceLabels(boxes, sizes, LabelArea(), clear);
}

void TFaceOverlay::SetTransform(const TViewTransform& Value) {
  FTransform = Value;
  // The photo as shown, as far as the view shows it (a zoomed photo reaches past the view; a
  // transform without a view has the photo alone).
  TRect shown = Value.Shown();
  const TRect& view = Value.View();
  if (!view.IsEmpty())
    shown = {std::max(shown.Left, view.Left), std::max(shown.Top, view.Top),
             std::min(shown.Right, view.Right), std::min(shown.Bottom, view.Bottom)};
  // A photo wholly outside the view gives a negative size: left 400 with right 300 is -100, held
  // at 0 here.
  SetBounds(shown.Left, shown.Top, std::max(0, shown.Width()), std::max(0, shown.Height()));
}

void TFaceOverlay::Paint() {
  PaintFaces(FFaces);
}

void TFaceOverlay::PaintFaces(const std::vector<TFace>& Faces) {
  TCanvas* canvas = Canvas();
  for (const TFace& face : Faces) {
    canvas->Brush = {FrameDark, bsSolid};
    canvas->FrameRect(face.Box, 3);
    canvas->Brush = {face.Name.Text.empty() ? UnnamedLight : FrameLight, bsSolid};
    canvas->FrameRect(
        {face.Box.Left + 1, face.Box.Top + 1, face.Box.Right - 1, face.Box.Bottom - 1});
  }
  std::vector<TRect> labels = LabelsOf(Faces);
  // LabelsOf adds one size for each box, so labels[i] exists for each face.
  for (std::size_t i = 0; i < Faces.size(); ++i) PaintNameLabel(*canvas, labels[i], Faces[i].Name);
}
