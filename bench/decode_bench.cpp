// Decoding the six embedded pictures: through the program's picture classes (TPicture, which
// makes a TJPEGImage) against libjpeg called directly on the same bytes. One round decodes all
// six; the two kinds of round alternate, and the median round of each is printed.
//
// Prints lines of "name value" for bench/run.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "DirectJpeg.h"
#include "Harness.h"
#include "Picture.h"
#include "Resources.h"

namespace {

using TClock = std::chrono::steady_clock;

const TResource* const kPictures[] = {&PhotoJpg, &BarJpg,       &BarDownJpg,
                                      &CloseJpg, &CloseDownJpg, &LogoJpg};

// Keeps the optimiser from dropping work whose result is otherwise unused.
volatile int gSink = 0;

double RoundOurs() {
  TClock::time_point begin = TClock::now();
  for (const TResource* picture : kPictures) {
    TPicture holder;
    holder.LoadFromJPEG(picture->Data, picture->Size, "picture");
    gSink = gSink + holder.Width();
  }
  return std::chrono::duration<double, std::micro>(TClock::now() - begin).count();
}

double RoundDirect() {
  TClock::time_point begin = TClock::now();
  for (const TResource* picture : kPictures) {
    TDirectImage image = DecodeJpegDirect(picture->Data, picture->Size);
    gSink = gSink + image.Width + image.Pixels[0];
  }
  return std::chrono::duration<double, std::micro>(TClock::now() - begin).count();
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 300;
  for (int i = 0; i < 20; ++i) {
    RoundOurs();
    RoundDirect();
  }
  std::vector<double> ours, direct;
  for (int i = 0; i < rounds; ++i) {
    if (i % 2) {
      ours.push_back(RoundOurs());
      direct.push_back(RoundDirect());
    } else {
      direct.push_back(RoundDirect());
      ours.push_back(RoundOurs());
    }
  }
  std::printf("decode_rounds %d\n", rounds);
  std::printf("decode_ours_us %.1f\n", Median(ours));
  std::printf("decode_floor_us %.1f\n", Median(direct));
  return 0;
}
