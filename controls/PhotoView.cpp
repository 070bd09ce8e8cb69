/*
 * Places a photo in its control and paints it there, from a fitted size, a zoom and a pan measured
 * between the two centres. FittedSize gives the size at zoom 1, and Transform joins it with the
 * zoom and pan for painting and for callers. ZoomAt, PanBy and ZoomToBox alter those values, then
 * call KeepInView, then Changed, which repaints and notifies. The limits must come after a new
 * zoom, since the pan allowed depends on the zoomed size. SetZoom and SetPan store what they are
 * given without applying these limits.
 */
#include "PhotoView.h"

#include <algorithm>
#include <cmath>

namespace {

// The largest zoom shows each of the photo's pixels as this many device pixels each way.
constexpr double DevicePixelsAtMost = 4;

// Draws the part of Graphic that lies in Clip, where the whole graphic would fill Whole.
void DrawVisible(TCanvas& Canvas, const TGraphic& Graphic, const TRect& Whole, const TRect& Clip) {
  TRect visible{std::max(Whole.Left, Clip.Left), std::max(Whole.Top, Clip.Top),
                std::min(Whole.Right, Clip.Right), std::min(Whole.Bottom, Clip.Bottom)};
  if (visible.IsEmpty() || Whole.IsEmpty()) return;
  // Graphic pixels for each pixel drawn. A graphic 800 wide filling 1600 gives 0.5, so a clip
  // starting 200 pixels into the whole reads from column 100.
  double across = static_cast<double>(Graphic.Width()) / Whole.Width();
  double down = static_cast<double>(Graphic.Height()) / Whole.Height();
  Canvas.StretchDrawPart(visible, Graphic, (visible.Left - Whole.Left) * across,
                         (visible.Top - Whole.Top) * down, visible.Width() * across,
                         visible.Height() * down);
}

}  // namespace

TPhotoView::TPhotoView(TForm* AOwner) : TImage(AOwner) {
  SetCenter(true);
}

void TPhotoView::SetZoom(double Value) {
  if (Value == FZoom) return;
  FZoom = Value;
  Changed();
}

void TPhotoView::SetPan(double X, double Y) {
  if (X == FPanX && Y == FPanY) return;
  FPanX = X;
  FPanY = Y;
  Changed();
}

void TPhotoView::FittedSize(int& Width, int& Height) const {
  Width = Picture().Width();
  Height = Picture().Height();
  if (!FFitToView || FPhotoWidth <= 0 || FPhotoHeight <= 0 || Width <= 0 || Height <= 0) return;
  // The photo's size in window pixels. A 3000 x 2000 photo at scale 1.5 is 2000 x 1333.3; a
  // control of 1000 x 800 gives factors 0.5 and 0.6, so the result is 1000 x 667. TImage:: is
  // needed because the parameters hide the control's own Width and Height.
  double across = FPhotoWidth / FScale, down = FPhotoHeight / FScale;
  double fit = std::min({TImage::Width() / across, TImage::Height() / down, 1.0});
  // At least one pixel remains, so a very thin photo still gives callers a size they can divide
  // by.
  Width = std::max(1, static_cast<int>(std::lround(across * fit)));
  Height = std::max(1, static_cast<int>(std::lround(down * fit)));
}

TViewTransform TPhotoView::Transform() const {
  int width, height;
  FittedSize(width, height);
  return {BoundsRect(), width, height, FZoom, FPanX, FPanY};
}

void TPhotoView::FitToView(int PhotoWidth, int PhotoHeight, double Scale) {
  FFitToView = true;
  FPhotoWidth = PhotoWidth;
  FPhotoHeight = PhotoHeight;
  FScale = Scale > 0 ? Scale : 1;
  FZoom = 1;
  FPanX = FPanY = 0;
  FDetail.reset();
  int height;
  // Resize needs this width to work out how far the fitted size has changed.
  FittedSize(FFittedWidth, height);
  Changed();
}

double TPhotoView::ActualZoom() const {
  int width, height;
  FittedSize(width, height);
  if (!FFitToView || FPhotoWidth <= 0 || width <= 0) return 1;
  // The 3000-pixel photo at scale 1.5, fitted to 1000, reaches 100 % at zoom 2, which makes
  // MaxZoom 8.
  return FPhotoWidth / FScale / width;
}

double TPhotoView::MaxZoom() const {
  // The floor of 1 keeps the upper bound valid for the std::clamp calls that start at 1.
  return std::max(1.0, ActualZoom() * DevicePixelsAtMost);
}

void TPhotoView::ZoomAt(double Value, int X, int Y) {
  int width, height;
  FittedSize(width, height);
  if (width <= 0 || height <= 0) return;
  Value = std::clamp(Value, 1.0, MaxZoom());
  // The point under X, Y as a fraction of the photo, before and after.
  double centreX = Left() + TImage::Width() / 2.0, centreY = Top() + TImage::Height() / 2.0;
  double shownWidth = width * FZoom, shownHeight = height * FZoom;
  double fractionX = (X - (centreX + FPanX - shownWidth / 2)) / shownWidth;
  double fractionY = (Y - (centreY + FPanY - shownHeight / 2)) / shownHeight;
  FZoom = Value;
  // Solves the fraction's equation for the pan at the new zoom. With width 1000, centre 500, X 750
  // and no pan, the fraction is 0.75; going from zoom 1 to 2 gives a pan of -250.
  FPanX = X - centreX + width * Value / 2 - fractionX * width * Value;
  FPanY = Y - centreY + height * Value / 2 - fractionY * height * Value;
  KeepInView();
  Changed();
}

void TPhotoView::PanBy(double DX, double DY) {
  double x = FPanX, y = FPanY;
  FPanX += DX;
  FPanY += DY;
  KeepInView();
  // Compared after the limits, so pushing against an edge neither repaints nor notifies.
  if (x == FPanX && y == FPanY) return;
  Changed();
}

void TPhotoView::ZoomToBox(double Left, double Top, double Width, double Height, double Room) {
  int width, height;
  FittedSize(width, height);
  if (width <= 0 || height <= 0) return;
  // The floor prevents division by zero for an empty box. Room counts on both sides: 0.25 makes
  // the span 1.5 times the box.
  double across = std::max(Width, 1e-6) * width * (1 + 2 * Room);
  double down = std::max(Height, 1e-6) * height * (1 + 2 * Room);
  FZoom = std::clamp(std::min(TImage::Width() / across, TImage::Height() / down), 1.0, MaxZoom());
  // A box centred at 0.75 of a 1000-pixel width, at zoom 2, needs a pan of -500.
  FPanX = (0.5 - (Left + Width / 2)) * width * FZoom;
  FPanY = (0.5 - (Top + Height / 2)) * height * FZoom;
  KeepInView();
  Changed();
}

void TPhotoView::VisibleBox(double& Left, double& Top, double& Width, double& Height) const {
  TViewTransform transform = Transform();
  const TRect& view = transform.View();
  Left = std::clamp(transform.PhotoX(view.Left), 0.0, 1.0);
  Top = std::clamp(transform.PhotoY(view.Top), 0.0, 1.0);
  Width = std::clamp(transform.PhotoX(view.Right), 0.0, 1.0) - Left;
  Height = std::clamp(transform.PhotoY(view.Bottom), 0.0, 1.0) - Top;
}

void TPhotoView::KeepInView() {
  int width, height;
  FittedSize(width, height);
  auto keep = [](double& Pan, double Shown, int View) {
    // Half of what overhangs the view: 2000 shown in 1000 allows a pan from -500 to 500.
    double slack = (Shown - View) / 2;
    Pan = slack <= 0 ? 0 : std::clamp(Pan, -slack, slack);
  };
  keep(FPanX, width * FZoom, TImage::Width());
  keep(FPanY, height * FZoom, TImage::Height());
}

void TPhotoView::SetDetail(std::shared_ptr<const TGraphic> Detail, double Left, double Top,
                           double Width, double Height) {
  FDetail = std::move(Detail);
  FDetailLeft = Left;
  FDetailTop = Top;
  FDetailWidth = Width;
  FDetailHeight = Height;
  // The mapping is unchanged, so this repaints without running OnTransformChanged.
  Invalidate();
}

void TPhotoView::Resize() {
  TImage::Resize();
  if (!FFitToView) return;
  // Zoomed in, the photo keeps its scale as the control's size changes (a photo fitted follows
  // the size), down to the fitted size.
  int width, height;
  FittedSize(width, height);
  // Zoom times fitted width stays constant: zoom 3 at 1000 becomes 2 at 1500. The old width must
  // be used before it is replaced below.
  if (FZoom > 1 && FFittedWidth > 0 && width > 0)
    FZoom = std::max(1.0, FZoom * FFittedWidth / width);
  FFittedWidth = width;
  KeepInView();
  Changed();
}

void TPhotoView::Changed() {
  Invalidate();
  if (OnTransformChanged) OnTransformChanged();
}

void TPhotoView::Paint() {
  const TGraphic* graphic = Picture().Graphic();
  if (!graphic || graphic->Empty() || !Canvas()) return;
  TViewTransform transform = Transform();
  TRect shown = transform.Shown().Offset(-Left(), -Top());
  // Fitted, the photo's pixels land one for one; zoomed, the part in view is scaled to its place.
  if (shown.Width() == Picture().Width() && shown.Height() == Picture().Height()) {
    Canvas()->Draw(shown.Left, shown.Top, *graphic);
  } else if (!FFitToView) {
    Canvas()->StretchDraw(shown, *graphic);
  } else {
    TRect client{0, 0, TImage::Width(), TImage::Height()};
    DrawVisible(*Canvas(), *graphic, shown, client);
    if (FDetail && !FDetail->Empty()) {
      TRect detail{transform.WindowX(FDetailLeft), transform.WindowY(FDetailTop),
                   transform.WindowX(FDetailLeft + FDetailWidth),
                   transform.WindowY(FDetailTop + FDetailHeight)};
      DrawVisible(*Canvas(), *FDetail, detail.Offset(-Left(), -Top()), client);
    }
  }
}
