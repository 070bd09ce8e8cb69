#pragma once

// The tagged faces of a photo shown at once: a frame around each and its name under it, drawn
// over the photo while the user asks for them. It lies over the photo as the photo's view shows
// it, and turns boxes of the photo into its own pixels and back by the view's transform.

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
  };
  const std::vector<TFace>& Faces() const { return FFaces; }
  virtual void SetFaces(std::vector<TFace> Value);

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
  std::vector<TFace> FFaces;
  TViewTransform FTransform;
};
