/*
 * Gathers what the exports need from a photo: the scaled image, a title, a language and the named
 * people in reading rows. LoadSharedPhoto and SharedPhotoOf both end in LoadPhoto; the first takes
 * tags and people from disk, the second takes them from an open document. The tags are read before
 * the image is decoded, because they supply the orientation.
 */
#include "SharedPhoto.h"

#include <cctype>
#include <memory>

#include "FocusOrder.h"
#include "Path.h"
#include "PhotoDocument.h"
#include "PhotoFile.h"
#include "PhotoImage.h"
#include "Xmp.h"

namespace {

// Boxes, fractions of the photo, become whole numbers on this scale for the reading order.
constexpr double OrderScale = 1000000;

const std::string DublinCoreUri = "http://purl.org/dc/elements/1.1/";

// The language the tags' file gives in dc:language, or "".
std::string LanguageOf(const TFaceTags& Tags, const std::string& PhotoPath) {
  std::unique_ptr<TXmpMeta> meta;
  // The language is looked up where the tags came from: the sidecar if they were read from one,
  // else the photo.
  if (Tags.FromSidecar && !Tags.Sidecar.empty()) {
    std::string text, reason;
    if (ReadRegularFile(Tags.Sidecar, MaxSidecarBytes, text, reason))
      meta = TXmpMeta::FromText(text);
  } else {
    meta = TXmpMeta::FromFile(PhotoPath);
  }
  if (!meta) return {};
  // The toolkit may know the namespace under another prefix, so the path is built from its answer.
  // XMP arrays count from 1, so [1] is the first language listed.
  std::string dc = TXmpMeta::Prefix(DublinCoreUri, "dc");
  std::optional<std::string> language = meta->Value(DublinCoreUri, dc + ":language[1]");
  return language ? LanguageTagOf(*language) : std::string();
}

// Edited and Document are both null for a photo taken from disk. When Edited is given, its people
// replace those in the tags, while orientation and language still come from the tags.
bool LoadPhoto(const std::string& Path, const std::vector<TPerson>* Edited,
               const TPhotoDocument* Document, int MaxSize, TSharedPhoto& Photo,
               std::string& Problem) {
  std::string bytes;
  if (!ReadRegularFile(Path, MaxPhotoFileBytes, bytes, Problem)) return false;
  TFrameSize frame = PhotoFrameSize(bytes);
  TFaceTags tags = Document ? Document->ReadTags({frame.Width, frame.Height})
                            : ReadFaceTags(Path, {frame.Width, frame.Height});
  try {
    TPhotoImage image(bytes, tags.Orientation, MaxSize, MaxSize);
    Photo.Image = image.Image();
  } catch (const EInvalidGraphic& error) {
    Problem = error.what();
    return false;
  }
  Photo.Title = FileNameOf(Path);
  std::string language = LanguageOf(tags, Path);
  // "und" is the standard language tag for an undetermined language.
  Photo.Language = language.empty() ? "und" : language;
  Photo.Rows = ReadingRowsOf(Edited ? *Edited : tags.People);
  return true;
}

}  // namespace

std::vector<TPerson> TSharedPhoto::People() const {
  std::vector<TPerson> people;
  for (const std::vector<TPerson>& row : Rows) people.insert(people.end(), row.begin(), row.end());
  return people;
}

std::vector<std::vector<TPerson>> ReadingRowsOf(const std::vector<TPerson>& People) {
  // named and rects grow together, so an index from ReadingRows fits both; it is not an index into
  // People, since unnamed people are skipped. The pointers refer to People, and the persons are
  // copied out before returning.
  std::vector<const TPerson*> named;
  std::vector<TRect> rects;
  for (const TPerson& person : People) {
    if (person.Name.empty()) continue;
    named.push_back(&person);
    const TBox& b = person.Box;
    // Adding 0.5 rounds to the nearest whole number: a box at 0.25 with width 0.1 runs from 250000
    // to 350000.
    auto at = [](double Fraction) { return static_cast<int>(Fraction * OrderScale + 0.5); };
    rects.push_back({at(b.Left), at(b.Top), at(b.Left + b.Width), at(b.Top + b.Height)});
  }
  std::vector<std::vector<TPerson>> rows;
  for (const std::vector<std::size_t>& row : ReadingRows(rects)) {
    rows.emplace_back();
    for (std::size_t i : row) rows.back().push_back(*named[i]);
  }
  return rows;
}

std::string NamesText(const std::vector<TPerson>& People) {
  std::string text;
  for (const std::vector<TPerson>& row : ReadingRowsOf(People))
    for (const TPerson& person : row) text += person.Name + "\n";
  return text;
}

bool LoadSharedPhoto(const std::string& Path, int MaxSize, TSharedPhoto& Photo,
                     std::string& Problem) {
  return LoadPhoto(Path, nullptr, nullptr, MaxSize, Photo, Problem);
}

bool SharedPhotoOf(const TPhotoDocument& Document, int MaxSize, TSharedPhoto& Photo,
                   std::string& Problem) {
  return LoadPhoto(Document.PhotoPath(), &Document.People(), &Document, MaxSize, Photo, Problem);
}

std::string LanguageTagOf(const std::string& Tag) {
  // Subtags of one to eight letters or digits joined by hyphens, the first of letters only;
  // the XMP's own name for "any language" is none.
  if (Tag == "x-default") return {};
  std::size_t length = 0, subtags = 0;
  // Runs one step past the end so that the last subtag is checked like the others. "cs-CZ" passes
  // with two subtags of length 2, while "cs-" and the empty text fail on a length of 0.
  for (std::size_t i = 0; i <= Tag.size(); ++i) {
    if (i == Tag.size() || Tag[i] == '-') {
      if (length == 0 || length > 8) return {};
      length = 0;
      ++subtags;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(Tag[i]);
    // Digits are allowed only after the first hyphen: "es-419" passes, "419" does not.
    if (!std::isalnum(c) || (subtags == 0 && !std::isalpha(c))) return {};
    ++length;
  }
  return Tag;
}
