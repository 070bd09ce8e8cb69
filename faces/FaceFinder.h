#pragma once

// Finding the faces in a photo: an SSD face detector run over the whole photo and over
// overlapping tiles of it at a higher resolution, the boxes of all passes merged, so that small
// faces in a crowd are found too. Works on the photo file itself (decoded upright, whole), off
// the user interface thread; no window code.

#include <functional>
#include <memory>
#include <string>
#include <vector>

// One face found: a box in pixels of the photo turned upright, and the detector's score.
struct TFoundFace {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  double Score = 0;  // 0 to 1
  bool operator==(const TFoundFace&) const = default;
};

// What a search found in one photo: the faces in reading order (row by row, left to right),
// the size of the upright photo they are measured in, or a problem (one line) and no faces.
struct TFaceSearch {
  std::vector<TFoundFace> Faces;
  int Width = 0, Height = 0;
  std::string Problem;
};

// The faces in reading order: row by row from the top, each row left to right. A row begins with
// the highest face (by its middle) not yet placed, and takes every face whose middle is not
// below that face's bottom.
std::vector<TFoundFace> InReadingOrder(std::vector<TFoundFace> Faces);

struct TFindOptions {
  // Faces scoring less are dropped; negative: the detector's default cut.
  double MinScore = -1;
  // Called now and then from the searching thread with the share done, 0 to 1.
  std::function<void(double)> Progress;
  // Polled from the searching thread: true ends the search early, with no faces.
  std::function<bool()> Cancelled;
  // How the photo is turned upright (EXIF orientation 1 to 8), as its tags say (a sidecar's
  // orientation counts where the photo has none); 0: the orientation the photo itself states.
  int Orientation = 0;
  // The threads that run the detector's passes at once; 0: one per processor the process may
  // use (at most 16). The faces found are the same whatever the number.
  int Threads = 0;
};

// The detector with its trained weights, loaded once; Find may be called from any thread.
class TFaceFinder {
 public:
  // Loads the weights from Folder, or with none from the places the build, the tests and the
  // installed program keep them.
  explicit TFaceFinder(const std::string& Folder = "");
  ~TFaceFinder();
  TFaceFinder(const TFaceFinder&) = delete;
  TFaceFinder& operator=(const TFaceFinder&) = delete;

  // False when the weights are missing or damaged; Problem then says how to get them.
  bool Ready() const;
  const std::string& Problem() const;

  // Finds the faces in the photo at PhotoPath.
  TFaceSearch Find(const std::string& PhotoPath, const TFindOptions& Options = {}) const;

 private:
  struct TNet;
  std::unique_ptr<TNet> FNet;  // the network, hidden from callers
  std::string FProblem;
};
