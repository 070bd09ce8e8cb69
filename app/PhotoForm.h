#pragma once

// The photo window: a borderless window with a photo, a drag bar with a close button and a
// logo, a caption line that says who the pointer or the keyboard is on, and the waiting band
// along the bottom edge. It shows a user's photo as a document (TPhotoDocument): the people its
// face tags name as hot spots, their tagged faces on Ctrl+T, and the editing of the tags; its
// keys are one command table.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Command.h"
#include "Edit.h"
#include "FaceFinder.h"
#include "FaceOverlay.h"
#include "FileWatch.h"
#include "Form.h"
#include "Image.h"
#include "Job.h"
#include "Label.h"
#include "PhotoDocument.h"
#include "PhotoView.h"
#include "QFImage.h"
#include "QFWaitingGradient.h"
#include "TagEditor.h"

struct TResource;
class TPhotoDecoding;
class TPhotoImage;

class TPhotoForm : public TForm {
 public:
  // The user's photo at PhotoPath, with the people its face tags name. A photo that cannot be
  // shown gives the window with the reason in the caption line (and on standard error).
  explicit TPhotoForm(const std::string& PhotoPath);
  // The same, showing the photo whose decoding StartDecoding started; the window's first paint
  // waits for it (or for a progressive photo's first scans) while everything else goes on.
  TPhotoForm(const std::string& PhotoPath, std::unique_ptr<TPhotoDecoding> Started);
  ~TPhotoForm() override;
  // Reads the photo at PhotoPath and starts decoding it for the screen the display suggests,
  // before the toolkit is started; none when there is no screen to guess or the file cannot be
  // read (the window then reads it itself and says why).
  static std::unique_ptr<TPhotoDecoding> StartDecoding(const std::string& PhotoPath);

  TPhotoView* Image1 = nullptr;  // the photograph, or the user's photo
  TQFImage* QFImage1 = nullptr;  // the drag bar
  TQFImage* QFImage2 = nullptr;  // the close button
  TQFImage* QFImage3 = nullptr;  // the logo
  TQFWaitingGradient* QFWaitingGradient1 = nullptr;
  TLabel* Udaje = nullptr;              // the caption line
  TFaceOverlay* FaceOverlay = nullptr;  // the photo's tagged faces, on Ctrl+T
  TTagEditor* TagEditor = nullptr;      // the boxes while the tags are edited
  TEdit* NameEdit = nullptr;            // the name of a box being named

  // Empties the caption line (or, while editing, shows what the editing says).
  void prazdno();
  // Shows the caption again for the person it shows (the person the pointer rests on, or the
  // focused person), as a pointer move there would; with the caption line empty, changes
  // nothing. Runs when the caption file changes.
  virtual void RefreshCaption();

  void FormCreate(TObject* Sender);
  void QFImage1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void QFImage1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void QFImage2Click(TObject* Sender);
  // Gives the key to the window's commands (Commands).
  void FormKeyDown(TObject* Sender, int& Key, TShiftState Shift);

  // Every key and action of the window: Ctrl+C copies the caption line; Ctrl+Q and Ctrl+W close
  // the window; Ctrl+O asks for a photo to open; Ctrl+T shows or hides the tagged faces.
  // Ctrl+E begins or ends the editing of the tags, Ctrl+Z undoes a step and Ctrl+Shift+Z or
  // Ctrl+Y does it again, Ctrl+S saves the tags where the settings say (the sidecar unless
  // "SaveInto=photo" in section "tags" of the settings file) and Ctrl+Shift+S into the photo,
  // while editing or with edits not saved; Ctrl+D finds the faces (FindFaces) and Escape stops
  // it; the editor's and the name field's own keys are named with the control that takes them.
  const TCommandTable& Commands() const { return FCommands; }

  // The document shown; none while the built-in photograph shows (TForm1).
  const TPhotoDocument* Document() const { return FDocument.get(); }
  // The photo's path (empty for the built-in photograph), the people on it in the order their
  // hot spots were made (a face without a name, a person whose Name is empty, has no hot spot:
  // none in PersonControls, and no caption), and the line the caption shows while no one is
  // pointed at.
  const std::string& PhotoPath() const;
  const std::vector<TPerson>& People() const;
  const std::vector<TQFImage*>& PersonControls() const { return FPersonControls; }
  const std::string& Status() const { return FStatus; }
  // The caption of person Index: its text in "data.ini" beside the photo (section "seznam",
  // the name as key) or the name and description from the tag.
  TProfileText PersonCaption(std::size_t Index) const;
  // Shows the caption of person Index in the caption line.
  void ShowPerson(std::size_t Index);
  // Shows the user's photo at PhotoPath in this window, in place of what it showed: the built-in
  // photograph or another photo. The same photo again (after it or its sidecar changed) keeps
  // the window where it is.
  void OpenPhoto(const std::string& PhotoPath);

  // The editing of the tags: on or off, the people as edited and their history.
  bool Editing() const { return FEditing; }
  void SetEditing(bool Value);
  const TTagEdits& Edits() const;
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

  // Finding the faces: what searches a photo for them, on a worker (with the detector, unless
  // replaced: tests give one of their own). The search reports its share done and looks whether
  // it was cancelled through Options.
  using TFindFaces =
      std::function<TFaceSearch(const std::string& PhotoPath, const TFindOptions& Options)>;
  TFindFaces FindFacesWith;
  // Finds the faces in the photo in the background (Ctrl+D, and on entering the editing of a
  // photo with no tags): the editing begins, the photo stays live, the band shows the share
  // done and Escape stops it. The faces found that no tagged box covers (by most of the smaller
  // box) become suggestions, and the name field goes to the first in reading order: Enter names
  // it (an empty name keeps it as a face without a name) and goes to the next, Tab skips it,
  // Delete with nothing typed drops it, Escape stops the naming. Suggestions are no people:
  // they are never saved, and the end of the editing drops them; Ctrl+D with suggestions left
  // names them again rather than searching anew. A problem of the search (no detector, a photo
  // it cannot read) shows in the caption line.
  void FindFaces();
  bool FindingFaces() const { return FFaceJob != nullptr; }
  // The faces found and neither named nor dropped, in the photo's fractions, in reading order;
  // the one the name field names, or -1.
  std::vector<TBox> Suggestions() const;
  std::ptrdiff_t Suggestion() const { return FSuggestion; }

  int DragX() const { return FDragX; }
  int DragY() const { return FDragY; }

 protected:
  // A window that shows no photo yet: the built-in photograph's (TForm1), which makes its parts
  // itself, in its own order.
  struct TNoPhoto {};
  explicit TPhotoForm(TNoPhoto);

  // Loads one of the program's pictures, with its version of twice the size for dense screens.
  static void LoadPicture(TPicture& Picture, const TResource& Resource, const char* Name);
  // The parts every window has, each at its place: the drag bar (Width wide), the close
  // button, the logo, the waiting band and the caption line.
  void CreateBar(int Width);
  void CreateCloseButton(int Left);
  void CreateLogo();
  void CreateBand(int Top, int Width);
  void CreateCaptionLine(int Left, int Top, int Width);
  // The keyboard and a screen reader for those parts and the window: the close button as a tab
  // stop, the names and roles a screen reader reads, the commands, dropped files and questions.
  void SetUpKeyboardAndReader();

  // The caption line no longer shows anyone's caption.
  virtual void ForgetCaption() { FCaptionPerson = -1; }
  // The person whose caption the caption line shows, or -1.
  std::ptrdiff_t CaptionPerson() const { return FCaptionPerson; }
  // A photo is about to show in place of what the window showed.
  virtual void PhotoOpening() {}
  // The caption file watched: "data.ini" beside the photo.
  virtual std::string WatchedCaptionFile() const;

 private:
  // Starts watching the caption file, so that an edit shows without a pointer move.
  void WatchCaptionFile();
  void CreateCommands();
  // Loads the photo and its people, and lays the window out around it.
  void LoadPhoto();
  // Makes a hot spot for each person over the photo shown in Image1.
  void CreatePersonSpots();
  // Where person Index's box shows, in client coordinates: the one mapping of a box to window
  // pixels.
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
  // The end of a decoding under way: the photo in place of the graphic that waited for it, or
  // the reason there is none.
  void PhotoDecoded(const std::shared_ptr<const TPhotoImage>& Photo);
  void PhotoFailed(const std::string& Message);
  // The stamps of the watched files now.
  std::vector<TFileStamp> WatchedStamps() const;
  // What the document says changed.
  void DocumentChanged(TDocumentChange Change);
  // The people as edited become the people shown: hot spots, overlay and editor.
  void ApplyEdits();
  // Makes the editor and the name field, the first time the editing begins.
  void CreateEditor();
  // A box of the editor in the photo's fractions, and back.
  TBox BoxOf(const TRect& Rect) const;
  TRect RectOf(const TBox& Box) const;
  // Opens the name field under Box for a new person (Person -1) or to rename one.
  void OpenNameField(const TRect& Box, std::ptrdiff_t Person);
  // Hides the name field; the editor takes the keyboard, unless the field opens again at once
  // (on the next face found), where it keeps it.
  enum class TFieldFocus { ToEditor, Kept };
  void CloseNameField(TFieldFocus Focus = TFieldFocus::ToEditor);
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
  // The faces found: the search's end, on the user-interface thread.
  void FacesFound(const TFaceSearch& Search);
  // Ends the search under way, if any, and says so; drops the suggestions (Drop).
  void StopFindingFaces();
  enum class TSuggestionsKept { Keep, Drop };
  void EndFaceSearch(TSuggestionsKept Kept);
  // The name field goes to suggestion Index (modulo their count), or closes when none is left.
  void NameSuggestion(std::size_t Index);
  // The name field on a suggestion ends: Enter takes even an empty name (a face without one)
  // and goes on to the next; anything else takes only a name typed.
  enum class TNameTaken { Explicitly, AsItStands };
  void TakeSuggestion(TNameTaken How);
  // Tab and Delete on a suggestion: the next one, and the one dropped.
  void SkipSuggestion();
  void DropSuggestion();
  // The editor shows the suggestions left.
  void ShowSuggestions();
  // What a screen reader and the caption line say of the suggestion named: "face 3 of 12".
  std::string SuggestionLabel() const;

  int32_t FDragX = 0;  // where in the drag bar the button was last pressed
  int32_t FDragY = 0;

  TCommandTable FCommands;
  // The caption file, watched from creation on.
  std::unique_ptr<TFileWatch> FCaptionWatch;

  std::unique_ptr<TPhotoDocument> FDocument;
  // The decoding started before the window, until the window takes it; the one under way, and
  // the job that hands its photo over.
  std::unique_ptr<TPhotoDecoding> FStarted;
  std::unique_ptr<TPhotoDecoding> FDecoding;
  std::unique_ptr<TJob> FPhotoJob;
  std::vector<TQFImage*> FPersonControls;
  std::vector<std::unique_ptr<TFileWatch>> FPhotoWatches;
  bool FEditing = false;
  // The person whose name the name field edits; -1 for a new box.
  std::ptrdiff_t FNaming = -1;
  // The name field's label a screen reader last heard of.
  std::string FNameFieldLabel;
  // The last message of the editing (saved, not saved and why); empty for the usual hint.
  std::string FEditMessage;
  std::string FStatus;  // UTF-8
  // The person whose caption the caption line shows, or none.
  std::ptrdiff_t FCaptionPerson = -1;
  // The search for faces under way, and what it left: the faces found and not yet named or
  // dropped (each with its place among all found), the one the name field names, and how many
  // the search found in all.
  std::unique_ptr<TJob> FFaceJob;
  struct TSuggested {
    TBox Box;
    std::size_t Number = 0;
  };
  std::vector<TSuggested> FSuggestions;
  std::ptrdiff_t FSuggestion = -1;
  std::size_t FFound = 0;
  // What the last step on a suggestion did ("named Eva"), for the screen reader.
  std::string FSuggestionStep;
};
