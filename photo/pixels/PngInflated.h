#pragma once

// A PNG file's image data inflated on a worker thread while the caller's thread unfilters and
// reduces the rows: the two halves of a PNG's decoding run side by side on two cores. The
// caller's PNG reader reads the file re-stored, its image data uncompressed in deflate's stored
// blocks, after the worker has checked them as a reader would (each chunk's checksum, the zlib
// stream's own). The queue between the two is bounded, so that memory stays that of a few blocks
// whatever the photo's size.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class TInflatedPng {
 public:
  // Starts inflating the PNG file in Bytes, which outlives this.
  explicit TInflatedPng(const std::string& Bytes);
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
  // Queues Bytes for the reader, waiting while the queue is full; false when stopped.
  bool Put(std::string Bytes);
  // An empty string to build a block in: one the reader is done with, so that the blocks'
  // memory is taken once, not once a block.
  std::string Recycled();

  const std::string& FBytes;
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
