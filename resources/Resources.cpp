/*
 * Build-time data is turned into objects the program can use without opening a file. The assembler
 * copies each picture into read-only data, and a TResource points straight at those bytes, so
 * nobody frees them. DoubleSize then links a picture to its larger twin by the address of its
 * TResource.
 */
#include "Resources.h"

#include <utility>

// The zero byte comes after the _end label, so Size leaves it out: a 5-byte file gives Size 5. The
// .previous directive returns the assembler to the section it was in.
#define FOTO_EMBED(symbol, file)              \
  __asm__(                                    \
      ".section .rodata\n"                    \
      ".balign 16\n"                          \
      ".global " #symbol "_begin\n" #symbol   \
      "_begin:\n"                             \
      ".incbin \"" FOTO_RESOURCE_DIR "/" file \
      "\"\n"                                  \
      ".global " #symbol "_end\n" #symbol     \
      "_end:\n"                               \
      ".byte 0\n"                             \
      ".previous\n");                         \
  extern "C" const uint8_t symbol##_begin[];  \
  extern "C" const uint8_t symbol##_end[];    \
  const TResource symbol{symbol##_begin, static_cast<std::size_t>(symbol##_end - symbol##_begin)};

FOTO_EMBED(PhotoJpg, "photo.jpg")
FOTO_EMBED(BarJpg, "bar.jpg")
FOTO_EMBED(BarDownJpg, "bar_down.jpg")
FOTO_EMBED(CloseJpg, "close.jpg")
FOTO_EMBED(CloseDownJpg, "close_down.jpg")
FOTO_EMBED(LogoJpg, "logo.jpg")
FOTO_EMBED(PhotoJpg2x, "photo@2x.jpg")
FOTO_EMBED(BarJpg2x, "bar@2x.jpg")
FOTO_EMBED(BarDownJpg2x, "bar_down@2x.jpg")
FOTO_EMBED(CloseJpg2x, "close@2x.jpg")
FOTO_EMBED(CloseDownJpg2x, "close_down@2x.jpg")
FOTO_EMBED(LogoJpg2x, "logo@2x.jpg")

const TResource* DoubleSize(const TResource& Picture) {
  // Addresses are compared, not contents, so a copy of PhotoJpg finds no twin.
  static const std::pair<const TResource*, const TResource*> kPairs[] = {
      {&PhotoJpg, &PhotoJpg2x},         {&BarJpg, &BarJpg2x},
      {&BarDownJpg, &BarDownJpg2x},     {&CloseJpg, &CloseJpg2x},
      {&CloseDownJpg, &CloseDownJpg2x}, {&LogoJpg, &LogoJpg2x}};
  for (const auto& [normal, twice] : kPairs)
    if (normal == &Picture) return twice;
  return nullptr;
}

namespace {
#include "foto.xpm"
}  // namespace

const char* const* const FotoIcon = foto_xpm;

// The version record also stands as text in a section of its own, so that it can be read from
// the program file: readelf -p .foto_version foto
#define FOTO_TEXT(x) FOTO_TEXT_(x)
// The # operator does not expand its argument, so FOTO_TEXT expands the macro first; used
// directly, this would give the text "FOTO_LANGUAGE".
#define FOTO_TEXT_(x) #x

// The used attribute makes the compiler keep this array even when no code refers to it.
[[gnu::used, gnu::section(".foto_version")]] const char VersionRecord[] =
    "FileVersion=" FOTO_FILE_VERSION "\n"
    "ProductVersion=" FOTO_PRODUCT_VERSION "\n"
    "Language=" FOTO_TEXT(FOTO_LANGUAGE) "\n"
    "CodePage=" FOTO_TEXT(FOTO_CODE_PAGE) "\n";

const char* const FileVersion = FOTO_FILE_VERSION;
const char* const ProductVersion = FOTO_PRODUCT_VERSION;
const unsigned VersionLanguage = FOTO_LANGUAGE;
const unsigned VersionCodePage = FOTO_CODE_PAGE;
