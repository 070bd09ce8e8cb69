#pragma once

// The photo a window shows, and the one mapping between it and the window: the picture is the
// photo fitted (its size in window pixels at zoom 1), centred in the control, zoomed about the
// control's centre and panned. The photo paints through Transform(), and whatever lies over the
// photo (the people's hot spots, the face overlay, the tag editor) is placed by it.
//
// Fitted to the picture (the built-in photograph), the photo shows at the picture's size.
// Fitted to the view (a user's photo in a sizeable window), it shows as large as the control
// allows, never larger than the photo's own pixels; zooming in goes on to a few screen pixels for
// each of the photo's, and a detail decoded for the part in view (SetDetail) is drawn over the
// picture where it lies.

#include <functional>
#include <memory>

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

  // Fits the photo to the control rather than to the picture's size; zoomed in, a new size of the
  // control keeps the photo's scale. PhotoWidth x PhotoHeight
  // is the upright photo's own size in device pixels (the frame), and Scale the screen's device
  // pixels for each window pixel.
  void FitToView(int PhotoWidth, int PhotoHeight, double Scale);
  bool FitsToView() const { return FFitToView; }

  // The zoom at which one of the photo's pixels is one device pixel (100 %), and the largest.
  double ActualZoom() const;
  double MaxZoom() const;
  // Zooms to Value (kept between fitted and MaxZoom) so that the photo's point under window
  // pixel X, Y stays there.
  void ZoomAt(double Value, int X, int Y);
  // Moves the photo by DX, DY window pixels, as far as it still covers the control.
  void PanBy(double DX, double DY);
  // Shows the box (fractions of the photo) as large as the control allows with Room times its
  // size around it, centred.
  void ZoomToBox(double Left, double Top, double Width, double Height, double Room);
  // The part of the photo the control shows now, in fractions of its width and height.
  void VisibleBox(double& Left, double& Top, double& Width, double& Height) const;

  // The photo's own pixels for a part of it (fractions Left, Top, Width x Height of the
  // photo), drawn over the picture where that part lies; none drops it.
  void SetDetail(std::shared_ptr<const TGraphic> Detail, double Left, double Top, double Width,
                 double Height);
  const TGraphic* Detail() const { return FDetail.get(); }

  // Runs whenever the zoom, the pan or the control's size changes the mapping.
  std::function<void()> OnTransformChanged;

 protected:
  void Paint() override;
  void Resize() override;

 private:
  // The fitted size in window pixels.
  void FittedSize(int& Width, int& Height) const;
  // Keeps the photo covering the control along each axis it is larger on, centred on the others.
  void KeepInView();
  void Changed();

  double FZoom = 1;
  double FPanX = 0;
  double FPanY = 0;
  bool FFitToView = false;
  int FPhotoWidth = 0;
  int FPhotoHeight = 0;
  double FScale = 1;
  // The fitted width as the control's size last gave it.
  int FFittedWidth = 0;
  std::shared_ptr<const TGraphic> FDetail;
  double FDetailLeft = 0, FDetailTop = 0, FDetailWidth = 0, FDetailHeight = 0;
};
