#pragma once

// The photo window: a borderless window with the group photograph, a drag bar with a close
// button and a logo, 32 hot spots over the people that fill the caption line from "data.ini",
// and the waiting band along the bottom edge.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Edit.h"
#include "FaceOverlay.h"
#include "FaceTags.h"
#include "FaceTagsSave.h"
#include "FileWatch.h"
#include "Form.h"
#include "Image.h"
#include "Label.h"
#include "PhotoView.h"
#include "QFImage.h"
#include "QFWaitingGradient.h"
#include "TagEditor.h"
#include "TagEdits.h"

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

class TForm1 : public TForm {
 public:
  // The built-in group photograph.
  TForm1();
  // The user's photo at PhotoPath, with the people its face tags name. A photo that cannot be
  // shown gives the window with the reason in the caption line (and on standard error).
  explicit TForm1(const std::string& PhotoPath);

  TPhotoView* Image1;  // the photograph, or the user's photo
  TQFImage* QFImage1;  // the drag bar
  TQFImage* QFImage2;  // the close button
  TQFImage* QFImage3;  // the logo
  TQFWaitingGradient* QFWaitingGradient1;
  TLabel* Udaje;                              // the caption line
  TFaceOverlay* FaceOverlay = nullptr;        // the user's photo's tagged faces, on Ctrl+T
  std::array<TQFImage*, 32> HotSpotControls;  // in the order of HotSpots
  TTagEditor* TagEditor = nullptr;            // the boxes while the tags are edited
  TEdit* NameEdit = nullptr;                  // the name of a box being named

  // Empties the caption line.
  void prazdno();
  // Shows the text of `Key` from the caption file in the caption line.
  void ShowCaption(const std::string& Key);
  // "data.ini" in the directory of the running program.
  static std::string CaptionFilePath();
  // Shows the caption file's text again for the person whose text the caption line shows (the
  // person the pointer rests on, or the focused person), as a pointer move there would; with the
  // caption line empty, changes nothing. Runs when the caption file changes.
  void RefreshCaption();

  void FormCreate(TObject* Sender);
  void QFImage1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void QFImage1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void QFImage2Click(TObject* Sender);

  // The keyboard and a screen reader: the people (in reading order) and then the close button
  // as tab stops, a person's caption shown while they hold the focus, and the names and roles a
  // screen reader reads.
  void SetUpKeyboardAndReader();
  // Ctrl+C copies the caption line; Ctrl+Q and Ctrl+W close the window; Ctrl+O asks for a
  // photo to open; Ctrl+T shows or hides the tagged faces of a user's photo. For a user's photo,
  // Ctrl+E begins or ends the editing of its tags, Ctrl+Z undoes a step and Ctrl+Shift+Z or
  // Ctrl+Y does it again, Ctrl+S saves the tags where the settings say (the sidecar unless
  // "SaveInto=photo" in section "tags" of the settings file) and Ctrl+Shift+S into the photo,
  // while editing or with edits not saved.
  void FormKeyDown(TObject* Sender, int& Key, TShiftState Shift);
  // The text of `Key` in the caption file, read now, or the default text: what ShowCaption shows.
  static TProfileText ReadCaption(const std::string& Key);

  // The user's photo: its path (empty for the built-in photograph), the people on it in the
  // order their hot spots were made (a face without a name, a person whose Name is empty, has
  // no hot spot: none in PersonControls, and no caption), and the line the caption shows while
  // no one is pointed at.
  const std::string& PhotoPath() const { return FPhotoPath; }
  const std::vector<TPerson>& People() const { return FPeople; }
  const std::vector<TQFImage*>& PersonControls() const { return FPersonControls; }
  const std::string& Status() const { return FStatus; }
  // The caption of the user's photo's person Index: its text in "data.ini" beside the photo
  // (section "seznam", the name as key) or the name and description from the tag.
  TProfileText PersonCaption(std::size_t Index) const;
  // Shows the caption of person Index in the caption line.
  void ShowPerson(std::size_t Index);
  // Shows the user's photo at PhotoPath in this window, in place of what it showed: the built-in
  // photograph or another photo. The same photo again (after it or its sidecar changed) keeps
  // the window where it is.
  void OpenPhoto(const std::string& PhotoPath);

  // The editing of a user's photo's tags: on or off, the people as edited and their history.
  bool Editing() const { return FEditing; }
  void SetEditing(bool Value);
  const TTagEdits& Edits() const { return FEdits; }
  // Saves the people as edited into the sidecar or the photo, an open name field first taken
  // as it stands (ConfirmName); true when they were saved. A file changed on disk asks whether
  // to reload it or overwrite it (neither by default); a failure says why in the caption line
  // and keeps the edits.
  bool SaveTags(TSaveTarget Target);
  // Where Ctrl+S saves: "SaveInto" in section "tags" of the settings file.
  static TSaveTarget SaveTarget();
  // The settings file: "foto/foto.ini" in the user's configuration folder.
  static std::string SettingsFilePath();
  // With edits not saved (an open name field taken as it stands first), asks whether to save
  // them, drop them or go on editing; true when the window may go on to close or show another
  // photo.
  bool CanDropEdits();
  // Asks the user a question: the index of the answer chosen (the last one changes nothing;
  // Default is the one Enter chooses). The desktop's dialog unless replaced (tests).
  std::function<std::size_t(const std::string& Question, const std::vector<std::string>& Answers,
                            std::size_t Default)>
      OnAsk;
  // True while the name field is open.
  bool Naming() const { return NameEdit && NameEdit->Visible(); }
  // Ends the name field, when open, with the text typed so far, whatever ends it (Enter, Tab,
  // a click elsewhere, a new box, a save, closing, another photo, the end of the editing): a
  // new box becomes a face of that name, a face renamed takes it; an empty name leaves a face
  // without a name. Only Escape drops what the field holds. A box placed with the keyboard and
  // not named yet becomes a face without a name the same ways.
  void ConfirmName();

  int DragX() const { return FDragX; }
  int DragY() const { return FDragY; }

 private:
  // Creates the hot spots HotSpots[First] up to, not including, HotSpots[Last].
  void CreateHotSpots(std::size_t First, std::size_t Last);
  // Starts watching the caption file, so that an edit shows without a pointer move.
  void WatchCaptionFile();
  // The parts every window has, each at its place: the drag bar (Width wide), the close
  // button, the logo, the waiting band and the caption line.
  void CreateBar(int Width);
  void CreateCloseButton(int Left);
  void CreateLogo();
  void CreateBand(int Top, int Width);
  void CreateCaptionLine(int Left, int Top, int Width);
  // Loads the user's photo and its people, and lays the window out around it.
  void LoadPhoto();
  // Makes a hot spot for each person over the photo shown in Image1.
  void CreatePersonSpots();
  // Where person Index's box shows, in client coordinates.
  TRect ShownBox(std::size_t Index) const;
  // The person the pointer at client X, Y points at, over the hot spot of person Top (the
  // topmost there): of the hot spots there, the one whose box as shown is nearest the point
  // (Top while it holds the point), where hot spots made bigger than their boxes overlap.
  std::size_t PersonAt(std::size_t Top, int X, int Y) const;
  // The keyboard and the screen reader for the people's hot spots.
  void SetUpPeople();
  // Lays the window out around the photo shown in Image1.
  void LayOut();
  // Gives the overlay of tagged faces the people's boxes.
  void ShowFaces();
  // Watches the photo and its sidecars, so that new tags show at once.
  void WatchPhoto();
  // Says what went wrong, in the caption line and in one line on standard error.
  void Report(const std::string& Message);
  // The photo or a sidecar beside it changed on disk: shown again, unless that is this
  // window's own save, or edits not saved would be lost.
  void PhotoChanged();
  // The stamps of the watched files now.
  std::vector<TFileStamp> WatchedStamps() const;
  // The people as edited become the people shown: hot spots, overlay and editor.
  void ApplyEdits();
  // A box of the editor in the photo's fractions, and back.
  TBox BoxOf(const TRect& Rect) const;
  TRect RectOf(const TBox& Box) const;
  // Opens the name field under Box for a new person (Person -1) or to rename one.
  void OpenNameField(const TRect& Box, std::ptrdiff_t Person);
  void CloseNameField();
  void Undo(bool Again);
  // What a screen reader reads for the name field: its name, and the name offered.
  std::string NameFieldLabel() const;
  // Person Index of the edits as the editor names them: the name shown, or "face without a
  // name".
  std::string PersonLabel(std::size_t Index) const;
  // What the caption line shows while editing (with a count of the faces without a name), and
  // the window's title.
  void ShowEditState();
  // Says what became of an edit or a save: in the caption line and to a screen reader.
  void EditMessage(const std::string& Message);
  // Shows another photo, when edits not saved may be dropped.
  void OpenOtherPhoto(const std::string& PhotoPath);

  int32_t FDragX = 0;  // where in the drag bar the button was last pressed
  int32_t FDragY = 0;

  // The key whose text the caption line shows; empty while it shows nothing.
  std::string FCaptionKey;
  // The caption file, watched from creation on.
  std::unique_ptr<TFileWatch> FCaptionWatch;

  std::string FPhotoPath;
  std::vector<TPerson> FPeople;
  std::vector<TQFImage*> FPersonControls;
  std::vector<std::unique_ptr<TFileWatch>> FPhotoWatches;
  // The watched files as this window last read or wrote them.
  std::vector<TFileStamp> FKnownStamps;
  // What was read with the people, for saving them.
  TFaceTags FTags;
  TFrame FFrame;
  bool FEditing = false;
  TTagEdits FEdits;
  // The person whose name the name field edits; -1 for a new box.
  std::ptrdiff_t FNaming = -1;
  // The name field's label a screen reader last heard of.
  std::string FNameFieldLabel;
  // The last message of the editing (saved, not saved and why); empty for the usual hint.
  std::string FEditMessage;
  std::string FStatus;  // UTF-8
  // The person whose caption the caption line shows, or none.
  std::ptrdiff_t FCaptionPerson = -1;
};

// The program's one photo window.
extern TForm1* Form1;
