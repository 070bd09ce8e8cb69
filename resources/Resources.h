#pragma once

// What the program carries inside itself: its six pictures (each also at twice the width and
// height, for screens of twice the density), its icon and its version record.

#include <cstddef>
#include <cstdint>

// One embedded file.
struct TResource {
  const uint8_t* Data;
  std::size_t Size;
};

extern const TResource PhotoJpg;      // the photograph, 784 x 464, progressive
extern const TResource BarJpg;        // the drag bar, 784 x 20
extern const TResource BarDownJpg;    // the drag bar pressed
extern const TResource CloseJpg;      // the close button, 20 x 20
extern const TResource CloseDownJpg;  // the close button pressed
extern const TResource LogoJpg;       // the logo, 80 x 28

// The same six pictures drawn at twice the width and height.
extern const TResource PhotoJpg2x;
extern const TResource BarJpg2x;
extern const TResource BarDownJpg2x;
extern const TResource CloseJpg2x;
extern const TResource CloseDownJpg2x;
extern const TResource LogoJpg2x;

// The picture at twice the width and height of one of the six pictures, or none for any other.
const TResource* DoubleSize(const TResource& Picture);

// The application icon, 32 x 32 in 16 colours, as an XPM picture.
extern const char* const* const FotoIcon;

// The version record.
extern const char* const FileVersion;  // as the top CMakeLists.txt sets it
extern const char* const ProductVersion;
extern const unsigned VersionLanguage;  // 0x0405, Czech
extern const unsigned VersionCodePage;  // 1250
