#pragma once

// A PNG file's image data inflated on a worker thread while the caller's thread unfilters and
// reduces the rows: the two halves of a PNG's decoding run side by side on two cores. The
// caller's PNG reader reads the file re-stored, its image data uncompressed in deflate's stored
// blocks, after the worker has checked them as a reader would (each chunk's checksum, the zlib
// stream's own). The queue between the two is bounded, and a file is read as the worker goes, so
// that memory stays that of a few blocks whatever the photo's size.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "PhotoFile.h"

class TInflatedPng {
 public:
  // Starts inflating the PNG file in Bytes, or in the open File, either of which outlives this.
  explicit TInflatedPng(const std::string& Bytes);
  explicit TInflatedPng(const TOpenFile& File);
  ~TInflatedPng();
  TInflatedPng(const TInflatedPng&) = delete;
  TInflatedPng& operator=(const TInflatedPng&) = delete;

  // Copies the next Length bytes of the re-stored file into Data; false when it ends first.
  bool Read(uint8_t* Data, std::size_t Length);
  // What made the file end early, as a PNG reader says it ("IDAT: CRC error"); empty when the
  // file itself ended.
  std::string Problem();

 private:
  void Work();
  // The next Length bytes of the file (fewer at its end), valid until the next call.
  std::string_view Take(std::size_t Length);
  // Queues Bytes for the reader, waiting while the queue is full; false when stopped.
  bool Put(std::string Bytes);
  // An empty string to build a block in: one the reader is done with, so that the blocks'
  // memory is taken once, not once a block.
  std::string Recycled();

  const std::string* FBytes = nullptr;
  const TOpenFile* FFile = nullptr;
  std::size_t FOffset = 0;  // of the next byte Take gives
  std::string FTaken;       // what Take read from the file
  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<std::string> FQueue;
  std::deque<std::string> FFree;  // blocks read, for Recycled
  bool FEnded = false;            // the worker has queued all it will
  bool FStopped = false;          // the reader has gone: the worker stops
  std::string FProblem;
  // The block being read, and how far.
  std::string FCurrent;
  std::size_t FAt = 0;
  std::thread FWorker;
};
