/*
 * Lays fixed rectangles over a bundled picture and shows, for the one pointed at or focused, a
 * text read from an ini file. The constructor creates the controls, then SetUpHotSpots adds focus
 * and screen reader handling to them. The key of the text on show is kept, so that RefreshCaption
 * can read the same entry again after the file changes. Opening a photo frees the spots, and the
 * base form's caption file is watched from then on.
 */
#include "foto.h"

#include "Application.h"
#include "IniFile.h"
#include "Path.h"
#include "Resources.h"

TForm1* Form1 = nullptr;

// Name and Key can differ: the control "sarvo1" reads its text under "sarvo".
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

TForm1::TForm1() : TPhotoForm(TNoPhoto{}) {
  SetLeft(231);
  SetTop(231);
  SetClientWidth(785);
  SetClientHeight(482);
  SetColor(clBtnFace);
  SetFont(TFont{"MS Sans Serif", -11, 0, clBlack});
  SetCaption("Form1");
  SetIcon(FotoIcon);
  OnCreate = Method(static_cast<TPhotoForm*>(this), &TPhotoForm::FormCreate);

  Image1 = Create<TPhotoView>();
  Image1->SetName("Image1");
  Image1->SetBounds(0, 0, 785, 482);
  Image1->SetCenter(true);
  LoadPicture(Image1->Picture(), PhotoJpg, "photograph");

  CreateBar(784);
  // The four ranges (0-3, 3-28, 28-31, 31-32) must meet without a gap: SetUpHotSpots uses all 32
  // controls. They are split because creation order decides what lies above what.
  CreateHotSpots(0, 3);
  CreateCloseButton(764);
  CreateHotSpots(3, 28);
  CreateLogo();
  CreateHotSpots(28, 31);
  CreateBand(472, 784);
  CreateHotSpots(31, 32);
  CreateCaptionLine(4, 432, 777);

  SetUpKeyboardAndReader();
  SetUpHotSpots();
}

void TForm1::CreateHotSpots(std::size_t First, std::size_t Last) {
  for (std::size_t i = First; i < Last; ++i) {
    const THotSpot& spot = HotSpots[i];
    TQFImage* control = Create<TQFImage>();
    control->SetName(spot.Name);
    control->SetBounds(spot.Left, spot.Top, spot.Width, spot.Height);
    control->SetCursor(crHandPoint);
    // Capturing by reference is sound because the entry belongs to the global table, which
    // outlives the control.
    control->OnMouseMove = [this, &spot](TObject*, TShiftState, int, int) {
      ShowCaption(spot.Key);
    };
    control->OnMouseLeave = [this](TObject*) { prazdno(); };
    HotSpotControls[i] = control;
  }
}

std::string TForm1::CaptionFilePath() {
  std::string path = Application().ExeName();
  return Beside(path, "data.ini");
}

void TForm1::ShowCaption(const std::string& Key) {
  Udaje->SetCaption(ReadCaption(Key));
  std::string key = Key;  // Key may be FCaptionKey itself
  // ForgetCaption clears FCaptionKey, so the new key is copied before this call and stored after
  // it.
  ForgetCaption();
  FCaptionKey = std::move(key);
}

TProfileText TForm1::ReadCaption(const std::string& Key) {
  // Opens the file anew on each call, so an edited text shows the next time it is asked for.
  TIniFile ini(CaptionFilePath());
  return ini.ReadText("seznam", Key, DefaultCaption);
}

void TForm1::SetUpHotSpots() {
  for (std::size_t i = 0; i < HotSpots.size(); ++i) {
    const THotSpot& spot = HotSpots[i];
    TQFImage* control = HotSpotControls[i];
    control->SetTabStop(true);
    control->SetAccessibleRole(arListItem);
    control->SetAccessibleParent(Image1);
    // Read when asked, not stored, so a screen reader gets the file's present text.
    control->OnGetAccessibleName = [&spot] { return ReadCaption(spot.Key); };
    control->OnEnter = [this, &spot](TObject*) { ShowCaption(spot.Key); };
    control->OnExit = [this](TObject*) { prazdno(); };
  }
}

void TForm1::RefreshCaption() {
  // A person of an opened photo is the base form's to refresh; the rest handles only the hot
  // spots' keys.
  if (CaptionPerson() >= 0) {
    TPhotoForm::RefreshCaption();
    return;
  }
  if (FCaptionKey.empty()) return;
  TProfileText shown = Udaje->CaptionText();
  ShowCaption(FCaptionKey);
  // An unchanged text ends here, so a screen reader is not told of a new name when the file
  // changed elsewhere.
  if (Udaje->CaptionText() == shown) return;
  // The person with the keyboard focus is read by this text: a screen reader hears the new one.
  for (std::size_t i = 0; i < HotSpots.size(); ++i)
    if (HotSpots[i].Key == FCaptionKey && HotSpotControls[i]->Focused())
      HotSpotControls[i]->AccessibleNameChanged();
}

void TForm1::ForgetCaption() {
  // With the key left in place, RefreshCaption would bring back a text the line has dropped.
  FCaptionKey.clear();
  TPhotoForm::ForgetCaption();
}

void TForm1::PhotoOpening() {
  // Taken by reference so that the null lands in the array itself and no freed control stays
  // there.
  for (TQFImage*& control : HotSpotControls) {
    Free(control);
    control = nullptr;
  }
}

std::string TForm1::WatchedCaptionFile() const {
  // PhotoPath is empty while the built-in photograph shows, which selects the file beside the
  // program.
  return PhotoPath().empty() ? CaptionFilePath() : TPhotoForm::WatchedCaptionFile();
}
