/*
 * Lists a folder's visible names, sorts them by collation keys, and walks that order from a given
 * place to the nearest file that begins as a photo does. The folder is read and sorted anew on
 * each call, so nothing is remembered between steps and files that come or go are noticed. Files
 * are opened only as the walk reaches them, up to the first photo found.
 */
#include "PhotoFolder.h"

#include <dirent.h>

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <numeric>

#include "Path.h"
#include "PhotoFormats.h"

namespace {

// The collation file managers sort by: the user's language, case ignored, numbers by value.
// The C locale would compare code points alone; it sorts by the common rules of English.
QCollator FileCollator() {
  QLocale locale;
  if (locale.language() == QLocale::C) locale = QLocale(QLocale::English);
  QCollator collator{locale};
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  collator.setNumericMode(true);
  collator.setIgnorePunctuation(false);
  return collator;
}

// Names with their sort keys, in FileNameBefore order.
struct TSorted {
  std::vector<std::string> Names;
  std::vector<QCollatorSortKey> Keys;
};

// Whether A, with its key, comes before B.
bool Before(const QCollatorSortKey& KeyA, const std::string& A, const QCollatorSortKey& KeyB,
            const std::string& B) {
  int order = KeyA.compare(KeyB);
  return order != 0 ? order < 0 : A < B;
}

// Sorts indices instead of the names, so that each key is made once and Names and Keys stay
// parallel: "img10", "img2" give the order 1, 0 and so "img2", "img10".
TSorted Sorted(std::vector<std::string> Names, const QCollator& Collator) {
  std::vector<QCollatorSortKey> keys;
  keys.reserve(Names.size());
  for (const std::string& name : Names)
    keys.push_back(Collator.sortKey(QString::fromStdString(name)));
  std::vector<std::size_t> order(Names.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return Before(keys[a], Names[a], keys[b], Names[b]);
  });
  TSorted sorted;
  sorted.Names.reserve(Names.size());
  sorted.Keys.reserve(Names.size());
  for (std::size_t i : order) {
    // Each index occurs once in order, so no name is read again after it is moved from.
    sorted.Names.push_back(std::move(Names[i]));
    sorted.Keys.push_back(keys[i]);
  }
  return sorted;
}

std::vector<std::string> VisibleNames(const std::string& Folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(Folder.empty() ? "." : Folder.c_str());
  if (!dir) return names;
  while (dirent* entry = readdir(dir)) {
    // This also drops the "." and ".." entries.
    if (entry->d_name[0] == '.') continue;
    names.emplace_back(entry->d_name);
    // The limit cuts the list in the order readdir gives, before any sorting, so in a larger
    // folder the names kept are not the first by collation.
    if (names.size() >= static_cast<std::size_t>(MaxFolderNames)) break;
  }
  closedir(dir);
  return names;
}

std::string InFolder(const std::string& Folder, const std::string& Name) {
  if (Folder.empty() || Folder == ".") return Name;
  return Folder.back() == '/' ? Folder + Name : Folder + "/" + Name;
}

// The first of Names[From], Names[From + Step], ... that is a photo in Folder, or "".
std::string FirstPhotoOf(const std::string& Folder, const std::vector<std::string>& Names,
                         std::ptrdiff_t From, std::ptrdiff_t Step) {
  // The index is signed so that a walk back from 0 reaches -1 and ends; a From of -1 or of
  // Names.size() gives "" at once.
  for (std::ptrdiff_t i = From; i >= 0 && i < static_cast<std::ptrdiff_t>(Names.size());
       i += Step) {
    std::string path = InFolder(Folder, Names[static_cast<std::size_t>(i)]);
    if (IsPhotoFile(path)) return path;
  }
  return {};
}

}  // namespace

bool IsPhotoHead(const std::string& Head) {
  return PhotoFormatOf(Head) != TPhotoFormat::Unknown;
}

bool IsPhotoFile(const std::string& Path) {
  return PhotoFormatOfFile(Path) != TPhotoFormat::Unknown;
}

bool FileNameBefore(const std::string& A, const std::string& B) {
  QCollator collator = FileCollator();
  return Before(collator.sortKey(QString::fromStdString(A)), A,
                collator.sortKey(QString::fromStdString(B)), B);
}

std::vector<std::string> FolderNames(const std::string& Folder) {
  return Sorted(VisibleNames(Folder), FileCollator()).Names;
}

std::string NeighbourPhoto(const std::string& PhotoPath, TFolderStep Step) {
  std::string folder = FolderOf(PhotoPath);
  std::string name = FileNameOf(PhotoPath);
  QCollator collator = FileCollator();
  TSorted sorted = Sorted(VisibleNames(folder), collator);
  QCollatorSortKey key = collator.sortKey(QString::fromStdString(name));
  // The first name after PhotoPath's own.
  auto after =
      std::partition_point(sorted.Names.begin(), sorted.Names.end(), [&](const std::string& Other) {
        // The predicate gets only the name, so its index, needed to find its key, comes from its
        // address; this relies on Other being the vector's own element, not a copy.
        std::size_t i = static_cast<std::size_t>(&Other - sorted.Names.data());
        return !Before(key, name, sorted.Keys[i], Other);
      });
  std::ptrdiff_t at = after - sorted.Names.begin();
  if (Step == TFolderStep::Next) return FirstPhotoOf(folder, sorted.Names, at, 1);
  // Before it: the last name before PhotoPath's own (PhotoPath itself is not before itself).
  std::ptrdiff_t before = at - 1;
  // With a.jpg, b.jpg, c.jpg and PhotoPath b.jpg, at is 2 and before is 1, b.jpg itself, so the
  // walk starts at 0. Were b.jpg gone, at would be 1 and before already 0, a.jpg.
  if (before >= 0 && sorted.Names[static_cast<std::size_t>(before)] == name) --before;
  return FirstPhotoOf(folder, sorted.Names, before, -1);
}

std::string FirstPhoto(const std::string& Folder) {
  return FirstPhotoOf(Folder, FolderNames(Folder), 0, 1);
}
