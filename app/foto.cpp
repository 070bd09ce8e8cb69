#include "foto.h"

#include "Application.h"
#include "IniFile.h"
#include "Resources.h"
#include "System.h"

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

  Image1 = Create<TImage>();
  Image1->SetName("Image1");
  Image1->SetBounds(0, 0, 785, 482);
  Image1->SetCenter(true);
  LoadPicture(Image1->Picture(), PhotoJpg, "photograph");

  QFImage1 = Create<TQFImage>();
  QFImage1->SetName("QFImage1");
  QFImage1->SetBounds(0, 0, 784, 20);
  QFImage1->SetAutoSize(true);
  LoadPicture(QFImage1->Picture(), BarJpg, "bar");
  LoadPicture(QFImage1->Pictures().PicDown(), BarDownJpg, "bar pressed");
  QFImage1->OnMouseDown = Method(this, &TForm1::QFImage1MouseDown);
  QFImage1->OnMouseMove = Method(this, &TForm1::QFImage1MouseMove);

  CreateHotSpots(0, 3);

  QFImage2 = Create<TQFImage>();
  QFImage2->SetName("QFImage2");
  QFImage2->SetBounds(764, 0, 20, 20);
  QFImage2->SetAutoSize(true);
  LoadPicture(QFImage2->Picture(), CloseJpg, "close");
  LoadPicture(QFImage2->Pictures().PicDown(), CloseDownJpg, "close pressed");
  QFImage2->OnClick = Method(this, &TForm1::QFImage2Click);

  CreateHotSpots(3, 28);

  QFImage3 = Create<TQFImage>();
  QFImage3->SetName("QFImage3");
  QFImage3->SetBounds(0, -4, 80, 25);
  QFImage3->SetStretch(true);
  LoadPicture(QFImage3->Picture(), LogoJpg, "logo");

  CreateHotSpots(28, 31);

  QFWaitingGradient1 = Create<TQFWaitingGradient>();
  QFWaitingGradient1->SetName("QFWaitingGradient1");
  QFWaitingGradient1->SetBounds(0, 472, 784, 10);
  QFWaitingGradient1->SetGradientWidth(100);
  QFWaitingGradient1->SetEndColor(clNavy);
  QFWaitingGradient1->SetInterval(25);

  CreateHotSpots(31, 32);

  Udaje = Create<TLabel>();
  Udaje->SetName("Udaje");
  Udaje->SetBounds(4, 432, 777, 37);
  Udaje->SetCaption("Udaje");
  Udaje->SetWordWrap(true);
  Udaje->SetTransparent(true);
  Udaje->SetFont(TFont{"MS Sans Serif", -11, fsBold, clWhite});

  SetUpKeyboardAndReader();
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
  Udaje->SetCaption("");
  FCaptionKey.clear();
}

std::string TForm1::CaptionFilePath() {
  std::string path = Application().ExeName();
  return path.substr(0, path.rfind('/') + 1) + "data.ini";
}

void TForm1::ShowCaption(const std::string& Key) {
  Udaje->SetCaption(ReadCaption(Key));
  FCaptionKey = Key;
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

void TForm1::FormKeyDown(TObject*, int& Key, TShiftState Shift) {
  if ((Shift & (ssCtrl | ssAlt | ssShift)) != ssCtrl) return;
  if (Key == 'C') {
    Udaje->CopyToClipboard();
    Key = 0;
  } else if (Key == 'Q' || Key == 'W') {
    Key = 0;
    Close();
  }
}

void TForm1::WatchCaptionFile() {
  FCaptionWatch = std::make_unique<TFileWatch>(CaptionFilePath());
  FCaptionWatch->OnChange = [this] { RefreshCaption(); };
}

void TForm1::RefreshCaption() {
  if (FCaptionKey.empty()) return;
  TProfileText shown = Udaje->CaptionText();
  ShowCaption(FCaptionKey);
  if (Udaje->CaptionText() == shown) return;
  // The person with the keyboard focus is read by this text: a screen reader hears the new one.
  for (std::size_t i = 0; i < HotSpots.size(); ++i)
    if (HotSpots[i].Key == FCaptionKey && HotSpotControls[i]->Focused())
      HotSpotControls[i]->AccessibleNameChanged();
}
