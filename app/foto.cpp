#include "foto.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "Application.h"
#include "Dialogs.h"
#include "IniFile.h"
#include "Path.h"
#include "PhotoImage.h"
#include "Resources.h"
#include "System.h"
#include "Text.h"

TForm1* Form1 = nullptr;

const std::array<THotSpot, 32> HotSpots = {{
    {"tovrin", "tovrin", 48, 136, 33, 49},      {"morvane", "morvane", 80, 148, 29, 49},
    {"qarn", "qarn", 112, 152, 33, 57},         {"dunel", "dunel", 148, 148, 33, 45},
    {"hollip", "hollip", 180, 128, 37, 33},     {"sarvo1", "sarvo", 224, 144, 25, 45},
    {"lomira", "lomira", 300, 132, 25, 41},     {"kesto", "kesto", 324, 152, 25, 41},
    {"wendix", "wendix", 476, 148, 29, 37},     {"jumbrel", "jumbrel", 516, 156, 29, 41},
    {"selvina", "selvina", 608, 176, 29, 41},   {"tamerit", "tamerit", 636, 168, 33, 41},
    {"rinolet", "rinolet", 684, 176, 33, 41},   {"pexa", "pexa", 188, 160, 33, 37},
    {"dorisand", "dorisand", 480, 184, 33, 33}, {"glimdor", "glimdor", 52, 260, 33, 45},
    {"orvelt", "orvelt", 384, 132, 33, 41},     {"nurvel", "nurvel", 128, 260, 33, 41},
    {"tessomar", "tessomar", 188, 260, 33, 45}, {"ravelt", "ravelt", 264, 260, 33, 45},
    {"ulmarc", "ulmarc", 332, 252, 37, 157},    {"fenrow", "fenrow", 444, 224, 29, 41},
    {"adrevo", "adrevo", 384, 232, 33, 45},     {"keplin", "keplin", 464, 272, 37, 45},
    {"zelmira", "zelmira", 520, 256, 29, 41},   {"hembry", "hembry", 552, 260, 33, 41},
    {"dasvin", "dasvin", 636, 264, 33, 41},     {"mirrowel", "mirrowel", 696, 252, 33, 41},
    {"elsquine", "elsquine", 416, 156, 37, 41}, {"idravel", "idravel", 360, 160, 25, 37},
    {"yolvane", "yolvane", 564, 160, 37, 41},   {"trevash", "trevash", 236, 156, 33, 37},
}};

const char* const DefaultCaption =
    "ERROR: Chyba souboru \"data.ini\" \xDA"
    "daj nena\xE8ten. D\xF9vod: \x9Apatn\xE9 jm\xE9no dat. souboru, soubor neexistuje, "
    "\x9Apatn\xE1 "
    "struktura souboru.";

namespace {

// Loads one of the program's pictures, with its version of twice the size for dense screens.
void LoadPicture(TPicture& Picture, const TResource& Resource, const char* Name) {
  const TResource* detail = DoubleSize(Resource);
  Picture.LoadFromJPEG(Resource.Data, Resource.Size, Name,
                       detail ? TStaticJPEG{detail->Data, detail->Size} : TStaticJPEG{});
}

// The window around a user's photo: the bar above it, the caption line and the band below.
constexpr int BarHeight = 20;
constexpr int CaptionHeight = 45;
constexpr int BandHeight = 10;
// The smallest client width, so that the bar, logo and close button fit beside each other.
constexpr int MinClientWidth = 320;
constexpr int MinPhotoHeight = 120;
// A person's hot spot is at least this big, so that a small face can still be pointed at.
constexpr int MinSpotSize = 16;
// The largest photo file read.
constexpr std::size_t MaxPhotoBytes = 1024u * 1024 * 1024;
// The background of a user's photo window: white text on it has a contrast of 15:1.
constexpr TColor PhotoBackground = 0x00262626;

// Text shown as it is: every "&" doubled, so that none underlines the next letter.
std::string Plain(const std::string& Text) {
  std::string result;
  for (char c : Text) {
    result += c;
    if (c == '&') result += '&';
  }
  return result;
}

// A person's caption as shown: the name, and the description after it when there is one, each
// isolated (IsolatedName).
std::string ShownCaption(const TPerson& Person) {
  std::string name = IsolatedName(Person.Name);
  if (Person.Description.empty()) return name;
  return name + " \xE2\x80\x93 " + IsolatedName(Person.Description);
}

// The faces of People that have no name.
std::size_t Unnamed(const std::vector<TPerson>& People) {
  return static_cast<std::size_t>(std::count_if(
      People.begin(), People.end(), [](const TPerson& Person) { return Person.Name.empty(); }));
}

}  // namespace

TForm1::TForm1() {
  SetLeft(231);
  SetTop(231);
  SetClientWidth(785);
  SetClientHeight(482);
  SetColor(clBtnFace);
  SetFont(TFont{"MS Sans Serif", -11, 0, clBlack});
  SetCaption("Form1");
  SetIcon(FotoIcon);
  OnCreate = Method(this, &TForm1::FormCreate);

  Image1 = Create<TPhotoView>();
  Image1->SetName("Image1");
  Image1->SetBounds(0, 0, 785, 482);
  Image1->SetCenter(true);
  LoadPicture(Image1->Picture(), PhotoJpg, "photograph");

  CreateBar(784);
  CreateHotSpots(0, 3);
  CreateCloseButton(764);
  CreateHotSpots(3, 28);
  CreateLogo();
  CreateHotSpots(28, 31);
  CreateBand(472, 784);
  CreateHotSpots(31, 32);
  CreateCaptionLine(4, 432, 777);

  SetUpKeyboardAndReader();
}

TForm1::TForm1(const std::string& PhotoPath) {
  SetFont(TFont{"MS Sans Serif", -11, 0, clBlack});
  SetIcon(FotoIcon);
  OnCreate = Method(this, &TForm1::FormCreate);
  HotSpotControls.fill(nullptr);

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
  SetUpKeyboardAndReader();
  OpenPhoto(PhotoPath);
}

void TForm1::OpenPhoto(const std::string& PhotoPath) {
  ConfirmName();
  bool again = PhotoPath == FPhotoPath;
  for (TQFImage*& control : HotSpotControls) {
    Free(control);
    control = nullptr;
  }
  for (TQFImage* control : FPersonControls) Free(control);
  FPersonControls.clear();
  FPeople.clear();
  FStatus.clear();
  FPhotoPath = PhotoPath;
  SetCaption(FileNameOf(PhotoPath));
  SetColor(PhotoBackground);
  Image1->Picture().Clear();
  Image1->SetAccessibleName(Plain(FileNameOf(PhotoPath)));
  LoadPhoto();
  LayOut();
  if (!FaceOverlay) {
    // The built-in photograph's window gets its overlay when it first shows a user's photo,
    // above the photograph and below the people.
    FaceOverlay = Create<TFaceOverlay>();
    FaceOverlay->SetName("FaceOverlay");
  }
  FEdits = TTagEdits(FPeople);
  CreatePersonSpots();
  SetUpPeople();
  ShowFaces();
  if (FEditing) SetEditing(!(Image1->Picture().Width() <= 0));
  if (!again) {
    TRect area = Application().WorkArea();
    SetLeft(area.Left + (area.Width() - ClientWidth()) / 2);
    SetTop(area.Top + (area.Height() - ClientHeight()) / 2);
    WatchPhoto();
    if (FCaptionWatch) WatchCaptionFile();
  }
  prazdno();
}

void TForm1::ShowFaces() {
  FaceOverlay->SetTransform(Image1->Transform());
  std::vector<TFaceOverlay::TFace> faces;
  for (std::size_t i = 0; i < FPeople.size(); ++i)
    if (FPersonControls[i])
      faces.push_back(
          {FPersonControls[i]->BoundsRect().Offset(-FaceOverlay->Left(), -FaceOverlay->Top()),
           {ShownCaption(FPeople[i]), TTextEncoding::Utf8}});
  FaceOverlay->SetFaces(std::move(faces));
  if (!TagEditor) return;
  TagEditor->SetTransform(Image1->Transform());
  std::vector<TFaceOverlay::TFace> boxes;
  for (const TPerson& person : FPeople)
    boxes.push_back({RectOf(person.Box), {IsolatedName(person.Name), TTextEncoding::Utf8}});
  TagEditor->SetFaces(std::move(boxes));
}

void TForm1::LayOut() {
  int width = std::max(MinClientWidth, Image1->Picture().Width());
  int height = std::max(MinPhotoHeight, Image1->Picture().Height());
  SetClientWidth(width);
  SetClientHeight(BarHeight + height + CaptionHeight + BandHeight);
  Image1->SetBounds(0, BarHeight, width, height);
  // The photograph's control covers the photo alone where it shows (centred in its area), so
  // that a screen reader finds the photo, and the people in it, where the eye does.
  TRect shown = Image1->Transform().Shown();
  if (!shown.IsEmpty()) Image1->SetBounds(shown.Left, shown.Top, shown.Width(), shown.Height());
  QFImage1->SetAutoSize(false);
  QFImage1->SetStretch(true);
  QFImage1->SetBounds(0, 0, width, BarHeight);
  QFImage2->SetLeft(width - 21);
  QFWaitingGradient1->SetBounds(0, ClientHeight() - BandHeight, width - 1, BandHeight);
  Udaje->SetBounds(4, BarHeight + height + 4, width - 8, 37);
}

void TForm1::WatchPhoto() {
  FPhotoWatches.clear();
  // The photo, and its sidecars in any letter case, as the tags are read.
  std::vector<std::string> files = {FPhotoPath};
  for (const std::string& name : SidecarNames(FPhotoPath))
    files.push_back(Beside(FPhotoPath, name));
  for (const std::string& file : files) {
    auto watch = std::make_unique<TFileWatch>(file, file != FPhotoPath);
    watch->OnChange = [this] { PhotoChanged(); };
    FPhotoWatches.push_back(std::move(watch));
  }
  FKnownStamps = WatchedStamps();
}

std::vector<TFileStamp> TForm1::WatchedStamps() const {
  std::vector<TFileStamp> stamps;
  for (const auto& watch : FPhotoWatches) {
    stamps.push_back(StampOf(watch->FileName()));
    for (const std::string& file : watch->Files())
      if (file != watch->FileName()) stamps.push_back(StampOf(file));
  }
  return stamps;
}

void TForm1::PhotoChanged() {
  std::vector<TFileStamp> now = WatchedStamps();
  // This window's own save, or nothing changed at all.
  if (now == FKnownStamps) return;
  // Edits not saved, or a name being typed, stay.
  if (FEdits.Modified() || Naming()) {
    EditMessage("the tags changed on disk; Ctrl+S asks whether to overwrite them");
    return;
  }
  OpenPhoto(FPhotoPath);
  FKnownStamps = now;
}

void TForm1::LoadPhoto() {
  std::string bytes, reason;
  if (!ReadRegularFile(FPhotoPath, MaxPhotoBytes, bytes, reason)) {
    Report(reason);
    return;
  }
  TFrameSize frame = PhotoFrameSize(bytes);
  FFrame = {frame.Width, frame.Height};
  TFaceTags tags;
  if (frame.Width > 0 && frame.Height > 0) tags = ReadFaceTags(FPhotoPath, FFrame);
  // The photo fits nine tenths of the screen with the window's parts around it.
  TRect area = Application().WorkArea();
  int maxWidth = std::max(1, area.Width() * 9 / 10);
  int maxHeight = std::max(1, area.Height() * 9 / 10 - BarHeight - CaptionHeight - BandHeight);
  try {
    auto photo = std::make_shared<const TPhotoImage>(bytes, tags.Orientation, maxWidth, maxHeight,
                                                     Application().ScreenScale());
    Image1->Picture().SetGraphic(photo);
    if (!photo->Warning().empty()) Report(photo->Warning());
  } catch (const EInvalidGraphic& error) {
    Report(error.what());
    return;
  }
  for (const std::string& note : tags.Notes)
    std::fprintf(stderr, "foto: %s: %s\n", FPhotoPath.c_str(), note.c_str());
  FPeople = tags.People;
  FTags = std::move(tags);
  if (Unnamed(FPeople) == FPeople.size()) Report("no one is tagged in this photo");
}

void TForm1::Report(const std::string& Message) {
  std::fprintf(stderr, "foto: %s: %s\n", FPhotoPath.c_str(), Message.c_str());
  std::string line = FileNameOf(FPhotoPath) + ": " + Message;
  FStatus = FStatus.empty() ? line : FStatus + "; " + Message;
}

void TForm1::CreatePersonSpots() {
  TRect photo = Image1->Transform().Shown();
  // The smallest box lies on top, so that it wins where boxes overlap.
  std::vector<std::size_t> order(FPeople.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
    return FPeople[a].Box.Width * FPeople[a].Box.Height >
           FPeople[b].Box.Width * FPeople[b].Box.Height;
  });
  // A face no one has named yet is no person to point at; only the editing shows it.
  FPersonControls.assign(FPeople.size(), nullptr);
  for (std::size_t i : order) {
    if (FPeople[i].Name.empty()) continue;
    TRect shown = ShownBox(i);
    int left = shown.Left, top = shown.Top, right = shown.Right, bottom = shown.Bottom;
    // At least MinSpotSize each way, and within the photo as it shows (a photo smaller than
    // that limits it).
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
    TQFImage* control = Create<TQFImage>();
    control->SetName("person" + std::to_string(i + 1));
    control->SetBounds(left, top, right - left, bottom - top);
    control->SetCursor(crHandPoint);
    control->OnMouseMove = [this, i, control](TObject*, TShiftState, int X, int Y) {
      ShowPerson(PersonAt(i, control->Left() + X, control->Top() + Y));
    };
    control->OnMouseLeave = [this](TObject*) { prazdno(); };
    FPersonControls[i] = control;
  }
}

TRect TForm1::ShownBox(std::size_t Index) const {
  return Image1->Transform().ToWindow(FPeople[Index].Box);
}

std::size_t TForm1::PersonAt(std::size_t Top, int X, int Y) const {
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

TProfileText TForm1::PersonCaption(std::size_t Index) const {
  static const char* const Missing = "\x01";
  TIniFile ini(Beside(FPhotoPath, "data.ini"));
  TProfileText text = ini.ReadText("seznam", FPeople[Index].Name, Missing);
  if (text.Text == Missing && text.Encoding == TTextEncoding::CodePage1250)
    return {Plain(ShownCaption(FPeople[Index])), TTextEncoding::Utf8};
  return text;
}

void TForm1::ShowPerson(std::size_t Index) {
  Udaje->SetCaption(PersonCaption(Index));
  FCaptionKey.clear();
  FCaptionPerson = static_cast<std::ptrdiff_t>(Index);
}

void TForm1::CreateBar(int Width) {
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
  QFImage1->OnMouseDown = Method(this, &TForm1::QFImage1MouseDown);
  QFImage1->OnMouseMove = Method(this, &TForm1::QFImage1MouseMove);
}

void TForm1::CreateCloseButton(int Left) {
  QFImage2 = Create<TQFImage>();
  QFImage2->SetName("QFImage2");
  QFImage2->SetBounds(Left, 0, 20, 20);
  QFImage2->SetAutoSize(true);
  LoadPicture(QFImage2->Picture(), CloseJpg, "close");
  LoadPicture(QFImage2->Pictures().PicDown(), CloseDownJpg, "close pressed");
  QFImage2->OnClick = Method(this, &TForm1::QFImage2Click);
}

void TForm1::CreateLogo() {
  QFImage3 = Create<TQFImage>();
  QFImage3->SetName("QFImage3");
  QFImage3->SetBounds(0, -4, 80, 25);
  QFImage3->SetStretch(true);
  LoadPicture(QFImage3->Picture(), LogoJpg, "logo");
}

void TForm1::CreateBand(int Top, int Width) {
  QFWaitingGradient1 = Create<TQFWaitingGradient>();
  QFWaitingGradient1->SetName("QFWaitingGradient1");
  QFWaitingGradient1->SetBounds(0, Top, Width, 10);
  QFWaitingGradient1->SetGradientWidth(100);
  QFWaitingGradient1->SetEndColor(clNavy);
  QFWaitingGradient1->SetInterval(25);
}

void TForm1::CreateCaptionLine(int Left, int Top, int Width) {
  Udaje = Create<TLabel>();
  Udaje->SetName("Udaje");
  Udaje->SetBounds(Left, Top, Width, 37);
  Udaje->SetCaption("Udaje");
  Udaje->SetWordWrap(true);
  Udaje->SetTransparent(true);
  Udaje->SetFont(TFont{"MS Sans Serif", -11, fsBold, clWhite});
}

void TForm1::CreateHotSpots(std::size_t First, std::size_t Last) {
  for (std::size_t i = First; i < Last; ++i) {
    const THotSpot& spot = HotSpots[i];
    TQFImage* control = Create<TQFImage>();
    control->SetName(spot.Name);
    control->SetBounds(spot.Left, spot.Top, spot.Width, spot.Height);
    control->SetCursor(crHandPoint);
    control->OnMouseMove = [this, &spot](TObject*, TShiftState, int, int) {
      ShowCaption(spot.Key);
    };
    control->OnMouseLeave = [this](TObject*) { prazdno(); };
    HotSpotControls[i] = control;
  }
}

void TForm1::prazdno() {
  if (FEditing) {
    FCaptionKey.clear();
    FCaptionPerson = -1;
    ShowEditState();
    return;
  }
  if (FStatus.empty())
    Udaje->SetCaption("");
  else
    Udaje->SetCaption(TProfileText{Plain(FStatus), TTextEncoding::Utf8});
  FCaptionKey.clear();
  FCaptionPerson = -1;
}

std::string TForm1::CaptionFilePath() {
  std::string path = Application().ExeName();
  return Beside(path, "data.ini");
}

void TForm1::ShowCaption(const std::string& Key) {
  Udaje->SetCaption(ReadCaption(Key));
  FCaptionKey = Key;
  FCaptionPerson = -1;
}

void TForm1::FormCreate(TObject*) {
  prazdno();
  WatchCaptionFile();
}

void TForm1::QFImage1MouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
  FDragX = X;
  FDragY = Y;
  if (Button == mbLeft) BeginDrag();
}

void TForm1::QFImage1MouseMove(TObject*, TShiftState, int X, int Y) {
  // Only a drag begun by a press on the bar moves the window: a move that reached the bar
  // together with a press (queued before it) must not move it by an old grab point.
  if (PressedControl() == QFImage1 && (GetAsyncKeyState(VK_LBUTTON) & 0x8000))
    DragBy(X - FDragX, Y - FDragY);
}

void TForm1::QFImage2Click(TObject*) {
  Close();
}

TProfileText TForm1::ReadCaption(const std::string& Key) {
  TIniFile ini(CaptionFilePath());
  return ini.ReadText("seznam", Key, DefaultCaption);
}

void TForm1::SetUpKeyboardAndReader() {
  SetAccessibleName("foto");
  SetAccessibleDescription(
      "Lidi na fotografii proch\xE1z\xEDte tabul\xE1torem a \x9Aipkami, naps\xE1n\xEDm "
      "za\xE8\xE1tku textu sko\xE8\xEDte na \xE8lov\xECka.");
  OnKeyDown = Method(this, &TForm1::FormKeyDown);
  OnDropFile = [this](const std::string& Path) { OpenOtherPhoto(Path); };
  OnCloseQuery = [this] { return CanDropEdits(); };
  OnAsk = [this](const std::string& Question, const std::vector<std::string>& Answers,
                 std::size_t Default) { return AskUser(this, Question, Answers, Default); };
  // A press anywhere but in the name field ends the field, keeping what was typed.
  OnMouseDown = [this](TMouseButton, TShiftState, int X, int Y) {
    if (ControlAtPos(X, Y) != NameEdit) ConfirmName();
  };
  Image1->SetAccessibleRole(arGraphic);
  Image1->SetAccessibleName("Skupinov\xE1 fotografie");
  QFImage1->SetAccessibleRole(arTitleBar);
  QFImage1->SetAccessibleName("P\xF8\x65sunout okno");
  QFImage2->SetAccessibleRole(arPushButton);
  QFImage2->SetAccessibleName("Zav\xF8\xEDt");
  QFImage2->SetTabStop(true);
  QFImage2->SetTabOrder(1);
  QFImage3->SetAccessibleRole(arGraphic);
  QFImage3->SetAccessibleName("Logo");
  // The built-in photograph's hot spots, when this window has them.
  if (!HotSpotControls.front()) return;
  for (std::size_t i = 0; i < HotSpots.size(); ++i) {
    const THotSpot& spot = HotSpots[i];
    TQFImage* control = HotSpotControls[i];
    control->SetTabStop(true);
    control->SetAccessibleRole(arListItem);
    control->SetAccessibleParent(Image1);
    control->OnGetAccessibleName = [&spot] { return ReadCaption(spot.Key); };
    control->OnEnter = [this, &spot](TObject*) { ShowCaption(spot.Key); };
    control->OnExit = [this](TObject*) { prazdno(); };
  }
}

void TForm1::SetUpPeople() {
  for (std::size_t i = 0; i < FPersonControls.size(); ++i) {
    TQFImage* control = FPersonControls[i];
    if (!control) continue;
    control->SetTabStop(true);
    control->SetAccessibleRole(arListItem);
    control->SetAccessibleParent(Image1);
    control->OnGetAccessibleName = [this, i] {
      return TProfileText{Plain(ShownCaption(FPeople[i])), TTextEncoding::Utf8};
    };
    control->OnEnter = [this, i](TObject*) { ShowPerson(i); };
    control->OnExit = [this](TObject*) { prazdno(); };
  }
}

void TForm1::FormKeyDown(TObject*, int& Key, TShiftState Shift) {
  if ((Shift & (ssCtrl | ssAlt)) != ssCtrl) return;
  bool user = !FPhotoPath.empty();
  // The name field takes no other command while it is open.
  bool naming = NameEdit && NameEdit->Visible();
  if (Shift & ssShift) {
    if (!user) return;
    if (naming && Key != 'S') return;
    if (Key == 'Z' && FEditing) {
      Key = 0;
      Undo(true);
    } else if (Key == 'S' && (FEditing || FEdits.Modified())) {
      Key = 0;
      SaveTags(TSaveTarget::Photo);
    }
    return;
  }
  if (user && (Key == 'E' || Key == 'Z' || Key == 'Y' || Key == 'S')) {
    int key = Key;
    Key = 0;
    // Undo waits for the name field; saving and the end of the editing take it as it stands.
    if (naming && (key == 'Z' || key == 'Y')) return;
    if (key == 'E')
      SetEditing(!FEditing);
    else if (key == 'S' && (FEditing || FEdits.Modified()))
      SaveTags(SaveTarget());
    else if (FEditing)
      Undo(key == 'Y');
    return;
  }
  // The name field's own keys (Ctrl+A, Ctrl+V) are the field's.
  if (naming && Key != 'Q' && Key != 'W' && Key != 'O') return;
  if (Key == 'C') {
    Udaje->CopyToClipboard();
    Key = 0;
  } else if (Key == 'Q' || Key == 'W') {
    Key = 0;
    Close();
  } else if (Key == 'O') {
    Key = 0;
    std::string path = SelectPhotoFile(this, Beside(FPhotoPath, ""));
    if (!path.empty()) OpenOtherPhoto(path);
  } else if (Key == 'T' && FaceOverlay) {
    Key = 0;
    if (!FEditing) FaceOverlay->SetVisible(!FaceOverlay->Visible());
  }
}

void TForm1::WatchCaptionFile() {
  std::string path = FPhotoPath.empty() ? CaptionFilePath() : Beside(FPhotoPath, "data.ini");
  FCaptionWatch = std::make_unique<TFileWatch>(path);
  FCaptionWatch->OnChange = [this] { RefreshCaption(); };
}

void TForm1::RefreshCaption() {
  // A user's photo names its people by their tags, whatever "data.ini" beside it says.
  if (FCaptionPerson >= 0) {
    ShowPerson(static_cast<std::size_t>(FCaptionPerson));
    return;
  }
  if (FCaptionKey.empty()) return;
  TProfileText shown = Udaje->CaptionText();
  ShowCaption(FCaptionKey);
  if (Udaje->CaptionText() == shown) return;
  // The person with the keyboard focus is read by this text: a screen reader hears the new one.
  for (std::size_t i = 0; i < HotSpots.size(); ++i)
    if (HotSpots[i].Key == FCaptionKey && HotSpotControls[i]->Focused())
      HotSpotControls[i]->AccessibleNameChanged();
}

TBox TForm1::BoxOf(const TRect& Rect) const {
  return TagEditor->BoxOf<TBox>(Rect);
}

TRect TForm1::RectOf(const TBox& Box) const {
  return TagEditor->BoxRect(Box);
}

void TForm1::SetEditing(bool Value) {
  if (Value && (FPhotoPath.empty() || (Image1->Picture().Width() <= 0))) return;
  if (!TagEditor) {
    TagEditor = Create<TTagEditor>();
    TagEditor->SetName("TagEditor");
    TagEditor->SetAccessibleRole(arGraphic);
    TagEditor->OnGetAccessibleName = [this] {
      std::string name = FEditMessage.empty() ? "" : FEditMessage + ". ";
      std::ptrdiff_t selected = TagEditor->Selected();
      if (!TagEditor->NewBox().IsEmpty())
        name += "New box: Enter names it, the arrow keys move it, Ctrl and the arrow keys size it";
      else if (selected >= 0)
        name += PersonLabel(static_cast<std::size_t>(selected)) + ", box " +
                std::to_string(selected + 1) + " of " + std::to_string(FEdits.People().size());
      else
        name += "Face boxes: Tab selects one, Insert places a new one";
      return TProfileText{Plain(name), TTextEncoding::Utf8};
    };
    TagEditor->OnSelect = [this](TObject*) {
      FEditMessage.clear();
      std::ptrdiff_t selected = TagEditor->Selected();
      if (selected >= 0 && FEdits.People()[static_cast<std::size_t>(selected)].Name.empty())
        Udaje->SetCaption(TProfileText{
            Plain(PersonLabel(static_cast<std::size_t>(selected)) + ": F2 or Enter names it"),
            TTextEncoding::Utf8});
      else if (selected >= 0)
        Udaje->SetCaption(
            TProfileText{Plain(ShownCaption(FEdits.People()[static_cast<std::size_t>(selected)])),
                         TTextEncoding::Utf8});
      else
        ShowEditState();
      if (TagEditor->Focused()) TagEditor->AccessibleNameChanged();
    };
    TagEditor->OnNewBox = [this](const TRect& Box) { OpenNameField(Box, -1); };
    TagEditor->OnRename = [this](std::size_t Index) {
      OpenNameField(TagEditor->Faces()[Index].Box, static_cast<std::ptrdiff_t>(Index));
    };
    TagEditor->OnBoxChanged = [this](std::size_t Index, const TRect& Box) {
      FEdits.SetBox(Index, BoxOf(Box));
      ApplyEdits();
      TagEditor->SetSelected(static_cast<std::ptrdiff_t>(Index));
    };
    TagEditor->OnDelete = [this](std::size_t Index) {
      std::string name = PersonLabel(Index);
      FEdits.Remove(Index);
      ApplyEdits();
      TagEditor->SetSelected(std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(Index),
                                                      TagEditor->Faces().size() - 1));
      EditMessage("deleted " + name);
    };
    NameEdit = Create<TEdit>();
    NameEdit->SetName("NameEdit");
    // A screen reader hears the name offered, and how to take it, as the offers change.
    NameEdit->OnGetAccessibleName = [this] {
      return TProfileText{Plain(NameFieldLabel()), TTextEncoding::Utf8};
    };
    NameEdit->OnChange = [this](TObject*) {
      std::string label = NameFieldLabel();
      if (label == FNameFieldLabel) return;
      FNameFieldLabel = label;
      if (NameEdit->Focused()) NameEdit->AccessibleNameChanged();
    };
    NameEdit->SetVisible(false);
    NameEdit->SetTabStop(false);
    NameEdit->OnAccept = [this](TObject*) { ConfirmName(); };
    // The keyboard taken elsewhere (a screen reader's move) ends the field too.
    NameEdit->OnExit = [this](TObject*) { ConfirmName(); };
    NameEdit->OnCancel = [this](TObject*) {
      CloseNameField();
      ShowEditState();
    };
  }
  ConfirmName();
  FEditing = Value;
  FEditMessage.clear();
  TagEditor->ClearNewBox();
  TagEditor->SetVisible(Value);
  FaceOverlay->SetVisible(false);
  for (TQFImage* control : FPersonControls)
    if (control) control->SetVisible(!Value);
  ShowFaces();
  if (Value) {
    // The editing begins with no box selected: the first Tab selects the first one.
    TagEditor->SetSelected(-1);
    SetFocusedControl(TagEditor);
  } else if (FocusedControl() == TagEditor) {
    SetFocusedControl(nullptr);
  }
  ShowEditState();
  if (!Value) prazdno();
}

void TForm1::ApplyEdits() {
  for (TQFImage* control : FPersonControls) Free(control);
  FPersonControls.clear();
  FPeople = FEdits.People();
  CreatePersonSpots();
  SetUpPeople();
  for (TQFImage* control : FPersonControls)
    if (control) control->SetVisible(!FEditing);
  ShowFaces();
  ShowEditState();
}

std::string TForm1::NameFieldLabel() const {
  std::string label = "Jm\xC3\xA9no";
  const std::vector<std::string>& offers = NameEdit->Offers();
  if (NameEdit->Chosen() >= 0)
    return label +
           ", offered: " + IsolatedName(offers[static_cast<std::size_t>(NameEdit->Chosen())]) +
           ", Enter takes it";
  if (!NameEdit->Suffix().empty())
    return label + ", offered: " + IsolatedName(offers.front()) + ", End takes it";
  if (!offers.empty())
    return label + ", " + std::to_string(std::min(offers.size(), TEdit::MaxRows)) +
           " names offered, Down goes to them";
  return label;
}

std::string TForm1::PersonLabel(std::size_t Index) const {
  const std::string& name = FEdits.People()[Index].Name;
  return name.empty() ? "face without a name" : IsolatedName(name);
}

void TForm1::OpenNameField(const TRect& Box, std::ptrdiff_t Person) {
  FNaming = Person;
  const int width = 200, height = TEdit::FieldHeight;
  TRect photo = TagEditor->BoundsRect();
  int left = std::clamp(photo.Left + Box.Left, 0, std::max(0, ClientWidth() - width));
  int top = photo.Top + Box.Bottom + 2;
  if (top + height > photo.Bottom) top = std::max(0, photo.Top + Box.Top - height - 2);
  // Room below the field for the names it offers, where the window has it.
  int list = static_cast<int>(TEdit::MaxRows) * TEdit::RowHeight;
  top = std::max(0, std::min(top, ClientHeight() - height - list));
  NameEdit->SetBounds(left, top, width, height);
  std::vector<std::string> names = FEdits.Names();
  std::erase(names, std::string());
  NameEdit->SetCompletions(std::move(names));
  NameEdit->SetText(Person >= 0 ? FEdits.People()[static_cast<std::size_t>(Person)].Name : "");
  NameEdit->SetVisible(true);
  SetFocusedControl(NameEdit);
  ShowEditState();
}

void TForm1::CloseNameField() {
  if (!NameEdit || !NameEdit->Visible()) return;
  NameEdit->SetVisible(false);
  if (FNaming < 0) TagEditor->ClearNewBox();
  FNaming = -1;
  if (FEditing) SetFocusedControl(TagEditor);
}

void TForm1::ConfirmName() {
  if (!Naming()) {
    // A box placed with the keyboard and not named yet becomes a face without a name.
    if (!TagEditor || TagEditor->NewBox().IsEmpty()) return;
    FEdits.Add({"", "", BoxOf(TagEditor->NewBox())});
    TagEditor->ClearNewBox();
    ApplyEdits();
    TagEditor->SetSelected(static_cast<std::ptrdiff_t>(FEdits.People().size()) - 1);
    return;
  }
  std::string name = CleanText(NameEdit->Text(), MaxNameBytes);
  std::ptrdiff_t person = FNaming;
  if (person < 0 && TagEditor->NewBox().IsEmpty()) {
    CloseNameField();
    return;
  }
  if (person < 0) {
    FEdits.Add({name, "", BoxOf(TagEditor->NewBox())});
    person = static_cast<std::ptrdiff_t>(FEdits.People().size()) - 1;
  } else {
    FEdits.Rename(static_cast<std::size_t>(person), name);
  }
  FNaming = person;  // the box is named: closing the field keeps it
  TagEditor->ClearNewBox();
  CloseNameField();
  ApplyEdits();
  TagEditor->SetSelected(person);
}

void TForm1::Undo(bool Again) {
  if (Again ? !FEdits.CanRedo() : !FEdits.CanUndo()) {
    MessageBeep(0);
    return;
  }
  std::ptrdiff_t person = Again ? FEdits.Redo() : FEdits.Undo();
  TagEditor->ClearNewBox();
  ApplyEdits();
  TagEditor->SetSelected(person);
  EditMessage(Again ? "done again" : "undone");
}

void TForm1::ShowEditState() {
  SetCaption(FileNameOf(FPhotoPath) + (FEdits.Modified() ? " *" : ""));
  if (!FEditing) return;
  std::string line;
  if (Naming())
    line =
        "Type the name: Enter keeps what you typed, Down and Enter or End take a name "
        "offered, Escape drops it";
  else if (!FEditMessage.empty())
    line = FEditMessage;
  else
    line =
        "Editing tags: drag over a face to mark it; F2 renames, Delete deletes, Ctrl+Z "
        "undoes; Ctrl+S saves; Ctrl+E ends";
  if (std::size_t unnamed = Unnamed(FEdits.People()))
    line += unnamed == 1 ? "; 1 face without a name"
                         : "; " + std::to_string(unnamed) + " faces without a name";
  if (FEdits.Modified()) line += " (not saved)";
  Udaje->SetCaption(TProfileText{Plain(line), TTextEncoding::Utf8});
}

void TForm1::EditMessage(const std::string& Message) {
  FEditMessage = Message;
  ShowEditState();
  // Outside the editing the message shows until the pointer shows a person.
  if (!FEditing) Udaje->SetCaption(TProfileText{Plain(Message), TTextEncoding::Utf8});
  if (TagEditor && TagEditor->Focused()) TagEditor->AccessibleNameChanged();
}

std::string TForm1::SettingsFilePath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  std::string folder =
      config && *config == '/' ? config : std::string(home ? home : "") + "/.config";
  return folder + "/foto/foto.ini";
}

TSaveTarget TForm1::SaveTarget() {
  std::string into = TIniFile(SettingsFilePath()).ReadString("tags", "SaveInto", "sidecar");
  return into == "photo" ? TSaveTarget::Photo : TSaveTarget::Sidecar;
}

bool TForm1::SaveTags(TSaveTarget Target) {
  if (FPhotoPath.empty() || (Image1->Picture().Width() <= 0)) return false;
  ConfirmName();
  TSaveRequest request = SaveRequest(FPhotoPath, FTags, FFrame, FEdits.People(), Target);
  for (;;) {
    TSaveResult result = SaveFaceTags(request);
    if (result.Status == TSaveStatus::Saved || result.Status == TSaveStatus::PartlySaved) {
      // The next save starts from what this one wrote.
      FEdits.MarkSaved(result.Tags.People);
      FTags = std::move(result.Tags);
      FKnownStamps = WatchedStamps();
      ApplyEdits();
      std::string written;
      for (const std::string& file : result.Written)
        written += (written.empty() ? "" : " and ") + FileNameOf(file);
      EditMessage(result.Status == TSaveStatus::Saved
                      ? "saved in " + written +
                            (result.Message.empty() ? "" : "; " + result.Message)
                      : result.Message);
      return true;
    }
    if (result.Status != TSaveStatus::ChangedOnDisk) {
      std::fprintf(stderr, "foto: %s: not saved: %s\n", FPhotoPath.c_str(), result.Message.c_str());
      EditMessage("not saved: " + result.Message);
      return false;
    }
    std::size_t answer = OnAsk(FileNameOf(result.File) +
                                   " changed on disk after it was read (another program may "
                                   "have saved tags in it). Reload it and drop your changes, or "
                                   "overwrite it with yours?",
                               {"Overwrite", "Reload", "Cancel"}, 2);
    if (answer == 0) {
      request.Overwrite = true;
    } else {
      if (answer == 1) {
        FEdits.MarkSaved();
        OpenPhoto(FPhotoPath);
        FKnownStamps = WatchedStamps();
      }
      return false;
    }
  }
}

bool TForm1::CanDropEdits() {
  ConfirmName();
  if (!FEdits.Modified()) return true;
  std::size_t answer = OnAsk("Save the changes to the tags of " + FileNameOf(FPhotoPath) + "?",
                             {"Save", "Discard", "Cancel"}, 0);
  if (answer == 0) return SaveTags(SaveTarget());
  return answer == 1;
}

void TForm1::OpenOtherPhoto(const std::string& PhotoPath) {
  if (!CanDropEdits()) return;
  FEdits = TTagEdits(FPeople);
  OpenPhoto(PhotoPath);
}
