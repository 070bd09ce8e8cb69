#include "PngInflated.h"

#include <zlib.h>

#include <cstring>

namespace {

// The most a queue holds: blocks of the largest stored size, about half a megabyte in all.
constexpr std::size_t MaxQueued = 8;
constexpr std::size_t BlockBytes = 65535;

uint32_t Number(std::string_view Bytes, std::size_t At) {
  return static_cast<uint32_t>(static_cast<uint8_t>(Bytes[At])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(Bytes[At + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(Bytes[At + 2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(Bytes[At + 3]));
}

void AppendNumber(std::string& Bytes, uint32_t Value) {
  for (int shift = 24; shift >= 0; shift -= 8) Bytes += static_cast<char>((Value >> shift) & 0xFF);
}

}  // namespace

TInflatedPng::TInflatedPng(const std::string& Bytes)
    : FBytes(&Bytes), FWorker([this] { Work(); }) {}

TInflatedPng::TInflatedPng(const TOpenFile& File) : FFile(&File), FWorker([this] { Work(); }) {}

TInflatedPng::~TInflatedPng() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStopped = true;
  }
  FChanged.notify_all();
  FWorker.join();
}

bool TInflatedPng::Read(uint8_t* Data, std::size_t Length) {
  while (Length > 0) {
    if (FAt == FCurrent.size()) {
      std::unique_lock<std::mutex> lock(FLock);
      FChanged.wait(lock, [this] { return !FQueue.empty() || FEnded; });
      if (FQueue.empty()) return false;
      if (FFree.size() < MaxQueued) FFree.push_back(std::move(FCurrent));
      FCurrent = std::move(FQueue.front());
      FQueue.pop_front();
      FAt = 0;
      lock.unlock();
      FChanged.notify_all();
      continue;
    }
    std::size_t count = std::min(Length, FCurrent.size() - FAt);
    std::memcpy(Data, FCurrent.data() + FAt, count);
    FAt += count;
    Data += count;
    Length -= count;
  }
  return true;
}

std::string TInflatedPng::Problem() {
  std::lock_guard<std::mutex> lock(FLock);
  return FProblem;
}

bool TInflatedPng::Put(std::string Bytes) {
  std::unique_lock<std::mutex> lock(FLock);
  FChanged.wait(lock, [this] { return FQueue.size() < MaxQueued || FStopped; });
  if (FStopped) return false;
  FQueue.push_back(std::move(Bytes));
  lock.unlock();
  FChanged.notify_all();
  return true;
}

std::string TInflatedPng::Recycled() {
  std::lock_guard<std::mutex> lock(FLock);
  if (FFree.empty()) return {};
  std::string bytes = std::move(FFree.back());
  FFree.pop_back();
  bytes.clear();
  return bytes;
}

std::string_view TInflatedPng::Take(std::size_t Length) {
  if (FBytes) {
    std::size_t at = std::min(FOffset, FBytes->size());
    std::string_view taken(FBytes->data() + at, std::min(Length, FBytes->size() - at));
    FOffset += taken.size();
    return taken;
  }
  FTaken.resize(Length);
  FTaken.resize(FFile->ReadAt(FOffset, FTaken.data(), Length));
  FOffset += FTaken.size();
  return FTaken;
}

void TInflatedPng::Work() {
  auto finish = [this](std::string Problem) {
    {
      std::lock_guard<std::mutex> lock(FLock);
      FProblem = std::move(Problem);
      FEnded = true;
    }
    FChanged.notify_all();
  };
  // The file is taken in pieces of at most this many bytes.
  constexpr std::size_t Piece = std::size_t{1} << 18;
  // What this does not take apart (no signature, a chunk cut short or out of range, a file
  // without image data) goes to the reader as it is, which says what is wrong.
  std::string_view taken = Take(8);
  if (!Put(std::string(taken)) || taken.size() < 8) return finish("");
  std::string header;
  uint32_t length = 0;
  auto nextHeader = [&] {
    header = Take(8);
    if (header.size() < 8) return false;
    length = Number(header, 0);
    return true;
  };
  // The chunks before the image data, as they are; the reader checks those it may do without,
  // and the header and palette are checked here.
  for (;;) {
    if (!nextHeader()) {
      Put(header);
      return finish("");
    }
    if (header.compare(4, 4, "IDAT") == 0 && length <= 0x7FFFFFFFu) break;
    bool critical = !(header[4] & 0x20);
    if (!Put(header)) return;
    if (length > 0x7FFFFFFFu) return finish("");
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(header.data() + 4), 4);
    for (std::size_t left = length; left > 0;) {
      taken = Take(std::min(left, Piece));
      if (taken.empty()) return finish("");
      crc = crc32_z(crc, reinterpret_cast<const Bytef*>(taken.data()), taken.size());
      left -= taken.size();
      if (!Put(std::string(taken))) return;
    }
    taken = Take(4);
    std::string stated(taken);
    if (critical && (stated.size() < 4 || Number(stated, 0) != static_cast<uint32_t>(crc)))
      return finish(header.substr(4, 4) + ": CRC error");
    if (!Put(std::move(stated))) return;
    if (header.compare(4, 4, "IEND") == 0) return finish("");
  }

  z_stream stream{};
  if (inflateInit2(&stream, 15) != Z_OK) return finish("out of memory");
  std::string block(BlockBytes, '\0');
  std::size_t filled = 0;
  bool first = true, ended = false, cut = false;
  // Each in an IDAT chunk of its own, its checksum left zero: the worker has checked the file's.
  auto stored = [&](std::size_t Count, bool Last) {
    std::string chunk = Recycled();
    chunk.reserve(Count + 23);
    AppendNumber(chunk, static_cast<uint32_t>((first ? 2 : 0) + 5 + Count + (Last ? 4 : 0)));
    chunk += "IDAT";
    if (first) chunk += "\x78\x01";
    first = false;
    chunk += static_cast<char>(Last ? 1 : 0);
    for (std::size_t value : {Count, ~Count & 0xFFFF}) {
      chunk += static_cast<char>(value & 0xFF);
      chunk += static_cast<char>((value >> 8) & 0xFF);
    }
    chunk.append(block, 0, Count);
    if (Last) AppendNumber(chunk, static_cast<uint32_t>(stream.adler));
    AppendNumber(chunk, 0);
    return Put(std::move(chunk));
  };
  std::string problem;
  // The image data, chunk by chunk: inflated as they are read, each chunk's checksum checked at
  // its end as a reader does. A file cut short shows what it holds and ends there.
  for (bool more = true; more && problem.empty() && !ended && !cut;) {
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(header.data() + 4), 4);
    for (std::size_t left = length; left > 0 && problem.empty() && !ended;) {
      taken = Take(std::min(left, Piece));
      if (taken.empty()) {
        cut = true;
        break;
      }
      left -= taken.size();
      crc = crc32_z(crc, reinterpret_cast<const Bytef*>(taken.data()), taken.size());
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(taken.data()));
      stream.avail_in = static_cast<uInt>(taken.size());
      while (stream.avail_in > 0 && !ended && problem.empty()) {
        stream.next_out = reinterpret_cast<Bytef*>(block.data() + filled);
        stream.avail_out = static_cast<uInt>(BlockBytes - filled);
        int status = inflate(&stream, Z_NO_FLUSH);
        filled = BlockBytes - stream.avail_out;
        if (status == Z_STREAM_END)
          ended = true;
        else if (status != Z_OK)
          problem = std::string("IDAT: ") + (stream.msg ? stream.msg : "damaged data");
        if (filled == BlockBytes || ended || !problem.empty()) {
          if (filled > 0 && !stored(filled, false)) return static_cast<void>(inflateEnd(&stream));
          filled = 0;
        }
      }
      // The rest of a chunk whose stream has ended is still checked.
      if (ended && left > 0) {
        for (; left > 0; left -= taken.size()) {
          taken = Take(std::min(left, Piece));
          if (taken.empty()) break;
          crc = crc32_z(crc, reinterpret_cast<const Bytef*>(taken.data()), taken.size());
        }
        cut = left > 0;
      }
    }
    if (cut || !problem.empty()) break;
    taken = Take(4);
    if (taken.size() < 4) {
      cut = true;
      break;
    }
    if (Number(taken, 0) != static_cast<uint32_t>(crc)) {
      problem = "IDAT: CRC error";
      break;
    }
    more = !ended && nextHeader() && header.compare(4, 4, "IDAT") == 0 && length <= 0x7FFFFFFFu;
    if (!more && !ended && header.size() < 8) cut = true;
  }
  // What was inflated before the image data broke off or went wrong still shows.
  if (filled > 0 && !stored(filled, false)) return static_cast<void>(inflateEnd(&stream));
  if (ended && !stored(0, true)) return static_cast<void>(inflateEnd(&stream));
  inflateEnd(&stream);
  if (!problem.empty()) return finish(problem);
  // The chunks after the image data change nothing shown; a file cut short in its image data
  // ends there.
  if (!cut) Put(std::string("\0\0\0\0IEND\0\0\0\0", 12));
  finish("");
}
