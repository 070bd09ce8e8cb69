// The XMP of a JPEG file as its segments carry it (the main packet, and extended XMP split over
// segments and joined again), properties copied from one metadata to another through their
// text, and the XMP of a photo file edited in place.

#include <QCryptographicHash>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "PhotoFormats.h"
#include "ReplaceFile.h"
#include "Xmp.h"
#include "XmpToolkit.h"

namespace {

// The signatures that open the APP1 segments of a JPEG file's XMP: the main packet, and the
// portions of extended XMP that did not fit in it (a GUID, the full length and an offset follow).
const std::string MainSignature("http://ns.adobe.com/xap/1.0/\0", 29);
const std::string ExtendedSignature("http://ns.adobe.com/xmp/extension/\0", 35);
const std::string XmpNote = "http://ns.adobe.com/xmp/note/";
// The most a JPEG segment holds after its marker and length.
constexpr std::size_t MaxSegmentContent = 65533;

// A marker segment of a JPEG file: where it starts (at its 0xFF) and how long it is in all.
struct TSegment {
  std::size_t Offset = 0;
  std::size_t Length = 0;
  uint8_t Marker = 0;
};

// The marker segments before the image data; false when the bytes are no JPEG file.
bool JpegSegments(const std::string& Bytes, std::vector<TSegment>& Segments) {
  auto byte = [&Bytes](std::size_t At) { return static_cast<uint8_t>(Bytes[At]); };
  if (Bytes.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return false;
  std::size_t at = 2;
  while (at + 4 <= Bytes.size()) {
    if (byte(at) != 0xFF) return false;
    uint8_t marker = byte(at + 1);
    if (marker == 0xFF) {
      ++at;  // a fill byte
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return true;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    std::size_t length = 2 + (byte(at + 2) << 8 | byte(at + 3));
    if (length < 4 || at + length > Bytes.size()) return false;
    Segments.push_back({at, length, marker});
    at += length;
  }
  return false;
}

bool Opens(const std::string& Bytes, const TSegment& Segment, const std::string& Signature) {
  return Segment.Marker == 0xE1 && Segment.Length >= 4 + Signature.size() &&
         Bytes.compare(Segment.Offset + 4, Signature.size(), Signature) == 0;
}

// The extended XMP of the GUID, its portions joined; empty when a portion is missing.
std::string ExtendedXmp(const std::string& Bytes, const std::vector<TSegment>& Segments,
                        const std::string& Guid) {
  std::string result;
  std::size_t full = 0;
  std::vector<bool> filled;
  for (const TSegment& segment : Segments) {
    if (!Opens(Bytes, segment, ExtendedSignature)) continue;
    std::size_t head = segment.Offset + 4 + ExtendedSignature.size();
    if (segment.Length < 4 + ExtendedSignature.size() + 40 || Bytes.compare(head, 32, Guid) != 0)
      continue;
    auto number = [&Bytes](std::size_t At) {
      return static_cast<std::size_t>(static_cast<uint8_t>(Bytes[At])) << 24 |
             static_cast<std::size_t>(static_cast<uint8_t>(Bytes[At + 1])) << 16 |
             static_cast<std::size_t>(static_cast<uint8_t>(Bytes[At + 2])) << 8 |
             static_cast<std::size_t>(static_cast<uint8_t>(Bytes[At + 3]));
    };
    std::size_t length = number(head + 32), offset = number(head + 36);
    std::size_t size = segment.Offset + segment.Length - (head + 40);
    if (result.empty() && length <= 64u << 20) {
      full = length;
      result.assign(full, ' ');
      filled.assign(full, false);
    }
    if (length != full || offset + size > full) return "";
    result.replace(offset, size, Bytes, head + 40, size);
    std::fill(filled.begin() + static_cast<long>(offset),
              filled.begin() + static_cast<long>(offset + size), true);
  }
  if (std::find(filled.begin(), filled.end(), false) != filled.end()) return "";
  return result;
}

// The main packet with the descriptions of the extended one added, as one XMP text.
std::string Joined(const std::string& Main, const std::string& Extended) {
  std::size_t end = Main.rfind("</rdf:RDF>");
  std::size_t first = Extended.find("<rdf:Description");
  std::size_t last = Extended.rfind("</rdf:RDF>");
  if (end == std::string::npos || first == std::string::npos || last == std::string::npos ||
      last < first)
    return Main;
  return Main.substr(0, end) + Extended.substr(first, last - first) + Main.substr(end);
}

// A JPEG APP1 segment holding Content.
std::string App1(const std::string& Content) {
  std::size_t length = 2 + Content.size();
  return std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) +
         static_cast<char>(length & 0xFF) + Content;
}

// The top-level properties of Xmp: schema and path of each.
std::vector<std::pair<std::string, std::string>> TopLevel(XmpPtr Xmp) {
  std::vector<std::pair<std::string, std::string>> result;
  XmpIteratorPtr iterator = xmp_iterator_new(Xmp, nullptr, nullptr, XMP_ITER_PROPERTIES);
  if (!iterator) return result;
  TXmpString schema, name, value;
  uint32_t options = 0;
  while (xmp_iterator_next(iterator, schema, name, value, &options)) {
    std::string path = name.Text();
    if (path.empty()) continue;  // a schema
    result.push_back({schema.Text(), path});
    xmp_iterator_skip(iterator, XMP_ITER_SKIPSUBTREE);
  }
  xmp_iterator_free(iterator);
  return result;
}

// A copy of the metadata in Text that keeps only (Keep true) or leaves out (Keep false) the given
// properties. The copy is made through the text: the toolkit's own copy shares the properties
// with the original.
XmpPtr CopyWith(const std::string& Text,
                const std::vector<std::pair<std::string, std::string>>& All,
                const std::vector<bool>& Chosen, bool Keep) {
  XmpPtr copy = Text.empty() ? nullptr : xmp_new(Text.data(), Text.size());
  if (!copy) return nullptr;
  for (std::size_t i = 0; i < All.size(); ++i)
    if (Chosen[i] != Keep) xmp_delete_property(copy, All[i].first.c_str(), All[i].second.c_str());
  return copy;
}

// About what each of the top-level properties All adds to Text (the metadata serialised without
// a wrapper or padding, where each top-level property opens on a line of its own indented by
// three spaces): the length of its lines. It only orders them, largest first, for the split
// into extended XMP; a split in another order is as sound, only less compact.
std::vector<std::size_t> PropertySizes(
    const std::string& Text, const std::vector<std::pair<std::string, std::string>>& All) {
  std::vector<std::size_t> sizes(All.size(), 0);
  const std::string opening = "\n   <";
  std::size_t at = Text.find(opening);
  while (at != std::string::npos) {
    std::size_t next = at + 1;
    // The property's lines end where a line indented less, or another property, begins.
    while ((next = Text.find('\n', next)) != std::string::npos) {
      std::size_t indent = Text.find_first_not_of(' ', next + 1);
      if (indent == std::string::npos) break;
      if (indent - next - 1 < 3 || (indent - next - 1 == 3 && Text.compare(indent, 2, "</") != 0))
        break;
      ++next;
    }
    std::size_t end = next == std::string::npos ? Text.size() : next;
    std::size_t name = at + opening.size();
    if (Text[name] != '/')
      for (std::size_t i = 0; i < All.size(); ++i) {
        const std::string& path = All[i].second;
        if (Text.compare(name, path.size(), path) == 0 && name + path.size() < Text.size() &&
            std::strchr(" >/", Text[name + path.size()])) {
          sizes[i] += end - at;
          break;
        }
      }
    at = next == std::string::npos || Text.compare(next, opening.size(), opening) != 0
             ? Text.find(opening, end)
             : next;
  }
  return sizes;
}

// The APP1 segments that carry Xmp in a JPEG file: one packet when it fits in a segment, with
// room to grow in place when there is; else the largest top-level properties go into extended
// XMP (a packet of their own, named in the main one by its MD5 digest, split over segments).
// Text is the metadata as the text of a sidecar (Serialised without a wrapper or padding). Xmp
// is taken apart on the way: it is of no use after.
bool XmpSegments(XmpPtr Xmp, const std::string& Text, std::string& Segments, std::string& Reason) {
  Reason = "the XMP toolkit could not write the tags";
  auto fits = [](const std::string& Packet) {
    return !Packet.empty() && MainSignature.size() + Packet.size() <= MaxSegmentContent;
  };
  // A packet is the text in its wrapper, with padding: when the text alone does not fit, no
  // packet does. The toolkit takes a padding of 0 for its default.
  if (fits(Text))
    for (uint32_t padding : {2048u, 1u}) {
      std::string packet = Serialised(Xmp, 0, padding);
      if (packet.empty()) return false;
      if (fits(packet)) {
        Segments = App1(MainSignature + packet);
        return true;
      }
    }

  // Two independent copies are made smaller (the toolkit's own copy shares the properties with
  // the original): Xmp itself for the main packet, and one read from the text for the extended
  // packet.
  auto all = TopLevel(Xmp);
  std::vector<std::size_t> sizes = PropertySizes(Text, all), order(all.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
  const std::string digestPlaceholder(32, '0');
  std::string prefix = TXmpMeta::Prefix(XmpNote, "xmpNote") + ":HasExtendedXMP";
  std::vector<bool> moved(all.size(), false);
  std::string main, extended;
  // The main packet loses the largest properties, one by one, until it fits.
  XmpPtr standard = Xmp;
  for (std::size_t count = 1; count <= order.size() && main.empty(); ++count) {
    std::size_t going = order[count - 1];
    moved[going] = true;
    xmp_delete_property(standard, all[going].first.c_str(), all[going].second.c_str());
    xmp_set_property(standard, XmpNote.c_str(), prefix.c_str(), digestPlaceholder.c_str(), 0);
    std::string packet = Serialised(standard, XMP_SERIAL_USECOMPACTFORMAT, 1);
    if (fits(packet)) {
      XmpPtr rest = CopyWith(Text, all, moved, true);
      extended =
          rest ? Serialised(rest, XMP_SERIAL_OMITPACKETWRAPPER | XMP_SERIAL_USECOMPACTFORMAT, 0)
               : "";
      if (rest) xmp_free(rest);
      QByteArray digest =
          QCryptographicHash::hash(QByteArray::fromStdString(extended), QCryptographicHash::Md5)
              .toHex()
              .toUpper();
      xmp_set_property(standard, XmpNote.c_str(), prefix.c_str(), digest.constData(), 0);
      main = Serialised(standard, XMP_SERIAL_USECOMPACTFORMAT, 1);
      Segments = App1(MainSignature + main);
      for (std::size_t offset = 0; offset < extended.size(); offset += 65400) {
        std::string head = ExtendedSignature + digest.toStdString();
        for (std::size_t number : {extended.size(), offset})
          for (int shift = 24; shift >= 0; shift -= 8)
            head += static_cast<char>((number >> shift) & 0xFF);
        Segments += App1(head + extended.substr(offset, 65400));
      }
    }
  }
  if (main.empty() || extended.empty() || !fits(main)) {
    Reason = "the tags are too large to go into the photo; save them into the sidecar";
    return false;
  }
  return true;
}

bool ReadWhole(const std::string& Path, std::string& Bytes) {
  std::ifstream file(Path, std::ios::binary);
  if (!file) return false;
  Bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

// The chunks of a WebP file that hold its image (all but the XMP and the extended header, whose
// flags say whether there is XMP), in their order, each with its header; false when the RIFF
// structure does not hold.
bool WebpImageChunks(const std::string& Bytes, std::vector<std::string>& Chunks) {
  if (Bytes.size() < 12 || Bytes.compare(0, 4, "RIFF") != 0 || Bytes.compare(8, 4, "WEBP") != 0)
    return false;
  std::size_t at = 12;
  while (at + 8 <= Bytes.size()) {
    std::size_t size = static_cast<uint8_t>(Bytes[at + 4]) |
                       static_cast<uint8_t>(Bytes[at + 5]) << 8 |
                       static_cast<uint8_t>(Bytes[at + 6]) << 16 |
                       static_cast<std::size_t>(static_cast<uint8_t>(Bytes[at + 7])) << 24;
    std::size_t whole = 8 + size + (size & 1);
    if (whole > Bytes.size() - at) return false;
    std::string id = Bytes.substr(at, 4);
    if (id != "XMP " && id != "VP8X") Chunks.push_back(Bytes.substr(at, whole));
    at += whole;
  }
  return at == Bytes.size();
}

}  // namespace

bool TXmpMeta::CopyProperties(const TXmpMeta& From,
                              const std::vector<std::pair<std::string, std::string>>& Properties) {
  auto all = TopLevel(From.FData->Xmp), mine = TopLevel(FData->Xmp);
  std::vector<bool> chosen(all.size(), false);
  bool any = false;
  for (std::size_t i = 0; i < all.size(); ++i) {
    chosen[i] = std::find(Properties.begin(), Properties.end(), all[i]) != Properties.end() &&
                std::find(mine.begin(), mine.end(), all[i]) == mine.end();
    any = any || chosen[i];
  }
  if (!any) return true;
  // Through the text: the descriptions of the copy go into this metadata's RDF, as those of
  // extended XMP join the main packet.
  XmpPtr copy =
      CopyWith(Serialised(From.FData->Xmp, XMP_SERIAL_OMITPACKETWRAPPER, 0), all, chosen, true);
  if (!copy) return false;
  std::string extra = Serialised(copy, XMP_SERIAL_OMITPACKETWRAPPER, 0);
  xmp_free(copy);
  std::string text = Serialised(FData->Xmp, XMP_SERIAL_OMITPACKETWRAPPER, 0);
  std::string joined = Joined(text, extra);
  if (extra.empty() || joined == text) return false;
  XmpPtr merged = xmp_new(joined.data(), joined.size());
  if (!merged) return false;
  xmp_free(FData->Xmp);
  FData->Xmp = merged;
  return true;
}

bool TXmpMeta::EditJpeg(std::string& Bytes, const std::function<void(TXmpMeta&)>& Edit,
                        std::string& Reason, std::unique_ptr<TXmpMeta>* Written) {
  std::vector<TSegment> segments;
  if (!JpegSegments(Bytes, segments)) {
    Reason = "the photo is not a JPEG file that can be read";
    return false;
  }
  const TSegment* main = nullptr;
  for (const TSegment& segment : segments)
    if (!main && Opens(Bytes, segment, MainSignature)) main = &segment;
  std::unique_ptr<TXmpMeta> meta;
  if (main) {
    std::size_t start = main->Offset + 4 + MainSignature.size();
    std::string text = Bytes.substr(start, main->Offset + main->Length - start);
    std::string prefix = Prefix(XmpNote, "xmpNote"), why;
    meta = FromText(text, &why);
    auto guid = meta ? meta->Value(XmpNote, prefix + ":HasExtendedXMP") : std::nullopt;
    if (guid && guid->size() == 32) {
      std::string extended = ExtendedXmp(Bytes, segments, *guid);
      if (!extended.empty()) meta = FromText(Joined(text, extended), &why);
      if (meta) meta->Delete(XmpNote, prefix + ":HasExtendedXMP");
    }
    if (!meta) {
      Reason = why == TooDeeplyNested ? std::string("the photo's ") + TooDeeplyNested
                                      : "the photo's XMP is not well-formed";
      return false;
    }
  } else {
    meta = Empty();
  }
  Edit(*meta);
  XmpPtr copy = nullptr;
  std::string text = ReadBackText(meta->FData->Xmp, XMP_SERIAL_OMITPACKETWRAPPER, 0, &copy);
  if (text.empty()) {
    Reason = NotReadBack;
    return false;
  }

  auto back = std::make_unique<TXmpData>();
  back->Xmp = copy;
  std::string segment;
  if (!XmpSegments(meta->FData->Xmp, text, segment, Reason)) return false;
  if (Written) *Written = std::unique_ptr<TXmpMeta>(new TXmpMeta(std::move(back)));

  // The new packet takes the old one's place, or comes after the leading JFIF and Exif segments.
  std::size_t insert = 2;
  for (const TSegment& s : segments) {
    if (s.Marker != 0xE0 && !(s.Marker == 0xE1 && !Opens(Bytes, s, MainSignature) &&
                              !Opens(Bytes, s, ExtendedSignature)))
      break;
    insert = s.Offset + s.Length;
  }
  if (main) insert = main->Offset;
  std::string result = Bytes.substr(0, 2);
  std::size_t copied = 2;
  bool inserted = false;
  auto copyTo = [&](std::size_t End) {
    if (!inserted && copied <= insert && insert <= End) {
      result.append(Bytes, copied, insert - copied);
      result += segment;
      copied = insert;
      inserted = true;
    }
    result.append(Bytes, copied, End - copied);
    copied = End;
  };
  for (const TSegment& s : segments) {
    if (!Opens(Bytes, s, MainSignature) && !Opens(Bytes, s, ExtendedSignature)) continue;
    copyTo(s.Offset);
    copied = s.Offset + s.Length;
  }
  copyTo(Bytes.size());
  Bytes = std::move(result);
  return true;
}

namespace {

// The lines of Text but its namespace declarations, sorted: the same for two serialisations
// that differ only in the order of the fields of their structures and of the namespaces they
// declare.
std::vector<std::string> SortedLines(const std::string& Text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < Text.size()) {
    std::size_t end = Text.find('\n', start);
    if (end == std::string::npos) end = Text.size();
    std::string line = Text.substr(start, end - start);
    start = end + 1;
    if (line.find_first_not_of(' ') != std::string::npos &&
        line.compare(line.find_first_not_of(' '), 6, "xmlns:") == 0)
      continue;
    lines.push_back(std::move(line));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace

bool TXmpMeta::EditFile(const std::string& Path, const std::function<void(TXmpMeta&)>& Edit,
                        std::string& Reason) {
  StartToolkit();
  std::string bytes;
  if (!ReadWhole(Path, bytes)) {
    Reason = "the photo could not be read";
    return false;
  }
  if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xD8") == 0) {
    if (!EditJpeg(bytes, Edit, Reason)) return false;
    return WriteFileBytes(Path, bytes, Reason);
  }
  if (!TakesTagsInside(bytes, Reason)) return false;
  // Other formats through the toolkit's own handlers, which parse what the file holds.
  if (FileNestsTooDeeply(Path)) {
    Reason = std::string("the photo's ") + TooDeeplyNested;
    return false;
  }
  auto failed = [&Reason](const char* What) {
    Reason = std::string(What) + " (XMP toolkit error " + std::to_string(xmp_get_error()) + ")";
    return false;
  };
  XmpFilePtr file = xmp_files_open_new(
      Path.c_str(), static_cast<XmpOpenFileOptions>(XMP_OPEN_FORUPDATE | XMP_OPEN_ONLYXMP));
  if (!file) return failed("the file cannot be opened for its XMP");
  std::unique_ptr<TXmpMeta> meta(new TXmpMeta(std::make_unique<TXmpData>()));
  meta->FData->Xmp = xmp_files_get_new_xmp(file);
  if (!meta->FData->Xmp) meta->FData->Xmp = xmp_new_empty();
  bool readsBack = false, written = false;
  if (meta->FData->Xmp) {
    Edit(*meta);
    readsBack = meta->ReadsBack();
    written = readsBack && xmp_files_can_put_xmp(file, meta->FData->Xmp) &&
              xmp_files_put_xmp(file, meta->FData->Xmp);
  }
  if (!written) {
    xmp_files_close(file, XMP_CLOSE_NOOPTION);
    xmp_files_free(file);
    if (meta->FData->Xmp && !readsBack) {
      Reason = NotReadBack;
      return false;
    }
    return failed("the file cannot take this XMP");
  }
  bool closed = xmp_files_close(file, XMP_CLOSE_NOOPTION);
  xmp_files_free(file);
  if (!closed) return failed("the XMP could not be written into the file");
  // The toolkit's handlers may take a damaged file and leave the XMP where no reader finds it,
  // so a save counts only when the file gives back what was put into it: each of its lines, in
  // whatever order the handler wrote a structure's fields, beside what the handler adds from
  // the file's own metadata (a TIFF's tags).
  std::unique_ptr<TXmpMeta> back = FromFile(Path);
  std::vector<std::string> put = SortedLines(meta->Text()), got;
  if (back) got = SortedLines(back->Text());
  if (!back || !std::includes(got.begin(), got.end(), put.begin(), put.end())) {
    Reason = "the XMP written into the file does not read back from it (is the photo damaged?)";
    return false;
  }
  if (PhotoFormatOf(bytes) == TPhotoFormat::Webp) {
    std::string after;
    std::vector<std::string> before, now;
    if (!ReadWhole(Path, after) || !WebpImageChunks(bytes, before) ||
        !WebpImageChunks(after, now) || before != now) {
      Reason =
          "the XMP toolkit would have changed the WebP photo's image; the tags go into the "
          "sidecar instead";
      return false;
    }
  }
  return true;
}
