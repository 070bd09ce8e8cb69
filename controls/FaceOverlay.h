#pragma once

// The tagged faces of a photo shown at once: a frame around each and its name under it, drawn
// over the photo while the user asks for them.

#include <vector>

#include "Control.h"
#include "System.h"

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

 protected:
  void Paint() override;
  // Draws each face's frame, then each one's name (so that no frame crosses a name).
  void PaintFaces(const std::vector<TFace>& Faces);

 private:
  std::vector<TFace> FFaces;
};
