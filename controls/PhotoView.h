#pragma once

// The photo a window shows, and the one mapping between it and the window: the picture is the
// photo fitted (its size in window pixels at zoom 1), centred in the control, zoomed about the
// control's centre and panned. The photo paints through Transform(), and whatever lies over the
// photo (the people's hot spots, the face overlay, the tag editor) is placed by it.

#include "Image.h"
#include "ViewTransform.h"

class TPhotoView : public TImage {
 public:
  explicit TPhotoView(TForm* AOwner);

  // Window pixels for each fitted one: 1 shows the photo fitted.
  double Zoom() const { return FZoom; }
  void SetZoom(double Value);
  // How far right of and below the control's centre the photo's centre lies, in window pixels.
  double PanX() const { return FPanX; }
  double PanY() const { return FPanY; }
  void SetPan(double X, double Y);

  // The mapping between the photo and the window, as the control and its parameters are now.
  TViewTransform Transform() const;

 protected:
  void Paint() override;

 private:
  double FZoom = 1;
  double FPanX = 0;
  double FPanY = 0;
};
