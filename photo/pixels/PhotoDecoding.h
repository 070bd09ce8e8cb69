#pragma once

// A photo decoded on a thread of its own while the window that shows it is still being made: the
// decoding starts as soon as the bytes are read and the screen is guessed, the window says how it
// shows the photo once its tags (and so the orientation) are read, and its first paint waits for
// the photo, or for the first scans of a progressive one. The photo shown is the one TPhotoImage
// gives for the same arguments, pixel for pixel: a decoding started for another size than the
// window asks for is decoded again.

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "PhotoImage.h"

// Where a photo is shown: at most MaxWidth x MaxHeight pixels, on a screen of Scale device pixels
// per pixel, turned upright by Orientation (1 to 8).
struct TPhotoPlace {
  int MaxWidth = 0;
  int MaxHeight = 0;
  double Scale = 1;
  int Orientation = 1;
};

struct TDecodingState;

class TPhotoDecoding {
 public:
  // Starts decoding Bytes (the file at Path) on a thread of its own for Guess, the place it will
  // most likely be shown in. When File is open (a PNG), Bytes are only the file's first bytes,
  // with its header, and the photo is read from File as it is decoded: a large file is never
  // held whole.
  TPhotoDecoding(std::string Path, std::string Bytes, TPhotoPlace Guess, TOpenFile File = {});
  // Waits for the thread, which stops at its next step when the photo is no longer wanted.
  ~TPhotoDecoding();
  TPhotoDecoding(const TPhotoDecoding&) = delete;
  TPhotoDecoding& operator=(const TPhotoDecoding&) = delete;

  const std::string& Path() const { return FPath; }
  // The file's bytes (or its first ones, with its header), until ShowAt: the photo, once decoded,
  // needs them no more.
  const std::string& Bytes() const;

  // Says where the photo is shown (once): the graphic to draw, of the size the photo will have
  // there; drawing it waits for the photo, or for the picture of a progressive photo's first
  // scans, whichever comes first. Nothing is drawn when the photo cannot be shown.
  std::shared_ptr<const TGraphic> ShowAt(TPhotoPlace Place, TFrameSize Frame);
  // The photo as shown there, once decoded: waits for it while Waiting gives true; none when
  // Waiting gave false. Throws EInvalidGraphic as TPhotoImage does.
  std::shared_ptr<const TPhotoImage> Photo(const std::function<bool()>& Waiting);

 private:
  std::string FPath;
  std::shared_ptr<TDecodingState> FState;
  std::thread FThread;
};
