#pragma once

// A control that shows one picture.

#include "Control.h"
#include "Picture.h"

class TImage : public TGraphicControl {
 public:
  explicit TImage(TForm* AOwner);

  // The picture shown. Changing it (assigning or loading) repaints, and with AutoSize on the
  // control takes the picture's size.
  TPicture& Picture() { return FPicture; }
  const TPicture& Picture() const { return FPicture; }
  void SetPicture(const TPicture& Value) { FPicture.Assign(Value); }

  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  // Unscaled, offset by ((W - w) div 2, (H - h) div 2).
  bool Center() const { return FCenter; }
  void SetCenter(bool Value);
  // Scaled to fill the control, nearest neighbour.
  bool Stretch() const { return FStretch; }
  void SetStretch(bool Value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);

  // Where the picture lands, in the control's coordinates (empty when there is no picture).
  TRect DestRect() const;

 protected:
  void Paint() override;
  void PictureChanged();

 private:
  TPicture FPicture;
  bool FAutoSize = false;
  bool FCenter = false;
  bool FStretch = false;
  bool FTransparent = false;
};
