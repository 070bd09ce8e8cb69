#include "PngInflated.h"

#include <zlib.h>

#include <cstring>

namespace {

// The most a queue holds: blocks of the largest stored size, about half a megabyte in all.
constexpr std::size_t MaxQueued = 8;
constexpr std::size_t BlockBytes = 65535;

uint32_t Number(const std::string& Bytes, std::size_t At) {
  return static_cast<uint32_t>(static_cast<uint8_t>(Bytes[At])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(Bytes[At + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(Bytes[At + 2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(Bytes[At + 3]));
}

void AppendNumber(std::string& Bytes, uint32_t Value) {
  for (int shift = 24; shift >= 0; shift -= 8) Bytes += static_cast<char>((Value >> shift) & 0xFF);
}

// Whether the chunk at At (its whole length within Bytes) has the checksum it carries.
bool ChecksumHolds(const std::string& Bytes, std::size_t At, uint32_t Length) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32_z(crc, reinterpret_cast<const Bytef*>(Bytes.data() + At + 4), Length + 4);
  return static_cast<uint32_t>(crc) == Number(Bytes, At + 8 + Length);
}

}  // namespace

TInflatedPng::TInflatedPng(const std::string& Bytes) : FBytes(Bytes), FWorker([this] { Work(); }) {}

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

void TInflatedPng::Work() {
  auto finish = [this](std::string Problem) {
    {
      std::lock_guard<std::mutex> lock(FLock);
      FProblem = std::move(Problem);
      FEnded = true;
    }
    FChanged.notify_all();
  };
  // What this does not take apart (no signature, a chunk cut short or out of range, a file
  // without image data) goes to the reader as it is, which says what is wrong.
  std::size_t at = std::min<std::size_t>(8, FBytes.size());
  if (!Put(FBytes.substr(0, at))) return;
  auto rest = [&] {
    if (at < FBytes.size()) Put(FBytes.substr(at));
    finish("");
  };
  auto whole = [&](uint32_t& Length) {
    if (FBytes.size() - at < 12) return false;
    Length = Number(FBytes, at);
    return Length <= 0x7FFFFFFFu && FBytes.size() - at - 12 >= Length;
  };
  uint32_t length = 0;
  // The chunks before the image data, as they are; the reader checks those it may do without,
  // and the header and palette are checked here.
  for (;;) {
    if (!whole(length)) return rest();
    std::string type = FBytes.substr(at + 4, 4);
    if (type == "IDAT") break;
    if (!(type[0] & 0x20) && !ChecksumHolds(FBytes, at, length))
      return finish(type + ": CRC error");
    if (!Put(FBytes.substr(at, 12 + std::size_t{length}))) return;
    at += 12 + std::size_t{length};
    if (type == "IEND") return finish("");
  }

  z_stream stream{};
  if (inflateInit2(&stream, 15) != Z_OK) return finish("out of memory");
  std::string block(BlockBytes, '\0');
  std::size_t filled = 0;
  bool first = true, ended = false;
  // A stored block of the first Count bytes of block; the last one carries the checksum of all.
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
  while (!ended && FBytes.size() - at >= 8 && FBytes.compare(at + 4, 4, "IDAT") == 0) {
    // A file cut short in a chunk shows what its part holds, unchecked, and ends there.
    length = FBytes.size() - at >= 12 ? Number(FBytes, at) : 0;
    if (length > 0x7FFFFFFFu) {
      problem = "IDAT: invalid chunk length";
      break;
    }
    bool cut = !whole(length);
    if (!cut && !ChecksumHolds(FBytes, at, length)) {
      problem = "IDAT: CRC error";
      break;
    }
    std::size_t available = cut ? FBytes.size() - at - 8 : length;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(FBytes.data() + at + 8));
    stream.avail_in = static_cast<uInt>(available);
    at = cut ? FBytes.size() : at + 12 + std::size_t{length};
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
    if (!problem.empty()) break;
  }
  // What was inflated before the image data broke off or went wrong still shows.
  if (filled > 0 && !stored(filled, false)) return static_cast<void>(inflateEnd(&stream));
  if (ended && !stored(0, true)) return static_cast<void>(inflateEnd(&stream));
  inflateEnd(&stream);
  if (!problem.empty()) return finish(problem);
  // The chunks after the image data change nothing shown; a file cut short in its image data
  // ends there.
  if (ended || whole(length)) Put(std::string("\0\0\0\0IEND\0\0\0\0", 12));
  finish("");
}
