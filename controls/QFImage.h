#pragma once

// The picture button: a windowless picture control that shows a different picture when hovered,
// pressed or clicked, and reports the pointer coming and going.

#include <cstdint>

#include "Application.h"
#include "Image.h"

// What the button shows.
enum class TPicState : uint8_t { stDefault, stEntered, stClicked1, stClicked2, stDown };
using enum TPicState;

// The four state pictures of one picture button. Writing a picture copies it into the owned one
// and reports the change; altering an owned picture in place does not.
class TQFPictures : public TObject {
 public:
  TQFPictures();
  ~TQFPictures() override;

  TPicture& PicEnter() { return *FPicEnter; }
  TPicture& PicClicked1() { return *FPicClicked1; }
  TPicture& PicClicked2() { return *FPicClicked2; }
  TPicture& PicDown() { return *FPicDown; }
  void SetPicEnter(const TPicture& Value);
  void SetPicClicked1(const TPicture& Value);
  void SetPicClicked2(const TPicture& Value);
  void SetPicDown(const TPicture& Value);

  // Set by the owning button to its PicturesChanged; not a setting of its own.
  TNotifyEvent OnChange;

 private:
  // Copies `Value` into the owned picture `Own`, then reports the change.
  void Write(TPicture& Own, const TPicture& Value);
  void Changed();

  std::unique_ptr<TPicture> FPicClicked2;
  std::unique_ptr<TPicture> FPicClicked1;
  std::unique_ptr<TPicture> FPicDown;
  std::unique_ptr<TPicture> FPicEnter;
};

// A picture control that swaps its picture by what the pointer does: the default picture, a
// hover picture, a pressed picture and two clicked pictures that successive clicks step through.
// A state whose picture is empty is never entered. The displayed picture (TImage::Picture) is
// always a copy of one of the five.
class TQFImage : public TImage {
 public:
  explicit TQFImage(TForm* AOwner);
  ~TQFImage() override;

  // The hint colour the application uses while the pointer is inside.
  TColor HintColor() const { return FHintColor; }
  void SetHintColor(TColor Value) { FHintColor = Value; }

  TQFPictures& Pictures() { return *FPictures; }

  // The default picture. Writing it shows it at once, whatever the state.
  TPicture& Picture() { return *FDefaultPicture; }
  void SetPicture(const TPicture& Value);

  TPicState State() const { return FState; }
  void SetState(TPicState Value);

  // True when the picture exists and is at least one pixel wide and high.
  static bool HasPicture(const TPicture* Picture);

  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TNotifyEvent OnStateChanged;

  // Read-only views for tests.
  int ClickCount() const { return FClickCount; }
  bool Inside() const { return FInside; }
  TColor SavedHintColor() const { return FSavedHintColor; }

 protected:
  void Loaded() override;
  void MouseEnter() override;
  void MouseLeave() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Click() override;

 private:
  // Shows the picture of the current click position.
  void ApplyClickState();
  void PicturesChanged(TObject* Sender);
  TPicture* StatePicture(TPicState State);

  TColor FHintColor = clInfoBk;
  TColor FSavedHintColor = 0;
  std::unique_ptr<TQFPictures> FPictures = std::make_unique<TQFPictures>();
  TPicState FState = stDefault;
  bool FInside = false;
  std::unique_ptr<TPicture> FDefaultPicture = std::make_unique<TPicture>();
  int32_t FClickCount = 0;  // position in the click cycle, 0 to 3
};
