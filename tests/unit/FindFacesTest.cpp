// Finding the faces in the photo window and naming them by typing, with a finder of the test's
// own in place of the detector: the faces it gives become suggestions, walked in reading order
// by the name field; the search runs in the background with its share on the band, Escape
// stops it, and a problem shows in the caption line. What is saved is read back from the files.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include "Bitmap.h"
#include "EventLoop.h"
#include "MwgRegions.h"
#include "NamesOf.h"
#include "PhotoForm.h"
#include "TestPictures.h"

namespace {

// What the finder of a test gives, and how it behaves on its worker.
struct TFakeSearch {
  std::vector<TFoundFace> Faces;
  std::string Problem;
  std::string Raises;  // a message it raises instead of returning
  // After reporting half the work done, it waits until released or cancelled.
  bool Holds = false;
  std::atomic<bool> Released = false;
  std::atomic<bool> SawCancel = false;
  std::atomic<int> Calls = 0;
  std::string PhotoPath;  // the photo it was given
};

TPhotoForm::TFindFaces FakeFinder(std::shared_ptr<TFakeSearch> Fake) {
  return [Fake](const std::string& PhotoPath, const TFindOptions& Options) {
    ++Fake->Calls;
    Fake->PhotoPath = PhotoPath;
    if (Fake->Holds) {
      Options.Progress(0.5);
      while (!Fake->Released && !Options.Cancelled())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (Options.Cancelled()) {
        Fake->SawCancel = true;
        return TFaceSearch{};
      }
    }
    if (!Fake->Raises.empty()) throw std::runtime_error(Fake->Raises);
    Options.Progress(1);
    TFaceSearch search;
    search.Width = 400;
    search.Height = 300;
    search.Faces = Fake->Faces;
    search.Problem = Fake->Problem;
    return search;
  };
}

// What a screen reader hears of the name field: each name it is told of, in order.
class TReaderLog : public TAccessibleObserver {
 public:
  TReaderLog() { SetAccessibleObserver(this); }
  ~TReaderLog() { SetAccessibleObserver(nullptr); }
  void FormMade(TForm*) override {}
  void FocusChanged(TForm*, TControl* Control) override {
    Focused.push_back(Control ? Control->Name() : "");
    if (Control && Control->Name() == "NameEdit") Heard.push_back(Control->AccessibleName().Text);
  }
  void NameChanged(TControl* Control) override {
    if (Control->Name() == "NameEdit") Heard.push_back(Control->AccessibleName().Text);
  }
  void ControlGone(TControl*) override {}
  // Whether something heard since Mark holds Text.
  bool HeardSince(std::size_t Mark, const std::string& Text) const {
    for (std::size_t i = Mark; i < Heard.size(); ++i)
      if (Heard[i].find(Text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> Heard;
  std::vector<std::string> Focused;  // the names of the controls the keyboard went to
};

class FindFaces : public ::testing::Test {
 protected:
  void SetUp() override {
    FPhoto = FFolder.filePath("group.jpg").toStdString();
    ASSERT_TRUE(std::ofstream(FPhoto, std::ios::binary) << SolidJpeg(400, 300, 90, 120, 60));
    // Ben's box: 200 to 280 across, 150 to 210 down.
    ASSERT_EQ(WriteMwgRegions(FPhoto, MwgFace("Ben", 0.6, 0.6, 0.2, 0.2)), 0);
    // Three faces in a row at the top (given out of order), one that Ben's box covers, one
    // that it overlaps by less than half, and one lower down.
    Fake->Faces = {{300, 20, 40, 40, 0.9}, {20, 30, 40, 40, 0.8},  {205, 155, 60, 50, 0.9},
                   {150, 25, 40, 40, 0.7}, {50, 200, 40, 40, 0.9}, {265, 150, 40, 40, 0.6}};
    Open();
  }

  // Opens the photo afresh in a new window with the test's finder, in the editing mode.
  void Open() {
    Form = std::make_unique<TPhotoForm>(FPhoto);
    Form->AfterConstruction();
    Form->QFWaitingGradient1->SetEnabled(false);
    Form->FindFacesWith = FakeFinder(Fake);
    Form->OnAsk = [](const std::string&, const std::vector<std::string>&, std::size_t) {
      return std::size_t{1};  // drop the edits
    };
    Form->KeyDown('E', ssCtrl);
  }
  // Ctrl+D, and the search's end.
  void Find() {
    Form->KeyDown('D', ssCtrl);
    ASSERT_TRUE(RunEventsUntil([this] { return !Form->FindingFaces(); }));
  }
  void Type(const std::u32string& Text) {
    for (char32_t c : Text) Form->KeyPress(c);
  }
  // A box of the photo's fractions in its pixels.
  static TRect Pixels(const TBox& Box) {
    auto at = [](double v) { return static_cast<int>(std::lround(v)); };
    return {at(Box.Left * 400), at(Box.Top * 300), at((Box.Left + Box.Width) * 400),
            at((Box.Top + Box.Height) * 300)};
  }
  std::vector<TRect> SuggestedPixels() const {
    std::vector<TRect> boxes;
    for (const TBox& box : Form->Suggestions()) boxes.push_back(Pixels(box));
    return boxes;
  }
  std::string FieldName() const { return Form->NameEdit->AccessibleName().Text; }
  bool Says(const std::string& Text) const {
    return Form->Udaje->Caption().find(Text) != std::string::npos;
  }
  // Client coordinates of a point of the photo.
  int X(int PhotoX) const { return Form->TagEditor->Left() + PhotoX; }
  int Y(int PhotoY) const { return Form->TagEditor->Top() + PhotoY; }

  QTemporaryDir FFolder;
  std::string FPhoto;
  std::shared_ptr<TFakeSearch> Fake = std::make_shared<TFakeSearch>();
  std::unique_ptr<TPhotoForm> Form;
};

TEST_F(FindFaces, TheFacesFoundAreSuggestedInReadingOrderAndTheFirstGetsTheNameField) {
  ASSERT_TRUE(Form->Editing());
  TReaderLog reader;
  Find();
  EXPECT_EQ(Fake->Calls, 1);
  EXPECT_EQ(Fake->PhotoPath, FPhoto);
  // Row by row, left to right; the face Ben's box covers is no suggestion.
  EXPECT_EQ(SuggestedPixels(), (std::vector<TRect>{{20, 30, 60, 70},
                                                   {150, 25, 190, 65},
                                                   {300, 20, 340, 60},
                                                   {265, 150, 305, 190},
                                                   {50, 200, 90, 240}}));
  EXPECT_EQ(Form->Suggestion(), 0);
  ASSERT_TRUE(Form->Naming());
  EXPECT_TRUE(Form->NameEdit->Focused());
  EXPECT_EQ(Form->TagEditor->NewBox(), (TRect{20, 30, 60, 70}));
  EXPECT_EQ(Form->TagEditor->Suggestions().size(), 4u);
  EXPECT_EQ(FieldName(), "found 5 faces; face 1 of 5, Jméno");
  EXPECT_TRUE(reader.HeardSince(0, "face 1 of 5")) << ::testing::PrintToString(reader.Heard);
  EXPECT_TRUE(Says("face 1 of 5")) << Form->Udaje->Caption();
  // Suggestions are no edits: nothing to save, no one added.
  EXPECT_FALSE(Form->Edits().Modified());
  EXPECT_EQ(NamesOf(Form->People()), "Ben");
  EXPECT_EQ(Form->QFWaitingGradient1->Progress(), -1);
}

// Drawn by their corners in green: unlike a tagged face (yellow) and one without a name (white).
TEST_F(FindFaces, SuggestionsAreDrawnUnlikeTaggedAndUnnamedFaces) {
  Find();
  Form->KeyDown(VK_RETURN, 0);  // the first becomes a face without a name
  TBitmap shown;
  Form->PaintTo(shown);
  QImage image = shown.Image();
  EXPECT_EQ(image.pixelColor(X(20) + 1, Y(50)), QColor(Qt::white));       // unnamed
  EXPECT_EQ(image.pixelColor(X(200) + 1, Y(180)), QColor(Qt::yellow));    // Ben
  EXPECT_EQ(image.pixelColor(X(300) + 1, Y(20) + 1), QColor(0, 255, 0));  // a corner
  EXPECT_NE(image.pixelColor(X(320), Y(20) + 1), QColor(0, 255, 0)) << "a side's middle";
  EXPECT_NE(image.pixelColor(X(150) + 1, Y(25) + 1), QColor(0, 255, 0)) << "the one in the field";
}

// One walk through the faces found: each key, what became of the faces and where the name
// field went, and what a screen reader heard.
TEST_F(FindFaces, NamingIsTypingEnterNamesTabSkipsDeleteDropsEmptyEnterKeepsUnnamed) {
  TReaderLog reader;
  Find();
  struct TStep {
    const char* Did;
    std::function<void()> Keys;
    const char* People;       // after the step
    std::size_t Suggestions;  // left
    std::ptrdiff_t Next;      // the suggestion the name field names, or -1
    const char* Heard;        // by a screen reader
  } steps[] = {
      {"Eva and Enter",
       [&] {
         Type(U"Eva Nová");
         Form->KeyDown(VK_RETURN, 0);
       },
       "Ben,Eva Nová", 4, 0, "named Eva Nová; face 2 of 5"},
      {"Tab", [&] { Form->KeyDown(VK_TAB, 0); }, "Ben,Eva Nová", 4, 1,
       "skipped face 2 of 5; face 3 of 5"},
      {"Delete", [&] { Form->KeyDown(VK_DELETE, 0); }, "Ben,Eva Nová", 3, 1,
       "dropped face 3 of 5; face 4 of 5"},
      {"Enter on nothing typed", [&] { Form->KeyDown(VK_RETURN, 0); }, "Ben,Eva Nová,", 2, 1,
       "face 4 kept without a name; face 5 of 5"},
      {"Jan, a Delete that deletes a letter, and Enter",
       [&] {
         Type(U"Janx");
         Form->KeyDown(VK_BACK, 0);
         Form->KeyDown(VK_LEFT, 0);
         Form->KeyDown(VK_DELETE, 0);
         Type(U"n");
         Form->KeyDown(VK_RETURN, 0);
       },
       "Ben,Eva Nová,,Jan", 1, 0, "named Jan; face 2 of 5"},
      {"Escape", [&] { Form->KeyDown(VK_ESCAPE, 0); }, "Ben,Eva Nová,,Jan", 1, -1, nullptr},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Did);
    std::size_t mark = reader.Heard.size(), moves = reader.Focused.size();
    step.Keys();
    // From face to face the keyboard stays in the name field; Escape gives it to the editor.
    EXPECT_EQ(std::vector<std::string>(reader.Focused.begin() + moves, reader.Focused.end()),
              step.Next >= 0 ? std::vector<std::string>{} : std::vector<std::string>{"TagEditor"});
    EXPECT_EQ(NamesOf(Form->People()), step.People);
    EXPECT_EQ(Form->Suggestions().size(), step.Suggestions);
    EXPECT_EQ(Form->Suggestion(), step.Next);
    EXPECT_EQ(Form->Naming(), step.Next >= 0);
    if (step.Heard) {
      EXPECT_TRUE(reader.HeardSince(mark, step.Heard)) << ::testing::PrintToString(reader.Heard);
    }
  }
  EXPECT_NE(Form->TagEditor->AccessibleName().Text.find("naming stopped"), std::string::npos)
      << Form->TagEditor->AccessibleName().Text;
  // Each face named lies where it was found.
  EXPECT_EQ(Pixels(Form->People()[1].Box), (TRect{20, 30, 60, 70}));
  EXPECT_EQ(Pixels(Form->People()[2].Box), (TRect{265, 150, 305, 190}));
  EXPECT_EQ(Pixels(Form->People()[3].Box), (TRect{50, 200, 90, 240}));
  // The face skipped is still suggested, and Ctrl+D names it without searching again.
  EXPECT_EQ(SuggestedPixels(), (std::vector<TRect>{{150, 25, 190, 65}}));
  EXPECT_TRUE(Says("1 face found to name (Ctrl+D)")) << Form->Udaje->Caption();
  Form->KeyDown('D', ssCtrl);
  EXPECT_EQ(Form->Suggestion(), 0);
  EXPECT_EQ(Fake->Calls, 1);
  Form->KeyDown(VK_DELETE, 0);
  EXPECT_TRUE(Form->Suggestions().empty());
  EXPECT_FALSE(Form->Naming());
  EXPECT_TRUE(Says("no face found is left to name")) << Form->Udaje->Caption();
  // Undo takes back the last face named, as any other step.
  Form->KeyDown('Z', ssCtrl);
  EXPECT_EQ(NamesOf(Form->People()), "Ben,Eva Nová,");
}

// Only what the user confirmed is saved: a suggestion skipped, or open with nothing typed
// when the save comes, is not; one with a name typed is.
TEST_F(FindFaces, SuggestionsNeverConfirmedAreNotSaved) {
  struct TCase {
    const char* Name;
    std::u32string Typed;  // into the field of the second face when Ctrl+S comes
    const char* Saved;
  } cases[] = {
      {"nothing typed", U"", "Ben,Eva"},
      {"a name typed", U"Ola", "Ben,Eva,Ola"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove(FPhoto + ".xmp");
    Open();
    Find();
    Type(U"Eva");
    Form->KeyDown(VK_RETURN, 0);
    Type(c.Typed);
    Form->KeyDown('S', ssCtrl);
    ASSERT_TRUE(Says("saved in group.jpg.xmp")) << Form->Udaje->Caption();
    TFaceTags back = ReadFaceTags(FPhoto, {400, 300});
    EXPECT_EQ(NamesOf(back.People), c.Saved);
    // The other faces found are still suggested until the editing ends, which drops them.
    EXPECT_EQ(Form->Suggestions().size(), c.Typed.empty() ? 4u : 3u);
    Form->KeyDown('E', ssCtrl);
    EXPECT_TRUE(Form->Suggestions().empty());
    EXPECT_FALSE(Form->Edits().Modified());
    EXPECT_EQ(NamesOf(ReadFaceTags(FPhoto, {400, 300}).People), c.Saved);
  }
  // exiftool, the reference reader, finds Eva where she was found.
  std::string command =
      "exiftool -q -q -s3 -XMP-mwg-rs:RegionName -XMP-mwg-rs:RegionAreaX '" + FPhoto + ".xmp'";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  EXPECT_EQ(out, "Ben, Eva, Ola\n0.600000, 0.1, 0.425\n");
}

// The search runs in the background: its share shows on the band, the photo's boxes can still
// be walked meanwhile, and Escape stops it with nothing found.
TEST_F(FindFaces, TheBandShowsTheShareDoneAndEscapeStopsTheSearch) {
  TQFWaitingGradient* band = Form->QFWaitingGradient1;
  const int y = band->Top() + band->Height() / 2;
  // Where the strip shows its background, the band being elsewhere (a tick may move it).
  auto background = [band](int X) {
    return X < band->DestRect().Left || X >= band->DestRect().Right;
  };
  Fake->Holds = true;
  Form->KeyDown('D', ssCtrl);
  EXPECT_TRUE(Form->FindingFaces());
  ASSERT_TRUE(RunEventsUntil([this] { return Form->QFWaitingGradient1->Progress() == 0.5; }));
  // The left half of the strip is filled in the band's end colour; the rest is as it was.
  TBitmap shown;
  Form->PaintTo(shown);
  const int half = static_cast<int>(std::lround(band->Width() * 0.5));
  for (int x = 0; x < band->Width(); ++x)
    if (x < half || background(x)) {
      ASSERT_EQ(shown.Image().pixelColor(band->Left() + x, y),
                x < half ? QColor(0, 0, 128) : QColor(212, 208, 200))
          << "x " << x;
    }
  EXPECT_TRUE(Says("finding faces (Escape stops)")) << Form->Udaje->Caption();
  // The photo stays live: Tab selects Ben's box.
  Form->KeyDown(VK_TAB, 0);
  EXPECT_EQ(Form->TagEditor->Selected(), 0);
  Form->KeyDown(VK_ESCAPE, 0);
  EXPECT_FALSE(Form->FindingFaces());
  EXPECT_TRUE(Fake->SawCancel);
  EXPECT_EQ(band->Progress(), -1);
  Form->PaintTo(shown);
  for (int x = 0; x < band->Width(); ++x)
    if (background(x)) {
      ASSERT_EQ(shown.Image().pixelColor(band->Left() + x, y), QColor(212, 208, 200)) << "x " << x;
    }
  EXPECT_TRUE(Form->Suggestions().empty());
  EXPECT_TRUE(Form->Editing());
  EXPECT_TRUE(Says("finding faces stopped")) << Form->Udaje->Caption();
  // Nothing arrives later.
  RunEventsUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_TRUE(Form->Suggestions().empty());
  // Ending the editing stops a search too; closing the window while one runs ends it at once.
  Form->KeyDown('D', ssCtrl);
  EXPECT_TRUE(Form->FindingFaces());
  Form->KeyDown('E', ssCtrl);
  EXPECT_FALSE(Form->FindingFaces());
  Form->KeyDown('D', ssCtrl);
  EXPECT_TRUE(Form->FindingFaces());
  Form.reset();
}

// A search that finds faces while the user names a box of their own leaves the field alone.
TEST_F(FindFaces, FacesFoundWhileABoxIsNamedWaitForCtrlD) {
  Fake->Holds = true;
  Form->KeyDown('D', ssCtrl);
  Form->MouseDown(mbLeft, 0, X(100), Y(100));
  Form->MouseMove(0, X(130), Y(140));
  Form->MouseUp(mbLeft, 0, X(130), Y(140));
  ASSERT_TRUE(Form->Naming());
  Type(U"Ema");
  Fake->Released = true;
  ASSERT_TRUE(RunEventsUntil([this] { return !Form->FindingFaces(); }));
  EXPECT_EQ(Form->NameEdit->Text(), "Ema");
  EXPECT_EQ(Form->Suggestion(), -1);
  EXPECT_EQ(Form->Suggestions().size(), 5u);
  Form->KeyDown(VK_RETURN, 0);
  EXPECT_EQ(NamesOf(Form->People()), "Ben,Ema");
  Form->KeyDown('D', ssCtrl);
  EXPECT_EQ(Form->Suggestion(), 0);
}

// What goes wrong shows in the caption line, and the editing goes on.
TEST_F(FindFaces, AProblemOfTheSearchShowsInTheCaptionLine) {
  struct TCase {
    const char* Name;
    std::string Problem, Raises;
    std::vector<TFoundFace> Faces;
    const char* Says;
  } cases[] = {
      {"no weights",
       "the detector's weights are missing: run bash scripts/setup",
       "",
       {},
       "the detector's weights are missing: run bash scripts/setup"},
      {"an error", "", "out of memory", {}, "faces not found: out of memory"},
      {"no faces", "", "", {}, "no faces found"},
      {"only Ben", "", "", {{210, 150, 60, 60, 0.9}}, "every face found is tagged already"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Fake->Problem = c.Problem;
    Fake->Raises = c.Raises;
    Fake->Faces = c.Faces;
    Open();
    Find();
    EXPECT_TRUE(Says(c.Says)) << Form->Udaje->Caption();
    EXPECT_TRUE(Form->Editing());
    EXPECT_FALSE(Form->Naming());
    EXPECT_TRUE(Form->Suggestions().empty());
    EXPECT_EQ(Form->QFWaitingGradient1->Progress(), -1);
  }
}

// Without a finder given, the program's own is the detector (its weights from the set-up): on a
// photo of three people, dlib's labelled example, it suggests their three faces, each where the
// label has it. A file of boxes named by FOTO_TEST_FOUND_FACES stands in for the detector.
TEST_F(FindFaces, TheProgramsOwnFinder) {
  unsetenv("FOTO_TEST_FOUND_FACES");
  const std::string example = "/usr/share/doc/libdlib19.1/examples/faces/2008_002506.jpg";
  ASSERT_TRUE(std::filesystem::exists(example)) << "scripts/setup installs libdlib19.1";
  FPhoto = FFolder.filePath("three.jpg").toStdString();
  std::filesystem::copy_file(example, FPhoto);
  Form = std::make_unique<TPhotoForm>(FPhoto);
  Form->AfterConstruction();
  Form->QFWaitingGradient1->SetEnabled(false);
  // Ctrl+E on the photo, which no one is tagged in, looks for the faces at once.
  Form->KeyDown('E', ssCtrl);
  ASSERT_TRUE(RunEventsUntil([this] { return !Form->FindingFaces(); }));
  std::vector<TBox> found = Form->Suggestions();
  // The labels (testing.xml), in pixels of the 500 x 375 photo, left to right.
  const TRect labels[] = {{125, 65, 215, 156}, {224, 95, 315, 186}, {329, 78, 438, 187}};
  ASSERT_EQ(found.size(), 3u) << Form->Udaje->Caption();
  std::sort(found.begin(), found.end(),
            [](const TBox& A, const TBox& B) { return A.Left < B.Left; });
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const TBox& box = found[i];
    double centreX = (box.Left + box.Width / 2) * 500, centreY = (box.Top + box.Height / 2) * 375;
    EXPECT_TRUE(labels[i].Contains(static_cast<int>(centreX), static_cast<int>(centreY)))
        << centreX << ", " << centreY;
  }

  FPhoto = FFolder.filePath("group.jpg").toStdString();
  Open();
  Form->FindFacesWith = {};
  std::string list = FFolder.filePath("faces.txt").toStdString();
  std::ofstream(list) << "400 300\n100 20 50 50\n10 30 50 50\n";
  setenv("FOTO_TEST_FOUND_FACES", list.c_str(), 1);
  Find();
  unsetenv("FOTO_TEST_FOUND_FACES");
  EXPECT_EQ(SuggestedPixels(), (std::vector<TRect>{{10, 30, 60, 80}, {100, 20, 150, 70}}));
}

// Entering the editing of a photo no one is tagged in looks for the faces at once.
TEST_F(FindFaces, CtrlEOnAPhotoWithoutTagsFindsTheFacesAtOnce) {
  FPhoto = FFolder.filePath("untagged.jpg").toStdString();
  ASSERT_TRUE(std::ofstream(FPhoto, std::ios::binary) << SolidJpeg(400, 300, 90, 120, 60));
  Open();
  EXPECT_TRUE(Form->FindingFaces());
  ASSERT_TRUE(RunEventsUntil([this] { return !Form->FindingFaces(); }));
  EXPECT_EQ(Form->Suggestions().size(), 6u);
  EXPECT_EQ(Form->Suggestion(), 0);
  // A photo with tags does not: the first photo's window searched only on Ctrl+D.
  EXPECT_EQ(Fake->Calls, 1);
}

}  // namespace
