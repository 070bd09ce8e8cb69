#pragma once

// Tagged faces of a photo: a frame around each and its name at it, drawn over the photo (all of
// them while the user asks for them, or the one person pointed at). The names are labels placed
// so that they cover neither each other, nor the faces, nor the pointer (PlaceLabels), within the
// part of the photo in view. It lies over the photo as the photo's view shows it, and turns boxes
// of the photo into its own pixels and back by the view's transform.

#include <vector>

#include "Control.h"
#include "System.h"
#include "ViewTransform.h"

class TFaceOverlay : public TGraphicControl {
 public:
  explicit TFaceOverlay(TForm* AOwner);

  // One face: its box in the control's coordinates and its name (empty for a face without
  // one, which is drawn in another colour).
  struct TFace {
    TRect Box;
    TProfileText Name;
    bool operator==(const TFace&) const = default;
  };
  const std::vector<TFace>& Faces() const { return FFaces; }
  virtual void SetFaces(std::vector<TFace> Value);

  // A part of the window (client coordinates) that no name covers where it can be helped: where
  // the pointer is. Empty for none.
  const TRect& KeepClear() const { return FKeepClear; }
  void SetKeepClear(const TRect& Value);
  // Where the names of Faces() go, in the control's coordinates: one label for each face, in the
  // order of Faces(), within LabelArea().
  std::vector<TRect> Labels() const;
  // The part of the control in which names may show: the photo as far as it is in its view and
  // in the window.
  TRect LabelArea() const;

  // The view's transform: the overlay takes the photo's place as shown (Value.Shown()), as far
  // as the view reaches.
  const TViewTransform& Transform() const { return FTransform; }
  void SetTransform(const TViewTransform& Value);
  // A box of the photo in the overlay's coordinates, and back.
  TRect BoxRect(const FractionBox auto& Box) const {
    return FTransform.ToWindow(Box).Offset(-Left(), -Top());
  }
  template <FractionBox T>
  T BoxOf(const TRect& Rect) const {
    return FTransform.ToPhoto<T>(Rect.Offset(Left(), Top()));
  }

 protected:
  void Paint() override;
  // Draws each face's frame, then each one's name (so that no frame crosses a name).
  void PaintFaces(const std::vector<TFace>& Faces);

 private:
  // Where the names of Faces go, as Labels() says for Faces().
  std::vector<TRect> LabelsOf(const std::vector<TFace>& Faces) const;

  std::vector<TFace> FFaces;
  TViewTransform FTransform;
  TRect FKeepClear;
};
