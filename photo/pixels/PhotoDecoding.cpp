#include "PhotoDecoding.h"

#include <QImage>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>

#include "PngReduced.h"
#include "StoredFrame.h"

struct TDecodingState {
  std::string Bytes;
  TOpenFile File;  // open when the photo is read from it as it decodes
  TPhotoPlace Guess;
  std::mutex Lock;
  std::condition_variable Changed;
  // Set by the window, once.
  std::optional<TPhotoPlace> Place;
  // Set by the thread: the first scans as shown, then the photo or why there is none.
  QImage Preview;
  std::shared_ptr<const TPhotoImage> Photo;
  std::exception_ptr Error;
  bool Done = false;
  bool Unwanted = false;
  // Stop the decoding under way: Stale once the window wants another reduction than the one
  // guessed (or nothing), Gone once it wants nothing.
  std::atomic<bool> Stale = false;
  std::atomic<bool> Gone = false;

  // Waits for the window's place; none when the photo is no longer wanted.
  std::optional<TPhotoPlace> WaitForPlace() {
    std::unique_lock<std::mutex> lock(Lock);
    Changed.wait(lock, [this] { return Place || Unwanted; });
    return Unwanted ? std::nullopt : Place;
  }

  void Decode() {
    auto want = [this](const TPhotoPlace& At) {
      return [At](TFrameSize Frame) {
        return TPhotoImage::WantedFrame(Frame, At.Orientation, At.MaxWidth, At.MaxHeight, At.Scale);
      };
    };
    TJpegOptions options;
    options.Stop = &Stale;
    options.OnPreview = [&](const QImage& Stored, TFrameSize Frame) {
      std::optional<TPhotoPlace> place = WaitForPlace();
      // A preview is worth its cost only for the size it was decoded for.
      if (!place || ReductionFor(true, Frame, want(*place)(Frame)) !=
                        ReductionFor(true, Frame, want(Guess)(Frame)))
        return;
      TReducedPhoto first;
      first.Image = Stored;
      first.Frame = Frame;
      TPhotoImage shown(std::move(first), place->Orientation, place->MaxWidth, place->MaxHeight,
                        place->Scale);
      std::lock_guard<std::mutex> lock(Lock);
      Preview = shown.Image();
      Changed.notify_all();
    };
    auto decode = [this](const std::function<TFrameSize(TFrameSize)>& Want,
                         const TJpegOptions& Options) {
      return File.IsOpen() ? DecodePngReduced(File, Want) : DecodeStoredFrame(Bytes, Want, Options);
    };
    TReducedPhoto decoded = decode(want(Guess), options);
    std::optional<TPhotoPlace> place = WaitForPlace();
    if (!place) return Finish(nullptr, nullptr);
    try {
      // Decoded again when the window wants another reduction than the one guessed.
      bool jpeg = IsJpeg(Bytes);
      if (decoded.Stopped ||
          (decoded.Error.empty() &&
           ReductionFor(jpeg, decoded.Frame, want(*place)(decoded.Frame)) != decoded.Reduction)) {
        TJpegOptions again;
        again.Stop = &Gone;
        decoded = decode(want(*place), again);
        if (decoded.Stopped) return Finish(nullptr, nullptr);
      }
      // The window has read what it needed of the bytes before it said where the photo shows.
      std::string().swap(Bytes);
      File = TOpenFile();
      auto photo = std::make_shared<const TPhotoImage>(
          std::move(decoded), place->Orientation, place->MaxWidth, place->MaxHeight, place->Scale);
      Finish(photo, nullptr);
    } catch (...) {
      Finish(nullptr, std::current_exception());
    }
  }

  void Finish(std::shared_ptr<const TPhotoImage> Shown, std::exception_ptr Failure) {
    std::lock_guard<std::mutex> lock(Lock);
    Photo = std::move(Shown);
    Error = std::move(Failure);
    Done = true;
    Changed.notify_all();
  }
};

namespace {

// The photo while it is decoded: its size is known, its pixels are waited for.
class TPendingPhoto : public TGraphic {
 public:
  TPendingPhoto(std::shared_ptr<TDecodingState> State, TFrameSize Shown)
      : FState(std::move(State)), FShown(Shown) {}
  int Width() const override { return FShown.Width; }
  int Height() const override { return FShown.Height; }
  const QImage& Image() const override {
    std::unique_lock<std::mutex> lock(FState->Lock);
    FState->Changed.wait(lock, [this] { return FState->Done || !FState->Preview.isNull(); });
    if (FState->Photo) return FState->Photo->Image();
    if (!FState->Done) return FState->Preview;
    static const QImage None;
    return None;
  }

 private:
  std::shared_ptr<TDecodingState> FState;
  TFrameSize FShown;
};

}  // namespace

TPhotoDecoding::TPhotoDecoding(std::string Path, std::string Bytes, TPhotoPlace Guess,
                               TOpenFile File)
    : FPath(std::move(Path)), FState(std::make_shared<TDecodingState>()) {
  FState->Bytes = std::move(Bytes);
  FState->File = std::move(File);
  FState->Guess = Guess;
  FThread = std::thread([State = FState] { State->Decode(); });
}

TPhotoDecoding::~TPhotoDecoding() {
  {
    std::lock_guard<std::mutex> lock(FState->Lock);
    FState->Unwanted = true;
    FState->Stale = true;
    FState->Gone = true;
    FState->Changed.notify_all();
  }
  FThread.join();
}

const std::string& TPhotoDecoding::Bytes() const {
  return FState->Bytes;
}

std::shared_ptr<const TGraphic> TPhotoDecoding::ShowAt(TPhotoPlace Place, TFrameSize Frame) {
  {
    std::lock_guard<std::mutex> lock(FState->Lock);
    FState->Place = Place;
    // A decoding for another reduction is of no use: the sooner it stops, the sooner the one
    // wanted starts.
    auto want = [&Frame](const TPhotoPlace& At) {
      return TPhotoImage::WantedFrame(Frame, At.Orientation, At.MaxWidth, At.MaxHeight, At.Scale);
    };
    bool jpeg = IsJpeg(FState->Bytes);
    if (ReductionFor(jpeg, Frame, want(Place)) != ReductionFor(jpeg, Frame, want(FState->Guess)))
      FState->Stale = true;
    FState->Changed.notify_all();
  }
  return std::make_shared<TPendingPhoto>(
      FState, TPhotoImage::ShownSize(Frame, Place.Orientation, Place.MaxWidth, Place.MaxHeight,
                                     Place.Scale));
}

std::shared_ptr<const TPhotoImage> TPhotoDecoding::Photo(const std::function<bool()>& Waiting) {
  std::unique_lock<std::mutex> lock(FState->Lock);
  while (!FState->Done) {
    if (!Waiting()) return nullptr;
    FState->Changed.wait_for(lock, std::chrono::milliseconds(20));
  }
  if (FState->Error) std::rethrow_exception(FState->Error);
  return FState->Photo;
}
