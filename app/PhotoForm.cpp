#include "PhotoForm.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "Application.h"
#include "Dialogs.h"
#include "IniFile.h"
#include "Path.h"
#include "PhotoDecoding.h"
#include "PhotoFormLayout.h"
#include "PhotoFormats.h"
#include "PhotoImage.h"
#include "PhotoText.h"
#include "Resources.h"
#include "ScreenGuess.h"
#include "System.h"
#include "Text.h"

namespace {

using namespace PhotoFormLayout;

// The smallest client width, so that the bar, logo and close button fit beside each other.
constexpr int MinClientWidth = 320;
constexpr int MinPhotoHeight = 120;
// A person's hot spot is at least this big, so that a small face can still be pointed at.
constexpr int MinSpotSize = 16;
// The background of a user's photo window: white text on it has a contrast of 15:1.
constexpr TColor PhotoBackground = 0x00262626;

// Where a photo shows on a screen with the work area Width x Height: nine tenths of it with the
// window's parts around it (its own bar Bar high), and room beside it for the people list where
// it is open (List): the window grows by the list where the screen has room, else the photo
// gives way.
TPhotoPlace PlaceOnScreen(int Width, int Height, double Scale, int Orientation, bool List,
                          int Bar) {
  return {std::max(1, std::min(Width * 9 / 10, Width - (List ? TPeopleList::PanelWidth : 0))),
          std::max(1, Height * 9 / 10 - Bar - CaptionHeight - BandHeight), Scale, Orientation};
}

}  // namespace

TPhotoForm::TPhotoForm(TNoPhoto) {}

TPhotoForm::TPhotoForm(const std::string& PhotoPath, TWindowStyle Style)
    : TPhotoForm(PhotoPath, Style, std::unique_ptr<TPhotoDecoding>()) {}

TPhotoForm::TPhotoForm(const std::string& PhotoPath, TWindowStyle Style,
                       std::unique_ptr<TPhotoDecoding> Started)
    : FStarted(std::move(Started)) {
  SetFont(TFont{"MS Sans Serif", -11, 0, clBlack});
  SetIcon(FotoIcon);
  OnCreate = Method(this, &TPhotoForm::FormCreate);

  Image1 = Create<TPhotoView>();
  Image1->SetName("Image1");
  Image1->SetCenter(true);
  CreateBar(MinClientWidth);
  FaceOverlay = Create<TFaceOverlay>();
  FaceOverlay->SetName("FaceOverlay");
  CreateCloseButton(MinClientWidth - 21);
  CreateLogo();
  CreateBand(0, MinClientWidth - 1);
  CreateCaptionLine(4, 0, MinClientWidth - 8);
  CreatePeopleParts();
  SetUpKeyboardAndReader();
  if (Style == TWindowStyle::Viewer) SetUpViewer();
  OpenPhoto(PhotoPath);
}

TPhotoForm::~TPhotoForm() = default;

std::unique_ptr<TPhotoDecoding> TPhotoForm::StartDecoding(const std::string& PhotoPath) {
  std::optional<TScreenGuess> screen = GuessScreen();
  if (!screen) return nullptr;
  // A PNG is read as it decodes, its header first: a large one is never held whole. Any other
  // photo is read whole, once.
  TOpenFile file;
  std::string bytes, reason;
  if (!file.Open(PhotoPath, MaxPhotoFileBytes, 64 * 1024, bytes, reason)) return nullptr;
  if (!IsPng(bytes) || file.Size() <= bytes.size()) {
    if (!file.ReadOn(bytes, reason)) return nullptr;
    file = TOpenFile();
  }
  // A TIFF is decoded by the toolkit's image plugin, which is loaded only once the application
  // runs: the window decodes it itself.
  if (PhotoFormatOf(bytes) == TPhotoFormat::Tiff) return nullptr;
  // Most photos are stored upright; the tags, read meanwhile, tell.
  return std::make_unique<TPhotoDecoding>(
      PhotoPath, std::move(bytes),
      PlaceOnScreen(screen->Width, screen->Height, screen->Scale, 1,
                    RememberedPeopleList().value_or(true), screen->Framed ? 0 : BarHeight),
      std::move(file));
}

const std::string& TPhotoForm::PhotoPath() const {
  static const std::string None;
  return FDocument ? FDocument->PhotoPath() : None;
}

const std::vector<TPerson>& TPhotoForm::People() const {
  static const std::vector<TPerson> None;
  return FDocument ? FDocument->People() : None;
}

void TPhotoForm::OpenPhoto(const std::string& PhotoPath) {
  ConfirmName();
  EndFaceSearch(TSuggestionsKept::Drop);
  bool again = FDocument && PhotoPath == FDocument->PhotoPath();
  PhotoOpening();
  for (TQFImage* control : FPersonControls) Free(control);
  FPersonControls.clear();
  if (!again) {
    FDocument = std::make_unique<TPhotoDocument>(PhotoPath);
    FDocument->Observe([this](TDocumentChange Change) { DocumentChanged(Change); });
    FDocument->OnReadStamps = [this] { return WatchedStamps(); };
  }
  FDocument->Load({}, {});
  FStatus.clear();
  SetCaption(FileNameOf(PhotoPath));
  SetColor(PhotoBackground);
  Image1->Picture().Clear();
  Image1->SetAccessibleName(Plain(FileNameOf(PhotoPath)));
  // The built-in photograph's window gets the people list and the name label when it first
  // shows a user's photo.
  if (!PeopleList) CreatePeopleParts();
  LoadPhoto();
  // Unless the user chose, the list is open where the window is wide enough for it: the window
  // shown, or the one made for the photo with the list beside it (PlaceViewer looks again at a
  // viewer's remembered size).
  if (!again)
    PeopleList->SetOpen(FPeopleListChosen.value_or(
        (Viewer() && Showing() ? ClientWidth()
                               : std::max(MinClientWidth, Image1->Picture().Width()) +
                                     TPeopleList::PanelWidth) >= MinListedWidth));
  PeopleButton->SetVisible(true);
  LayOut();
  if (!FaceOverlay) {
    // The built-in photograph's window gets its overlay when it first shows a user's photo,
    // above the photograph and below the people.
    FaceOverlay = Create<TFaceOverlay>();
    FaceOverlay->SetName("FaceOverlay");
  }
  FaceOverlay->SetVisible(FNamesOnFaces && !FEditing);
  FaceOverlay->OnMouseMove = [this](TObject*, TShiftState, int X, int Y) {
    FollowPointer(FaceOverlay->Left() + X, FaceOverlay->Top() + Y);
  };
  CreatePersonSpots();
  SetUpPeople();
  if (Viewer()) PlacePersonSpots();
  ShowFaces();
  if (FEditing) SetEditing(!(Image1->Picture().Width() <= 0));
  if (!again && Viewer() && !Showing()) {
    PlaceViewer();
  } else if (!again && !Viewer()) {
    TRect area = Application().WorkArea();
    SetLeft(area.Left + (area.Width() - ClientWidth()) / 2);
    SetTop(area.Top + (area.Height() - ClientHeight()) / 2);
  }
  if (!again) {
    WatchPhoto();
    if (FCaptionWatch) WatchCaptionFile();
  }
  prazdno();
  // While the photo decodes, the caption line's text gets ready for the first paint.
  if (FDecoding) Udaje->PrepareText();
  ReadAhead();
}

void TPhotoForm::DocumentChanged(TDocumentChange Change) {
  switch (Change) {
    case TDocumentChange::Loaded:
      // OpenPhoto lays the window out around the photo read.
      break;
    case TDocumentChange::Edited:
    case TDocumentChange::Saved:
      ApplyEdits();
      break;
    case TDocumentChange::Reload:
      OpenPhoto(PhotoPath());
      break;
    case TDocumentChange::ChangedUnderEdits:
      EditMessage("the tags changed on disk; Ctrl+S asks whether to overwrite them");
      break;
  }
}

void TPhotoForm::ShowFaces() {
  FaceOverlay->SetTransform(Image1->Transform());
  std::vector<TFaceOverlay::TFace> faces;
  for (std::size_t i = 0; i < People().size(); ++i)
    if (FPersonControls[i])
      faces.push_back(
          {FPersonControls[i]->BoundsRect().Offset(-FaceOverlay->Left(), -FaceOverlay->Top()),
           {ShownCaption(People()[i]), TTextEncoding::Utf8}});
  FaceOverlay->SetFaces(std::move(faces));
  ShowPeopleList();
  ShowNameLabel();
  if (!TagEditor) return;
  TagEditor->SetTransform(Image1->Transform());
  std::vector<TFaceOverlay::TFace> boxes;
  for (const TPerson& person : People())
    boxes.push_back({RectOf(person.Box), {IsolatedName(person.Name), TTextEncoding::Utf8}});
  TagEditor->SetFaces(std::move(boxes));
  ShowSuggestions();
}

void TPhotoForm::LayOut() {
  if (Viewer()) {
    LayOutViewer();
    return;
  }
  int photoWidth = std::max(MinClientWidth, Image1->Picture().Width());
  int width = photoWidth + PanelWidth();
  int height = std::max(MinPhotoHeight, Image1->Picture().Height());
  SetClientWidth(width);
  SetClientHeight(BarHeight + height + CaptionHeight + BandHeight);
  Image1->SetBounds(0, BarHeight, photoWidth, height);
  // The photograph's control covers the photo alone where it shows (centred in its area), so
  // that a screen reader finds the photo, and the people in it, where the eye does.
  TRect shown = Image1->Transform().Shown();
  if (!shown.IsEmpty()) Image1->SetBounds(shown.Left, shown.Top, shown.Width(), shown.Height());
  QFImage1->SetAutoSize(false);
  QFImage1->SetStretch(true);
  QFImage1->SetBounds(0, 0, width, BarHeight);
  QFImage2->SetLeft(width - 21);
  QFWaitingGradient1->SetBounds(0, ClientHeight() - BandHeight, width - 1, BandHeight);
  int button = PeopleButton && PeopleButton->Visible() ? PeopleButtonWidth : 0;
  Udaje->SetBounds(4, BarHeight + height + 4, width - 8 - button, 37);
  if (PeopleList) PeopleList->SetBounds(photoWidth, BarHeight, PanelWidth(), height);
  if (button) PeopleButton->SetBounds(width - button, BarHeight + height + 4, button - 4, 22);
}

void TPhotoForm::WatchPhoto() {
  FPhotoWatches.clear();
  for (const TPhotoDocument::TWatchedFile& file : FDocument->WatchedFiles()) {
    auto watch = std::make_unique<TFileWatch>(file.Path, file.AnyCase);
    watch->OnChange = [this] { FDocument->FilesChanged(Naming()); };
    FPhotoWatches.push_back(std::move(watch));
  }
  FDocument->TakeStamps();
}

std::vector<TFileStamp> TPhotoForm::WatchedStamps() const {
  std::vector<TFileStamp> stamps;
  for (const auto& watch : FPhotoWatches) {
    stamps.push_back(StampOf(watch->FileName()));
    for (const std::string& file : watch->Files())
      if (file != watch->FileName()) stamps.push_back(StampOf(file));
  }
  return stamps;
}

void TPhotoForm::LoadPhoto() {
  FPhotoJob.reset();
  FDecoding.reset();
  std::unique_ptr<TPhotoDecoding> decoding = std::move(FStarted);
  if (decoding && decoding->Path() != PhotoPath()) decoding.reset();
  std::string read, reason;
  if (!decoding && !ReadRegularFile(PhotoPath(), MaxPhotoFileBytes, read, reason)) {
    Report(reason);
    return;
  }
  const std::string& bytes = decoding ? decoding->Bytes() : read;
  TFrameSize frame = PhotoFrameSize(bytes);
  TFaceTags tags = FDocument->ReadTags({frame.Width, frame.Height});
  TPhotoRoom room = PhotoRoom();
  TPhotoPlace place{room.MaxWidth, room.MaxHeight, room.Scale, tags.Orientation};
  std::shared_ptr<const TPhotoImage> ahead = TakeReadAhead(PhotoPath(), tags.Orientation, room);
  if (!ahead && decoding && frame.Width > 0 && frame.Height > 0) {
    // The photo is drawn when it is decoded; its size, and so the window's, is known now.
    Image1->Picture().SetGraphic(decoding->ShowAt(place, frame));
    FDecoding = std::move(decoding);
    TPhotoDecoding* under = FDecoding.get();
    FPhotoJob = TJob::Start<std::shared_ptr<const TPhotoImage>>(
        [under](TJobControl& Control) {
          return under->Photo([&Control] { return !Control.Cancelled(); });
        },
        [this](std::shared_ptr<const TPhotoImage> Photo) { PhotoDecoded(Photo); });
    FPhotoJob->OnError = [this](const std::string& Message) { PhotoFailed(Message); };
  } else {
    try {
      std::shared_ptr<const TPhotoImage> photo =
          ahead ? ahead
                : std::make_shared<const TPhotoImage>(bytes, place.Orientation, place.MaxWidth,
                                                      place.MaxHeight, place.Scale);
      Image1->Picture().SetGraphic(photo);
      if (!photo->Warning().empty()) Report(photo->Warning());
    } catch (const EInvalidGraphic& error) {
      Report(error.what());
      return;
    }
  }
  if (Viewer()) {
    FDetailJob.reset();
    FDetailPending = false;
    FDetailShownEighths = FDetailEighths = 0;
    FOrientation = tags.Orientation;
    bool swaps = SwapsSides(tags.Orientation);
    Image1->FitToView(swaps ? frame.Height : frame.Width, swaps ? frame.Width : frame.Height,
                      Application().ScreenScale());
  }
  for (const std::string& note : tags.Notes)
    std::fprintf(stderr, "foto: %s: %s\n", PhotoPath().c_str(), note.c_str());
  FDocument->Load(std::move(tags), {frame.Width, frame.Height});
  if (Unnamed(People()) == People().size())
    Report("no one is tagged in this photo yet: " + KeyOf("Edit the tags") + " tags the faces, " +
           KeyOf("Find faces") + " finds them, " + KeyOf("Show all keys") + " shows every key");
}

TPhotoForm::TPhotoRoom TPhotoForm::PhotoRoom() const {
  // Room for the people list beside the photo, unless the user closed it.
  bool list = PeopleList && FPeopleListChosen.value_or(true);
  TRect area = Application().WorkArea();
  TPhotoPlace place = PlaceOnScreen(area.Width(), area.Height(), Application().ScreenScale(), 1,
                                    list, TopBarHeight());
  return {place.MaxWidth, place.MaxHeight, place.Scale};
}

void TPhotoForm::PhotoDecoded(const std::shared_ptr<const TPhotoImage>& Photo) {
  FDecoding.reset();
  if (!Photo) return;
  Image1->Picture().SetGraphic(Photo);
  Image1->Invalidate();
  if (!Photo->Warning().empty()) {
    Report(Photo->Warning());
    if (CaptionPerson() < 0) prazdno();
  }
}

void TPhotoForm::PhotoFailed(const std::string& Message) {
  FDecoding.reset();
  // As when the photo could not be read at all: the window with the reason, and no one in it.
  for (TQFImage* control : FPersonControls) Free(control);
  FPersonControls.clear();
  FDocument->Load({}, {});
  FStatus.clear();
  Report(Message);
  Image1->Picture().Clear();
  LayOut();
  ShowFaces();
  prazdno();
}

void TPhotoForm::Report(const std::string& Message) {
  std::fprintf(stderr, "foto: %s: %s\n", PhotoPath().c_str(), Message.c_str());
  std::string line = FileNameOf(PhotoPath()) + ": " + Message;
  FStatus = FStatus.empty() ? line : FStatus + "; " + Message;
}

void TPhotoForm::CreatePersonSpots() {
  const std::vector<TPerson>& people = People();
  // The smallest box lies on top, so that it wins where boxes overlap.
  std::vector<std::size_t> order(people.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&people](std::size_t a, std::size_t b) {
    return people[a].Box.Width * people[a].Box.Height > people[b].Box.Width * people[b].Box.Height;
  });
  // A face no one has named yet is no person to point at; only the editing shows it.
  FPersonControls.assign(people.size(), nullptr);
  for (std::size_t i : order) {
    if (people[i].Name.empty()) continue;
    TRect spot = SpotRect(i);
    TQFImage* control = Create<TQFImage>();
    control->SetName("person" + std::to_string(i + 1));
    control->SetBounds(spot.Left, spot.Top, spot.Width(), spot.Height());
    control->SetCursor(crHandPoint);
    control->OnMouseMove = [this, i, control](TObject*, TShiftState, int X, int Y) {
      FPointer = PointerArea(control->Left() + X, control->Top() + Y);
      ShowPerson(PersonAt(i, control->Left() + X, control->Top() + Y));
    };
    control->OnMouseLeave = [this](TObject*) { prazdno(); };
    FPersonControls[i] = control;
  }
}

TRect TPhotoForm::SpotRect(std::size_t Index) const {
  TRect shown = ShownBox(Index);
  TRect whole = Image1->Transform().Shown(), view = Image1->BoundsRect();
  TRect photo{std::max(whole.Left, view.Left), std::max(whole.Top, view.Top),
              std::min(whole.Right, view.Right), std::min(whole.Bottom, view.Bottom)};
  int left = shown.Left, top = shown.Top, right = shown.Right, bottom = shown.Bottom;
  // At least MinSpotSize each way, and within the photo as it shows (a photo smaller than that
  // limits it).
  auto widen = [](int& From, int& To, int Low, int High) {
    if (To - From < MinSpotSize) {
      From = (From + To - MinSpotSize) / 2;
      To = From + MinSpotSize;
    }
    if (To - From >= High - Low) {
      From = Low;
      To = High;
    } else if (From < Low) {
      To += Low - From;
      From = Low;
    } else if (To > High) {
      From -= To - High;
      To = High;
    }
  };
  widen(left, right, photo.Left, photo.Right);
  widen(top, bottom, photo.Top, photo.Bottom);
  return {left, top, right, bottom};
}

TRect TPhotoForm::ShownBox(std::size_t Index) const {
  return Image1->Transform().ToWindow(People()[Index].Box);
}

std::size_t TPhotoForm::PersonAt(std::size_t Top, int X, int Y) const {
  // Squared distance from the point to a box: 0 within it.
  auto distance = [X, Y](const TRect& Box) {
    long long dx = X < Box.Left ? Box.Left - X : X >= Box.Right ? X - Box.Right + 1 : 0;
    long long dy = Y < Box.Top ? Box.Top - Y : Y >= Box.Bottom ? Y - Box.Bottom + 1 : 0;
    return dx * dx + dy * dy;
  };
  std::size_t nearest = Top;
  long long best = distance(ShownBox(Top));
  for (std::size_t i = 0; i < FPersonControls.size() && best > 0; ++i) {
    if (!FPersonControls[i] || !FPersonControls[i]->BoundsRect().Contains(X, Y)) continue;
    long long d = distance(ShownBox(i));
    if (d < best) {
      best = d;
      nearest = i;
    }
  }
  return nearest;
}

TProfileText TPhotoForm::PersonCaption(std::size_t Index) const {
  static const char* const Missing = "\x01";
  TIniFile ini(Beside(PhotoPath(), "data.ini"));
  TProfileText text = ini.ReadText("seznam", People()[Index].Name, Missing);
  if (text.Text == Missing && text.Encoding == TTextEncoding::CodePage1250)
    return {Plain(ShownCaption(People()[Index])), TTextEncoding::Utf8};
  return text;
}

void TPhotoForm::ShowPerson(std::size_t Index) {
  Udaje->SetCaption(PersonCaption(Index));
  ForgetCaption();
  FCaptionPerson = static_cast<std::ptrdiff_t>(Index);
  ShowNameLabel();
}

void TPhotoForm::LoadPicture(TPicture& Picture, const TResource& Resource, const char* Name) {
  const TResource* detail = DoubleSize(Resource);
  Picture.LoadFromJPEG(Resource.Data, Resource.Size, Name,
                       detail ? TStaticJPEG{detail->Data, detail->Size} : TStaticJPEG{});
}

void TPhotoForm::CreateBar(int Width) {
  QFImage1 = Create<TQFImage>();
  QFImage1->SetName("QFImage1");
  QFImage1->SetBounds(0, 0, Width, 20);
  // The bar's picture is made for the built-in photograph's width; other widths stretch it.
  if (Width == 784)
    QFImage1->SetAutoSize(true);
  else
    QFImage1->SetStretch(true);
  LoadPicture(QFImage1->Picture(), BarJpg, "bar");
  LoadPicture(QFImage1->Pictures().PicDown(), BarDownJpg, "bar pressed");
  QFImage1->OnMouseDown = Method(this, &TPhotoForm::QFImage1MouseDown);
  QFImage1->OnMouseMove = Method(this, &TPhotoForm::QFImage1MouseMove);
}

void TPhotoForm::CreateCloseButton(int Left) {
  QFImage2 = Create<TQFImage>();
  QFImage2->SetName("QFImage2");
  QFImage2->SetBounds(Left, 0, 20, 20);
  QFImage2->SetAutoSize(true);
  LoadPicture(QFImage2->Picture(), CloseJpg, "close");
  LoadPicture(QFImage2->Pictures().PicDown(), CloseDownJpg, "close pressed");
  QFImage2->OnClick = Method(this, &TPhotoForm::QFImage2Click);
}

void TPhotoForm::CreateLogo() {
  QFImage3 = Create<TQFImage>();
  QFImage3->SetName("QFImage3");
  QFImage3->SetBounds(0, -4, 80, 25);
  QFImage3->SetStretch(true);
  LoadPicture(QFImage3->Picture(), LogoJpg, "logo");
}

void TPhotoForm::CreateBand(int Top, int Width) {
  QFWaitingGradient1 = Create<TQFWaitingGradient>();
  QFWaitingGradient1->SetName("QFWaitingGradient1");
  QFWaitingGradient1->SetBounds(0, Top, Width, 10);
  QFWaitingGradient1->SetGradientWidth(100);
  QFWaitingGradient1->SetEndColor(clNavy);
  QFWaitingGradient1->SetInterval(25);
}

void TPhotoForm::CreateCaptionLine(int Left, int Top, int Width) {
  Udaje = Create<TLabel>();
  Udaje->SetName("Udaje");
  Udaje->SetBounds(Left, Top, Width, 37);
  Udaje->SetCaption("Udaje");
  Udaje->SetWordWrap(true);
  Udaje->SetTransparent(true);
  Udaje->SetFont(TFont{"MS Sans Serif", -11, fsBold, clWhite});
}

void TPhotoForm::prazdno() {
  if (FEditing) {
    ForgetCaption();
    ShowEditState();
    return;
  }
  if (FStatus.empty())
    Udaje->SetCaption("");
  else
    Udaje->SetCaption(TProfileText{Plain(FStatus), TTextEncoding::Utf8});
  ForgetCaption();
  ShowNameLabel();
}

void TPhotoForm::FormCreate(TObject*) {
  prazdno();
  WatchCaptionFile();
}

void TPhotoForm::QFImage1MouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
  FDragX = X;
  FDragY = Y;
  if (Button == mbLeft) BeginDrag();
}

void TPhotoForm::QFImage1MouseMove(TObject*, TShiftState, int X, int Y) {
  // Only a drag begun by a press on the bar moves the window: a move that reached the bar
  // together with a press (queued before it) must not move it by an old grab point.
  if (PressedControl() == QFImage1 && (GetAsyncKeyState(VK_LBUTTON) & 0x8000))
    DragBy(X - FDragX, Y - FDragY);
}

void TPhotoForm::QFImage2Click(TObject*) {
  Close();
}

void TPhotoForm::SetUpKeyboardAndReader() {
  SetAccessibleName("foto");
  SetAccessibleDescription(
      "Lidi na fotografii proch\xE1z\xEDte tabul\xE1torem a \x9Aipkami, naps\xE1n\xEDm "
      "za\xE8\xE1tku textu sko\xE8\xEDte na \xE8lov\xECka.");
  CreateCommands();
  OnKeyDown = Method(this, &TPhotoForm::FormKeyDown);
  OnDropFile = [this](const std::string& Path) { OpenOtherPhoto(Path); };
  OnCloseQuery = [this] { return CanDropEdits(); };
  OnAsk = [this](const std::string& Question, const std::vector<std::string>& Answers,
                 std::size_t Default) { return AskUser(this, Question, Answers, Default); };
  // A press anywhere but in the name field ends the field, keeping what was typed.
  OnMouseDown = [this](TMouseButton, TShiftState, int X, int Y) {
    if (ControlAtPos(X, Y) != NameEdit) ConfirmName();
  };
  // A right click on a user's photo opens the menu of its commands where it was let go (not
  // in the middle of a drag with the primary button, whose release the menu would take).
  OnMouseUp = [this](TMouseButton Button, TShiftState, int X, int Y) {
    if (Button == mbRight && FDocument && !CaptureControl()) ShowMenu(X, Y);
  };
  Image1->SetAccessibleRole(arGraphic);
  Image1->SetAccessibleName("Skupinov\xE1 fotografie");
  for (auto [part, role] : BarParts()) part->SetAccessibleRole(role);
  QFImage1->SetAccessibleName("P\xF8\x65sunout okno");
  QFImage2->SetAccessibleName("Zav\xF8\xEDt");
  QFImage2->SetTabStop(true);
  QFImage2->SetTabOrder(1);
  QFImage3->SetAccessibleName("Logo");
}

std::array<std::pair<TQFImage*, TAccessibleRole>, 3> TPhotoForm::BarParts() const {
  return {{{QFImage1, arTitleBar}, {QFImage2, arPushButton}, {QFImage3, arGraphic}}};
}

int TPhotoForm::TopBarHeight() const {
  return QFImage1->Visible() ? BarHeight : 0;
}

void TPhotoForm::SetUpPeople() {
  for (std::size_t i = 0; i < FPersonControls.size(); ++i) {
    TQFImage* control = FPersonControls[i];
    if (!control) continue;
    control->SetTabStop(true);
    control->SetAccessibleRole(arListItem);
    control->SetAccessibleParent(Image1);
    control->OnGetAccessibleName = [this, i] {
      return TProfileText{Plain(ShownCaption(People()[i])), TTextEncoding::Utf8};
    };
    control->OnEnter = [this, i](TObject*) { ShowPerson(i); };
    control->OnExit = [this](TObject*) { prazdno(); };
  }
}

std::string TPhotoForm::WatchedCaptionFile() const {
  return Beside(PhotoPath(), "data.ini");
}

void TPhotoForm::WatchCaptionFile() {
  FCaptionWatch = std::make_unique<TFileWatch>(WatchedCaptionFile());
  FCaptionWatch->OnChange = [this] { RefreshCaption(); };
}

void TPhotoForm::RefreshCaption() {
  // A user's photo names its people by their tags, whatever "data.ini" beside it says.
  if (FCaptionPerson >= 0) ShowPerson(static_cast<std::size_t>(FCaptionPerson));
}
