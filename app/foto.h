#pragma once

// The built-in photograph's window: the group photograph, a drag bar with a close button and a
// logo, 32 hot spots over the people that fill the caption line from "data.ini", and the waiting
// band along the bottom edge. It is the photo window (TPhotoForm) before any photo is opened in
// it: a photo dropped on it or opened with Ctrl+O shows in its place, in the same window.

#include <array>
#include <string>

#include "PhotoForm.h"

// One hot spot over a person: its control name, the key of its text in the caption file, and
// its rectangle in client coordinates.
struct THotSpot {
  const char* Name;
  const char* Key;
  int Left;
  int Top;
  int Width;
  int Height;
};

// The hot spots in the order the window creates them (a later one lies above an earlier one).
extern const std::array<THotSpot, 32> HotSpots;

// The text shown when a caption cannot be read (code page 1250).
extern const char* const DefaultCaption;

class TForm1 : public TPhotoForm {
 public:
  // The built-in group photograph.
  TForm1();

  std::array<TQFImage*, 32> HotSpotControls;  // in the order of HotSpots; none once a photo shows

  // Shows the text of `Key` from the caption file in the caption line.
  void ShowCaption(const std::string& Key);
  // "data.ini" in the directory of the running program.
  static std::string CaptionFilePath();
  // Shows the caption file's text again for the person whose text the caption line shows (the
  // person the pointer rests on, or the focused person), as a pointer move there would; with the
  // caption line empty, changes nothing. Runs when the caption file changes.
  void RefreshCaption() override;
  // The text of `Key` in the caption file, read now, or the default text: what ShowCaption shows.
  static TProfileText ReadCaption(const std::string& Key);

 protected:
  void ForgetCaption() override;
  void PhotoOpening() override;
  std::string WatchedCaptionFile() const override;

 private:
  // Creates the hot spots HotSpots[First] up to, not including, HotSpots[Last].
  void CreateHotSpots(std::size_t First, std::size_t Last);
  // The keyboard and a screen reader for the hot spots: the people in reading order as tab
  // stops, a person's caption shown while they hold the focus, and the names a reader reads.
  void SetUpHotSpots();

  // The key whose text the caption line shows; empty while it shows nothing.
  std::string FCaptionKey;
};

// The built-in photograph's window, when the program shows it.
extern TForm1* Form1;
