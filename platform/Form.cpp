/*
 * Keeps a form's record of its place, client size, exposure and settings in step with its native
 * window, and owns the controls on it. Setters store a value or hand it to the placement and the
 * window; the window's reports come back through WindowMoved, WindowResized, WindowExposed and
 * their like. Controls enter through Adopt and leave through Free, which clears the form's
 * pointers to them. One host pointer, shared by all forms, receives closings, errors and lost
 * windows.
 */
#include "Form.h"

#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <algorithm>

#include "FormWindow.h"
#include "Toolkit.h"

namespace {

TFormHost* gHost = nullptr;

}  // namespace

// FPlacement is built on *FWindow, so FWindow must stay declared before it: members are
// initialised in the order of their declaration.
TForm::TForm()
    : FWindow(std::make_unique<TFormWindow>(static_cast<TWindowClient&>(*this))),
      FPlacement(*FWindow) {
  if (TAccessibleObserver* observer = AccessibleObserver()) observer->FormMade(this);
}

// The controls are freed here in the body, while the window and the other members that Free works
// on still exist.
TForm::~TForm() {
  // Controls go last-made first; links to each are cleared before it goes.
  while (!FControls.empty()) Free(FControls.back().get());
}

TFormHost* TForm::Host() {
  return gHost;
}

void TForm::SetHost(TFormHost* Value) {
  gHost = Value;
}

void TForm::Adopt(std::unique_ptr<TControl> Control) {
  TControl* control = Control.get();
  FControls.push_back(std::move(Control));
  control->SetParent(this);
  if (FExposureReported && !FExposed) control->ExposedChanged(false);
}

// The first report always goes through. FExposed starts as false, so without FExposureReported a
// first report of false would look like no change and the controls would not hear it.
void TForm::WindowExposed(bool Exposed) {
  if (FExposureReported && Exposed == FExposed) return;
  FExposureReported = true;
  FExposed = Exposed;
  // By index, with the size read afresh each time: a control made by a handler may reallocate the
  // list.
  for (std::size_t i = 0; i < FControls.size(); ++i) FControls[i]->ExposedChanged(Exposed);
}

// A pointer that is not in this form's list, null included, is ignored. The focus is dropped by
// clearing FFocusControl directly, so the control going away gets no DoExit from here.
void TForm::Free(TControl* Control) {
  auto it = std::find_if(FControls.begin(), FControls.end(),
                         [&](const auto& owned) { return owned.get() == Control; });
  if (it == FControls.end()) return;
  if (FCaptureControl == Control) FCaptureControl = nullptr;
  if (FMouseControl == Control) FMouseControl = nullptr;
  if (FFocusControl == Control) FFocusControl = nullptr;
  for (const auto& other : FControls)
    if (other->AccessibleParent() == Control) other->SetAccessibleParent(nullptr);
  if (FPressedControl == Control) {
    FPressedControl = nullptr;
    FPressedButtons = 0;
  }
  // The bounds have to be read while the control still exists.
  InvalidateRect(Control->BoundsRect());
  // Taken out of the list first, so nothing reaches it while its destructor runs.
  std::unique_ptr<TControl> owned = std::move(*it);
  FControls.erase(it);
  owned.reset();
  UpdateCursor();
}

TControl* TForm::FindControl(const std::string& Name) const {
  for (const auto& control : FControls)
    if (control->Name() == Name) return control.get();
  return nullptr;
}

void TForm::SetLeft(int Value) {
  FPlacement.MoveTo(Value, FPlacement.Top());
}

void TForm::SetTop(int Value) {
  FPlacement.MoveTo(FPlacement.Left(), Value);
}

void TForm::WindowMoved(int X, int Y) {
  FPlacement.WindowMoved(X, Y);
}

void TForm::WindowSeenAt(int X, int Y) {
  FPlacement.WindowSeenAt(X, Y);
}

void TForm::BeginDrag() {
  FPlacement.BeginDrag();
}

void TForm::DragBy(int DX, int DY) {
  FPlacement.DragBy(DX, DY);
}

// The release becomes an ordinary left MouseUp only when EndSystemMove returns true; otherwise
// nothing is delivered.
void TForm::SystemMoveEnded(int X, int Y) {
  if (FPlacement.EndSystemMove()) MouseUp(mbLeft, 0, X, Y);
}

void TForm::SetSizeable(bool Value) {
  FSizeable = Value;
  FWindow->SetSizeable(Value);
}

bool TForm::SystemFramed() const {
  return TFormWindow::SystemFramed();
}

// SetClientWidth and SetClientHeight store their value before the window is fitted, so a report of
// just that size changes nothing here and does not run OnResize.
void TForm::WindowResized(int Width, int Height) {
  if (!FSizeable || (Width == FClientWidth && Height == FClientHeight)) return;
  FClientWidth = Width;
  FClientHeight = Height;
  if (OnResize) OnResize(this);
}

bool TForm::FullScreen() const {
  return FWindow->FullScreen();
}

void TForm::SetFullScreen(bool Value) {
  FWindow->SetFullScreen(Value);
}

bool TForm::Maximized() const {
  return FWindow->windowState() & Qt::WindowMaximized;
}

// Qt's showNormal also makes a window visible and ends full screen, so it is called only when the
// window is maximised.
void TForm::SetMaximized(bool Value) {
  if (Value)
    FWindow->showMaximized();
  else if (Maximized())
    FWindow->showNormal();
}

TRect TForm::ScreenArea() const {
  QScreen* screen = FWindow->screen();
  if (!screen) return {};
  QRect area = screen->geometry();
  // QRect's right and bottom are the last pixels inside, while TRect's lie one past them: a screen
  // 1920 wide at 0 has right() 1919 and gives 1920.
  return {area.left(), area.top(), area.right() + 1, area.bottom() + 1};
}

std::string TForm::ScreenName() const {
  QScreen* screen = FWindow->screen();
  return screen ? screen->name().toStdString() : std::string();
}

// Fits the window with the height set so far, which is 0 on a new form until SetClientHeight is
// called.
void TForm::SetClientWidth(int Value) {
  FClientWidth = Value;
  FWindow->FitClient(FClientWidth, FClientHeight);
}

void TForm::SetClientHeight(int Value) {
  FClientHeight = Value;
  FWindow->FitClient(FClientWidth, FClientHeight);
}

void TForm::SetColor(TColor Value) {
  FColor = Value;
  FWindow->update();
}

void TForm::SetFont(const TFont& Value) {
  FFont = Value;
  FWindow->setFont(ToQFont(FFont));
}

void TForm::SetCaption(const std::string& Value) {
  FCaption = Value;
  FWindow->setWindowTitle(QString::fromStdString(Value));
}

void TForm::SetIcon(const char* const* Xpm) {
  FWindow->setWindowIcon(QIcon(QPixmap(Xpm)));
}

void TForm::Show() {
  FWindow->move(FPlacement.Left(), FPlacement.Top());
  FWindow->show();
  FWindow->activateWindow();
  FWindow->WatchExposure();
}

void TForm::Close() {
  // Without a handler the form closes. A refusal leaves the window showing and the host untold.
  if (OnCloseQuery && !OnCloseQuery()) return;
  FWindow->hide();
  if (gHost) gHost->FormClosed(this);
}

bool TForm::Showing() const {
  return FWindow->isVisible();
}

// The index loop also reaches controls that a Loaded call adds. OnCreate comes last, so it finds
// them all loaded.
void TForm::AfterConstruction() {
  for (std::size_t i = 0; i < FControls.size(); ++i) FControls[i]->Loaded();
  if (OnCreate) OnCreate(this);
}

// With an offset of 50, 20 and a client area of 300 by 200 the result is 50, 20, 350, 220.
TRect TForm::ClientBounds() const {
  QPoint offset = FWindow->ClientOffset();
  return {offset.x(), offset.y(), offset.x() + FClientWidth, offset.y() + FClientHeight};
}

QWidget* TForm::Handle() const {
  return FWindow.get();
}

// The dynamic_cast gives null for a null handle and for other objects. The static_cast relies on a
// TFormWindow's client being a TForm, as the constructor here makes it; a window with another kind
// of client would break it.
TForm* TForm::FromHandle(const QObject* Handle) {
  auto* window = dynamic_cast<const TFormWindow*>(Handle);
  return window ? static_cast<TForm*>(&window->Client()) : nullptr;
}

void TForm::HandleError(std::exception_ptr Error) {
  if (gHost) gHost->HandleException(std::move(Error));
}

void TForm::WindowLost() {
  if (gHost) gHost->WindowLost();
}
