#pragma once

// Names at the faces: where each name's label goes, so that the labels cover neither each other
// nor the faces, and how a label looks (its own dark background and a light outline, legible on
// any photo).

#include <vector>

#include "Canvas.h"
#include "System.h"
#include "Types.h"

// The size a label takes, with its padding and outline, to hold one line of a name.
struct TLabelSize {
  int Width = 0;
  int Height = 0;
};
TLabelSize NameLabelSize(const TProfileText& Name);

// Draws a label at Rect: the name on a dark background, within a light outline; an empty name as
// a question mark.
void PaintNameLabel(TCanvas& Canvas, const TRect& Rect, const TProfileText& Name);

// Where the label of each face goes, greedily, face by face in the order given (the reading
// order): the first place that lies within Bounds and covers no label placed before, no face and
// nothing of KeepClear (the pointer): below the face, else above it, else beside it at the right
// or the left, each centred on the face first and then along it. Where no place is free, the one
// that covers least (KeepClear above all, then faces and labels), still within Bounds as far as
// the label fits. Sizes[i] is the label of Faces[i].
std::vector<TRect> PlaceLabels(const std::vector<TRect>& Faces,
                               const std::vector<TLabelSize>& Sizes, const TRect& Bounds,
                               const std::vector<TRect>& KeepClear = {});
