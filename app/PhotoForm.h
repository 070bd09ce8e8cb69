#pragma once

// The photo window: a borderless window (or, for a photo the program opens, a viewer's sizeable
// window, PhotoFormView.cpp) with a photo, a drag bar with a close button and a logo, a caption
// line that says who the pointer or the keyboard is on, and the waiting band along the bottom
// edge. It shows a user's photo as a document (TPhotoDocument): the people its
// face tags name as hot spots, their tagged faces on Ctrl+T, and the editing of the tags; its
// keys are one command table.

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Command.h"
#include "ContextMenu.h"
#include "Edit.h"
#include "FaceFinder.h"
#include "FaceOverlay.h"
#include "FileWatch.h"
#include "Form.h"
#include "Image.h"
#include "Job.h"
#include "KeyHelp.h"
#include "Label.h"
#include "Orientation.h"
#include "PeopleList.h"
#include "PhotoDocument.h"
#include "PhotoFolder.h"
#include "PhotoView.h"
#include "QFImage.h"
#include "QFWaitingGradient.h"
#include "TagEditor.h"
#include "TextButton.h"

struct TResource;
class TPhotoDecoding;
class TPhotoImage;

class TPhotoForm : public TForm {
 public:
  // How the window around a user's photo looks: a viewer's (Viewer(), as the program opens a
  // photo), or the built-in photograph's borderless window with its bar, which the built-in
  // photograph shows a photo opened in.
  enum class TWindowStyle { Borderless, Viewer };
  // The user's photo at PhotoPath, with the people its face tags name. A photo that cannot be
  // shown gives the window with the reason in the caption line (and on standard error).
  explicit TPhotoForm(const std::string& PhotoPath, TWindowStyle Style = TWindowStyle::Borderless);
  // The same, showing the photo whose decoding StartDecoding started, when given; the window's
  // first paint waits for it (or for a progressive photo's first scans) while everything else
  // goes on.
  TPhotoForm(const std::string& PhotoPath, TWindowStyle Style,
             std::unique_ptr<TPhotoDecoding> Started);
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
  TFaceOverlay* NameLabel = nullptr;    // the box and name of the person pointed at or focused
  TPeopleList* PeopleList = nullptr;    // the people in reading order, beside the photo
  TTextButton* PeopleButton = nullptr;  // shows and hides the people list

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
  // it; Ctrl+Shift+E exports the web page, Ctrl+P the photo key and Ctrl+Shift+N copies the
  // names; the editor's and the name field's own keys are named with the control that takes
  // them. Page Down and Space open the next photo of the folder, Page Up and Backspace the
  // previous one (StepPhoto); F1 shows every key (ShowHelp) and the Menu key or Shift+F10 the
  // menu of the commands (ShowMenu).
  const TCommandTable& Commands() const { return FCommands; }

  // Names on all faces (Ctrl+T): the tagged faces with their names, outside the editing;
  // remembered in the settings file ("NamesOnFaces" in section "view").
  bool NamesOnFaces() const { return FNamesOnFaces; }
  void SetNamesOnFaces(bool Value);
  // The people list beside the photo (Ctrl+L and the button under it): open by default when the
  // window with it is at least 1000 pixels wide; opened or closed, remembered in the settings
  // file ("PeopleList" in section "view"). A viewer's window keeps its size as the list opens
  // or closes (the photo gives way to it); the built-in photograph's window grows by it.
  // Choosing a person in it shows them as the keyboard does, with the focus, and asks the view
  // to zoom to the face (OnZoomToFace).
  bool PeopleListOpen() const { return PeopleList && PeopleList->Open(); }
  void SetPeopleListOpen(bool Value);
  // The people as text, row by row as the keyboard walks them (PeopleListText): what
  // Ctrl+Shift+C copies.
  std::string PeopleText() const;
  // Zooms the view to person Index's face, where the view can zoom; none: the person is shown
  // as it is.
  std::function<void(std::size_t Index)> OnZoomToFace;
  // The part of the window that the pointer's arrow or hand covers with its hot point at X, Y:
  // what the names at the faces keep clear of.
  static TRect PointerArea(int X, int Y);
  // The pointer left the window: the names need no longer keep clear of it.
  void MouseLeaveWindow() override;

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
  // Asks where to write a file made from the photo (Title says what it is, Suggested is the
  // path offered, Filter the kinds of file); the path chosen, or "" when cancelled. The
  // desktop's save dialog unless replaced (tests).
  std::function<std::string(const std::string& Title, const std::string& Suggested,
                            const std::string& Filter)>
      OnSaveAs;
  // Sharing the photo with its people as edited (PhotoFormShare.cpp): the web page and the
  // photo key, each written where OnSaveAs says, and the names in reading order, one a line, on
  // the clipboard. Each says in the caption line what became of it.
  void ExportWebPage();
  void ExportPhotoKey();
  void CopyNames();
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

  // The help screen (F1): every row of Commands, its keys, what it does and when, and how the
  // boxes of the editing look. ShowHelp shows it with the desktop's dialog unless OnShowHelp
  // replaces that (tests).
  TKeyHelp KeyHelp() const;
  void ShowHelp();
  std::function<void(const TKeyHelp& Help)> OnShowHelp;
  // The context menu (a right click, the Menu key, Shift+F10) at client X, Y: the commands a
  // menu shows now (TCommandTable::MenuCommands) with their keys, greyed where they do not act;
  // the one chosen runs. The desktop's menu unless OnMenu replaces it (tests), which gives the
  // index chosen or -1.
  void ShowMenu(int X, int Y);
  std::function<std::ptrdiff_t(const std::vector<TMenuItem>& Items, int X, int Y)> OnMenu;

  // The photo after or before this one in its folder (NeighbourPhoto: a file manager's order,
  // photos only): shown in this window once edits not saved may be dropped (CanDropEdits). At
  // either end the caption line says there is no other; false then, or when the user kept the
  // edits. Page Down and Space step on, Page Up and Backspace back.
  bool StepPhoto(TFolderStep Step);
  // The photo read ahead in the direction of the last step, decoded off the user-interface
  // thread once a photo shows, so that the step to it shows at once: its path once it is
  // ready, or "". One photo at most is held ahead.
  std::string ReadAheadPath() const;
  // The user's photo shows in a viewer's window: the window system's frame and title (the file's
  // name, marked while edits are not saved), sizeable, maximisable and full screen on F11
  // (Escape leaves it), at the size and place it had on that screen last time; the photo fits
  // the window above the caption line and the band. The built-in photograph's window keeps its
  // own borderless bar, which the viewer's window shows only where the window system draws no
  // frame (an X server without a window manager), so that it can still be moved and closed.
  bool Viewer() const { return Sizeable(); }
  // The height of the bar above the photo as the window shows it: BarHeight, or 0 in a viewer's
  // window without the bar. Everything placed below the bar starts there.
  int TopBarHeight() const;
  // Zooming and panning the photo (the view's one mapping, which the people follow): by a step
  // (Steps > 0 zooms in) about the window point X, Y, to the fitted photo, to 100 % (one of the
  // photo's pixels a screen pixel), and to a person's face with room around it and back.
  void ZoomBy(int Steps, int X, int Y);
  void ZoomToFit();
  void ZoomToActualSize();
  void ToggleZoomToPerson(std::size_t Index);
  // The geometry remembered for the window's screen in the settings file, and remembering it.
  void RememberGeometry();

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
  // Where person Index's hot spot lies: the box as shown, at least MinSpotSize each way, within
  // the photo as far as it shows.
  TRect SpotRect(std::size_t Index) const;
  // The person the pointer at client X, Y points at, over the hot spot of person Top (the
  // topmost there): of the hot spots there, the one whose box as shown is nearest the point
  // (Top while it holds the point), where hot spots made bigger than their boxes overlap.
  std::size_t PersonAt(std::size_t Top, int X, int Y) const;
  // The keyboard and the screen reader for the people's hot spots.
  void SetUpPeople();
  // Lays the window out around the photo shown in Image1, and the people list at its right.
  void LayOut();
  // Makes the people list, its button and the name label (PhotoFormPeople.cpp).
  void CreatePeopleParts();
  // The people list shows the people as they are now.
  void ShowPeopleList();
  // The name label shows the person the caption line shows (none: hides it).
  void ShowNameLabel();
  // The named people's rows, each in reading order, as the keyboard walks them.
  std::vector<std::vector<std::size_t>> PeopleRows() const;
  // The width of the people list while it is open, else 0.
  int PanelWidth() const;
  // The pointer is at client X, Y over the photo: the names keep clear of it.
  void FollowPointer(int X, int Y);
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

  bool FNamesOnFaces = false;
  // Whether the user opened or closed the people list (none: its default for the window).
  std::optional<bool> FPeopleListChosen;
  // The people list opened or closed as the user last chose it (the settings file), if ever.
  static std::optional<bool> RememberedPeopleList();
  // The part of the window the pointer covers (PointerArea) where it was last over the photo,
  // for the names to keep clear of; empty once it left the window.
  TRect FPointer;
  // The first key of the command called Name, as the help shows it ("Ctrl+E").
  std::string KeyOf(const std::string& Name) const;
  // How large a photo is decoded to show in this window: the room for it, and the screen's
  // device pixels per pixel.
  struct TPhotoRoom {
    int MaxWidth = 0;
    int MaxHeight = 0;
    double Scale = 1;
    bool operator==(const TPhotoRoom&) const = default;
  };
  TPhotoRoom PhotoRoom() const;
  // Starts reading the neighbour photo in the direction of the last step ahead.
  void ReadAhead();
  // The pixels read ahead for the photo at Path, decoded for Room with Orientation, when they
  // are what the file holds now; none otherwise. Ends the reading ahead either way.
  struct TReadAhead;
  std::shared_ptr<const TPhotoImage> TakeReadAhead(const std::string& Path, int Orientation,
                                                   const TPhotoRoom& Room);
  // The viewer's window: its parts laid out in the window's size, the mapping's change followed
  // by the people, the overlay, the editor and the detail, and the pointer's pan and zoom.
  void SetUpViewer();
  void LayOutViewer();
  // Shows the bar, its close button and its logo in the viewer's window only where the window
  // system does not frame the window; hidden, they are neither tab stops nor parts a screen
  // reader finds.
  void ShowBarUnlessFramed();
  // The bar's parts, each with its role for a screen reader while it shows.
  std::array<std::pair<TQFImage*, TAccessibleRole>, 3> BarParts() const;
  void ViewChanged();
  void PlacePersonSpots();
  void RequestDetail();
  void ViewerMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  // The window's first size and place for the photo shown: as remembered for the screen, or
  // the photo's fitted size with the caption line and band, within the screen's free area.
  void PlaceViewer();
  // The person whose spot lies under client X, Y, or -1.
  std::ptrdiff_t PersonSpotAt(int X, int Y) const;
  // The person the focused control is, or -1.
  std::ptrdiff_t FocusedPerson() const;
  void ToggleFullScreen();

  // The photo's orientation and its upright frame, for the detail's decoding.
  int FOrientation = 1;
  // A pan by the pointer under way, and where it last was.
  bool FPanning = false;
  int FPanFromX = 0, FPanFromY = 0;
  // The view before the zoom to a person's face, while zoomed to it (the person, or -1).
  std::ptrdiff_t FZoomedPerson = -1;
  double FZoomBefore = 1, FPanXBefore = 0, FPanYBefore = 0;
  // The detail being decoded, for which part and scale, and whether the view changed meanwhile
  // (the next detail is asked for when this one is done, so that a pan never waits for a
  // decoding to stop).
  std::unique_ptr<TJob> FDetailJob;
  bool FDetailPending = false;
  TFractionBox FDetailWanted;
  int FDetailEighths = 0;
  TFractionBox FDetailShown;
  int FDetailShownEighths = 0;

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
  // The folder's photos: the direction of the last step (none before the first: a photo opened
  // and only looked at costs no other photo's reading), and the photo read ahead in it (the job
  // fills FReadAhead, which is read once the job has ended).
  std::optional<TFolderStep> FStep;
  std::unique_ptr<TJob> FReadAheadJob;
  std::shared_ptr<TReadAhead> FReadAhead;
};
