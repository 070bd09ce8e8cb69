// The user's photo in a viewer's window: the window's size and place, the zoom and the pan, the
// people following the view, and the photo's own pixels decoded for the part in view.

#include <algorithm>
#include <cmath>

#include "Application.h"
#include "PhotoForm.h"
#include "PhotoFormLayout.h"
#include "PhotoRegion.h"
#include "WindowGeometry.h"

namespace {

using namespace PhotoFormLayout;

// The smallest window a remembered size gives.
constexpr int MinViewerWidth = 320;
constexpr int MinViewerHeight = 240;
// Each zoom step enlarges by this much.
constexpr double ZoomStep = 1.25;
// A face zoomed to has its own size of room on each side.
constexpr double FaceRoom = 1;
// The picture decoded at the window's first size suffices until the photo shows this much
// larger in device pixels.
constexpr double DetailFrom = 1.02;

}  // namespace

// Wires the view's, list's and pointer's events to this form. Handlers already in OnMouseDown and
// OnCloseQuery are copied first and called from the new ones, so any that should survive must be
// set before this runs; one assigned afterwards would replace the pan or the saving of the
// window's place.
void TPhotoForm::SetUpViewer() {
  SetSizeable(true);
  ShowBarUnlessFramed();
  Image1->OnTransformChanged = [this] { ViewChanged(); };
  // A person chosen in the people list shows with the room around the face.
  OnZoomToFace = [this](std::size_t Index) {
    // ToggleZoomToPerson zooms back out when given the person already zoomed to, so choosing the
    // same person again in the list must not reach it.
    if (FZoomedPerson != static_cast<std::ptrdiff_t>(Index)) ToggleZoomToPerson(Index);
  };
  OnResize = [this](TObject*) { LayOutViewer(); };
  OnMouseWheel = [this](TShiftState, int Delta, int X, int Y) {
    // The name field stays under its box: no zoom while it is open, as with the keys.
    if (!Naming() && Image1->BoundsRect().Contains(X, Y)) ZoomBy(Delta / 120, X, Y);
  };
  auto press = OnMouseDown;
  OnMouseDown = [this, press](TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (press) press(Button, Shift, X, Y);
    ViewerMouseDown(Button, Shift, X, Y);
  };
  OnMouseMovePreview = [this](TShiftState Shift, int X, int Y) {
    // A move without the left button ends the pan, so a release that was not reported here cannot
    // leave the photo following the pointer.
    if (!FPanning || !(Shift & ssLeft)) {
      FPanning = false;
      return;
    }
    // Pans by the distance since the last move, not since the press: pressed at 100, moves to 110
    // and 125 pan by 10 and 15.
    int dx = X - FPanFromX, dy = Y - FPanFromY;
    FPanFromX = X;
    FPanFromY = Y;
    Image1->PanBy(dx, dy);
  };
  OnMouseUpPreview = [this](TMouseButton Button, TShiftState, int, int) {
    if (Button == mbLeft) FPanning = false;
  };
  auto close = OnCloseQuery;
  OnCloseQuery = [this, close] {
    // A refused close returns before the geometry is written.
    if (close && !close()) return false;
    RememberGeometry();
    return true;
  };
}

void TPhotoForm::ViewerMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button != mbLeft || FEditing || !Image1->BoundsRect().Contains(X, Y)) return;
  if (Shift & ssDouble) {
    FPanning = false;
    // While a person is zoomed to, a double click anywhere in the view picks that person again,
    // which makes the toggle go back out. Otherwise it takes the person under the pointer, and -1
    // does nothing.
    std::ptrdiff_t person = FZoomedPerson >= 0 ? FZoomedPerson : PersonSpotAt(X, Y);
    if (person >= 0) ToggleZoomToPerson(static_cast<std::size_t>(person));
    return;
  }
  FPanning = true;
  FPanFromX = X;
  FPanFromY = Y;
}

std::ptrdiff_t TPhotoForm::PersonSpotAt(int X, int Y) const {
  // Goes from the last spot to the first, so the later of two overlapping spots is found first.
  // The test comes before the decrement, so index 0 is still visited and an empty list ends at
  // once.
  for (std::size_t i = FPersonControls.size(); i-- > 0;) {
    const TQFImage* spot = FPersonControls[i];
    if (spot && spot->Visible() && spot->BoundsRect().Contains(X, Y))
      return static_cast<std::ptrdiff_t>(PersonAt(i, X, Y));
  }
  return -1;
}

std::ptrdiff_t TPhotoForm::FocusedPerson() const {
  auto at = std::find(FPersonControls.begin(), FPersonControls.end(), FocusedControl());
  // The focus is checked for null because the list can hold null spots: without focus, the search
  // could match one of them and report a person.
  if (!FocusedControl() || at == FPersonControls.end()) return -1;
  return at - FPersonControls.begin();
}

void TPhotoForm::ZoomBy(int Steps, int X, int Y) {
  // The wheel handler divides its delta by 120 in whole numbers, so a delta of 60 arrives here as
  // 0 and keeps the zoomed person.
  if (!Steps) return;
  // Once the user zooms freely, no person counts as zoomed to, so the next toggle zooms in and
  // saves this view instead of restoring an older one.
  FZoomedPerson = -1;
  // Steps multiply: 2 steps enlarge by 1.25 * 1.25 = 1.5625, and -1 step shrinks to 0.8.
  Image1->ZoomAt(Image1->Zoom() * std::pow(ZoomStep, Steps), X, Y);
}

void TPhotoForm::ZoomToFit() {
  FZoomedPerson = -1;
  Image1->SetZoom(1);
  Image1->SetPan(0, 0);
}

void TPhotoForm::ZoomToActualSize() {
  FZoomedPerson = -1;
  TRect view = Image1->BoundsRect();
  Image1->ZoomAt(Image1->ActualZoom(), view.Left + view.Width() / 2, view.Top + view.Height() / 2);
}

void TPhotoForm::ToggleZoomToPerson(std::size_t Index) {
  if (Index >= People().size()) return;
  if (FZoomedPerson == static_cast<std::ptrdiff_t>(Index)) {
    FZoomedPerson = -1;
    Image1->SetZoom(FZoomBefore);
    Image1->SetPan(FPanXBefore, FPanYBefore);
    return;
  }
  // Saves the view only when coming from no person. Going from person 2 straight to person 5 keeps
  // the view from before person 2, and toggling 5 returns to it.
  if (FZoomedPerson < 0) {
    FZoomBefore = Image1->Zoom();
    FPanXBefore = Image1->PanX();
    FPanYBefore = Image1->PanY();
  }
  const TBox& box = People()[Index].Box;
  Image1->ZoomToBox(box.Left, box.Top, box.Width, box.Height, FaceRoom);
  FZoomedPerson = static_cast<std::ptrdiff_t>(Index);
}

void TPhotoForm::ToggleFullScreen() {
  SetFullScreen(!FullScreen());
}

void TPhotoForm::PlaceViewer() {
  TRect area = Application().WorkArea();
  TRect screen = ScreenArea();
  // The geometry is stored per screen name and size, with the key built as in RememberGeometry;
  // the two must stay alike or nothing is found again.
  std::optional<TWindowGeometry> remembered = ReadWindowGeometry(
      SettingsFilePath(), ScreenKey(ScreenName(), screen.Width(), screen.Height()));
  TWindowGeometry geometry;
  if (remembered) {
    geometry = *remembered;
    geometry.Width = std::max(geometry.Width, MinViewerWidth);
    geometry.Height = std::max(geometry.Height, MinViewerHeight);
  } else {
    // Without a remembered size the window is made to fit the picture: one 200 pixels wide gets
    // 320 plus the panel, a wider one its own width plus the panel.
    geometry.Width = std::max(MinViewerWidth, Image1->Picture().Width()) + PanelWidth();
    geometry.Height = std::max(
        MinViewerHeight, TopBarHeight() + Image1->Picture().Height() + CaptionHeight + BandHeight);
    geometry.Left = area.Left + (area.Width() - geometry.Width) / 2;
    geometry.Top = area.Top + (area.Height() - geometry.Height) / 2;
  }
  // Applies to remembered geometry too, as the work area may have changed since it was saved.
  geometry = FitInto(geometry, area);
  // The width decides whether the list is open only until FPeopleListChosen is set.
  if (!FPeopleListChosen && PeopleList) PeopleList->SetOpen(geometry.Width >= MinListedWidth);
  SetClientWidth(geometry.Width);
  SetClientHeight(geometry.Height);
  SetLeft(geometry.Left);
  SetTop(geometry.Top);
  if (geometry.Maximized) SetMaximized(true);
  LayOutViewer();
}

void TPhotoForm::RememberGeometry() {
  // Full-screen bounds are not saved, so the last windowed place stays remembered. A failed write
  // is only reported, and the window still closes.
  if (!Viewer() || FullScreen()) return;
  TRect screen = ScreenArea();
  std::string reason;
  if (!WriteWindowGeometry(SettingsFilePath(),
                           ScreenKey(ScreenName(), screen.Width(), screen.Height()),
                           {Left(), Top(), ClientWidth(), ClientHeight(), Maximized()}, reason))
    std::fprintf(stderr, "foto: %s: %s\n", SettingsFilePath().c_str(), reason.c_str());
}

void TPhotoForm::LayOutViewer() {
  ShowBarUnlessFramed();
  int bar = TopBarHeight();
  int width = ClientWidth(), height = ClientHeight();
  // The photo gets the height the bar, caption and band leave, and at least 1 pixel, so a tiny
  // window cannot give the view a zero or negative size.
  int photoHeight = std::max(1, height - bar - CaptionHeight - BandHeight);
  // The people list, when open, takes its width at the photo's right.
  int photoWidth = std::max(1, width - PanelWidth());
  QFImage1->SetAutoSize(false);
  QFImage1->SetStretch(true);
  QFImage1->SetBounds(0, 0, width, BarHeight);
  QFImage2->SetLeft(width - 21);
  // A hidden button counts as 0 wide, which gives its room to the caption: in a window 800 wide
  // the caption is then 792.
  int button = PeopleButton && PeopleButton->Visible() ? PeopleButtonWidth : 0;
  Udaje->SetBounds(4, bar + photoHeight + 4, width - 8 - button, 37);
  QFWaitingGradient1->SetBounds(0, height - BandHeight, width - 1, BandHeight);
  if (PeopleList) PeopleList->SetBounds(photoWidth, bar, PanelWidth(), photoHeight);
  if (button) PeopleButton->SetBounds(width - button, bar + photoHeight + 4, button - 4, 22);
  // The view's new size changes the mapping, which the people and the detail follow.
  Image1->SetBounds(0, bar, photoWidth, photoHeight);
}

void TPhotoForm::ShowBarUnlessFramed() {
  bool shown = !SystemFramed();
  for (auto [part, role] : BarParts()) {
    part->SetVisible(shown);
    // A hidden part also loses its role; it gets it back from BarParts when the bar shows again.
    part->SetAccessibleRole(shown ? role : arNone);
  }
}

void TPhotoForm::ViewChanged() {
  // While a photo is being read, its people have no spots yet.
  if (!FaceOverlay || FPersonControls.size() != People().size()) return;
  PlacePersonSpots();
  ShowFaces();
  RequestDetail();
}

void TPhotoForm::PlacePersonSpots() {
  TRect view = Image1->BoundsRect();
  for (std::size_t i = 0; i < FPersonControls.size(); ++i) {
    TQFImage* spot = FPersonControls[i];
    if (!spot) continue;
    TRect box = ShownBox(i);
    // A box that only touches the edge is out: with a view from 0 to 800, a box starting at 800 is
    // hidden.
    bool inView = box.Right > view.Left && box.Left < view.Right && box.Bottom > view.Top &&
                  box.Top < view.Bottom;
    TRect place = inView ? SpotRect(i) : box;
    spot->SetBounds(place.Left, place.Top, place.Width(), place.Height());
    // A person out of view is no spot to point at, and a screen reader hears it is not shown.
    spot->SetVisible(inView && !FEditing);
  }
}

// Keeps at most one decoding job. A view that outgrows the running job only sets FDetailPending,
// and the job's end calls this again for the view of that moment.
void TPhotoForm::RequestDetail() {
  const TGraphic* picture = Image1->Picture().Graphic();
  if (!Image1->FitsToView() || !picture || picture->Empty()) return;
  TRect shown = Image1->Transform().Shown();
  double scale = Application().ScreenScale();
  // The picture is decoded with the screen's device pixels.
  double pictureAcross = picture->Width() * scale;
  // A picture 1000 wide at scale 2 holds 2000 device pixels, so the limit is 2040: shown 1000 wide
  // (2000) it suffices, shown 1030 wide (2060) it needs detail.
  if (shown.Width() * scale <= pictureAcross * DetailFrom) {
    FDetailJob.reset();
    FDetailPending = false;
    FDetailEighths = FDetailShownEighths = 0;
    if (Image1->Detail()) Image1->SetDetail(nullptr, 0, 0, 0, 0);
    return;
  }
  TFractionBox visible;
  Image1->VisibleBox(visible.Left, visible.Top, visible.Width, visible.Height);
  if (visible.Width <= 0 || visible.Height <= 0) return;
  // The visible box is measured on the turned photo, so when the orientation swaps sides the
  // frame's height runs across: a 4000 by 3000 frame is then 3000 across.
  int frameAcross = SwapsSides(FOrientation) ? FDocument->Frame().Height : FDocument->Frame().Width;
  // Compares photo pixels with the device pixels they fill: a quarter of a 4000-pixel frame is
  // 1000, and a quarter of a photo shown 3200 wide at scale 1 is 800.
  int eighths = RegionScale(visible.Width * frameAcross, visible.Width * shown.Width() * scale);
  auto covers = [&visible](const TFractionBox& Box) {
    constexpr double Slack = 1e-6;
    return Box.Left <= visible.Left + Slack && Box.Top <= visible.Top + Slack &&
           Box.Left + Box.Width >= visible.Left + visible.Width - Slack &&
           Box.Top + Box.Height >= visible.Top + visible.Height - Slack;
  };
  if (Image1->Detail() && eighths == FDetailShownEighths && covers(FDetailShown)) return;
  if (FDetailJob) {
    // Coming back to a view the running job covers clears the flag, so no needless second decode
    // follows.
    FDetailPending = !(eighths == FDetailEighths && covers(FDetailWanted));
    return;
  }
  FDetailPending = false;
  FDetailWanted = visible;
  FDetailEighths = eighths;
  std::string path = PhotoPath();
  int orientation = FOrientation;
  // The work captures copies and not the form; only the two handlers touch members. An unreadable
  // file gives a null region, which leaves the present detail as it is.
  FDetailJob = TJob::Start<std::shared_ptr<const TPhotoRegion>>(
      [path, orientation, visible, eighths](TJobControl& Control) {
        std::string bytes, reason;
        if (!ReadRegularFile(path, MaxPhotoFileBytes, bytes, reason))
          return std::shared_ptr<const TPhotoRegion>();
        return DecodePhotoRegion(bytes, orientation, visible, eighths,
                                 [&Control] { return Control.Cancelled(); });
      },
      std::function<void(std::shared_ptr<const TPhotoRegion>)>(
          [this, eighths](std::shared_ptr<const TPhotoRegion> Region) {
            // Must come before the RequestDetail below, which would otherwise see a job still
            // running and only mark the request pending.
            FDetailJob.reset();
            if (Region) {
              // Keeps the box the region really has, not the one asked for, since later views are
              // tested against it.
              FDetailShown = Region->Box();
              FDetailShownEighths = eighths;
              const TFractionBox& box = Region->Box();
              Image1->SetDetail(Region, box.Left, box.Top, box.Width, box.Height);
            }
            if (FDetailPending) RequestDetail();
          }));
  // A photo the detail cannot be decoded from shows the picture enlarged.
  FDetailJob->OnError = [this](const std::string&) {
    FDetailJob.reset();
    FDetailPending = false;
  };
}
