#pragma once

// The operating-system services the program rests on, in the shape of the classic desktop API:
// the physical mouse-button state and the key codes, the running program's path, profile-file
// reading, the system colour palette, the bell, the millisecond clock, sleeping and thread pause
// counting.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

constexpr int VK_LBUTTON = 1;
constexpr int VK_RBUTTON = 2;
constexpr int VK_MBUTTON = 4;

// Keys, by their virtual-key codes; a letter key's code is its capital letter.
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;  // Page Up
constexpr int VK_NEXT = 0x22;   // Page Down
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_APPS = 0x5D;  // the Menu key
constexpr int VK_F1 = 0x70;
constexpr int VK_F2 = 0x71;
constexpr int VK_F10 = 0x79;
constexpr int VK_F11 = 0x7A;
// The keypad's plus and minus, and the main keyboard's plus (also its equals sign) and minus;
// the digits are their characters, '0' to '9'.
constexpr int VK_ADD = 0x6B;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_OEM_PLUS = 0xBB;
constexpr int VK_OEM_MINUS = 0xBD;

// The state of a mouse button at the moment of the call, asked of the display server. The most
// significant bit of the result is set exactly while the button is down.
int16_t GetAsyncKeyState(int vKey);

// Replaces the display-server query of GetAsyncKeyState (tests); an empty function restores it.
void SetAsyncKeyStateSource(std::function<int16_t(int vKey)> source);

// True when the display server named by the environment answers.
bool DisplayReachable();
// True when the Wayland compositor named by the environment (WAYLAND_DISPLAY, a socket name in
// XDG_RUNTIME_DIR or a full path) takes connections.
bool WaylandDisplayReachable();

// What to do when the connection to the display server breaks; it must not return. Without
// one, the process ends with status 1.
void SetDisplayLostHandler(void (*handler)());

// The full path of the running program's file, as the kernel knows it.
std::string GetModuleFileName();

// Reads the text under `key` in section `section` of the profile file `fileName` into `buffer`
// (at most size - 1 bytes and a terminating NUL) and returns the number of bytes stored before
// the NUL. Gives `def`, trailing spaces dropped, when the file, the section or the key is missing
// or the file cannot be read. Opens regular files only and never writes. A file that starts with
// the UTF-16 little-endian byte-order mark is read as UTF-16 and gives UTF-8 bytes.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* def,
                                 char* buffer, uint32_t size, const char* fileName);

// How the bytes of a text are to be read: the program's own texts are code page 1250; a text
// read from a file may be UTF-8.
enum class TTextEncoding { CodePage1250, Utf8 };

// A text read from a profile file: its bytes and how to read them.
struct TProfileText {
  std::string Text;
  TTextEncoding Encoding = TTextEncoding::CodePage1250;
  bool operator==(const TProfileText&) const = default;
};

// Reads the text under `key` by the rules of GetPrivateProfileString, as a buffer of `size`
// characters (the NUL included) holds it, and says how its bytes are to be read:
//  - a file that starts with the UTF-8 byte-order mark holds UTF-8; in a file without a mark, a
//    value that is entirely well-formed UTF-8 with at least one multi-byte sequence is UTF-8, and
//    any other value code page 1250 (only the bytes kept count, and a sequence the cut splits);
//  - the value is cut to size - 1 bytes as stored; in a UTF-8 value a sequence that the cut
//    splits is dropped;
//  - a file that starts with the UTF-16 little-endian mark gives UTF-8, cut to size - 1 UTF-16
//    code units, never between the two halves of a surrogate pair;
//  - the default (trailing spaces dropped, cut to size - 1 bytes) is code page 1250.
// Section and key names are compared with the file's names as UTF-8 in a UTF-16 file.
TProfileText ReadProfileText(const char* section, const char* key, const char* def, uint32_t size,
                             const char* fileName);

// The classic desktop palette: the colour of system colour `index` as 0x00BBGGRR (0 for an
// index outside the palette).
uint32_t GetSysColor(int index);

// Large blocks of memory (128 kB and more) go back to the system when they are freed, however
// large the blocks freed before: the C library would otherwise raise that limit after each large
// block freed and keep the memory of blocks up to that size (a photo's bytes read again for
// each detail decoded, say) for the rest of the run.
void ReturnLargeBlocksWhenFreed();

// Rings the display's bell (type 0: the default sound).
void MessageBeep(unsigned type);

// Replaces what MessageBeep does (tests); an empty function restores the bell.
void SetMessageBeepSink(std::function<void(unsigned type)> sink);

// Milliseconds since some fixed moment, wrapping around after 2^32.
uint32_t GetTickCount();

// Replaces the clock of GetTickCount (tests); an empty function restores it.
void SetTickCountSource(std::function<uint32_t()> source);

// Suspends the calling thread for `ms` milliseconds.
void Sleep(uint32_t ms);

// Pause counting for one worker thread, as the system counts thread suspensions: each Suspend
// adds one, each Resume takes one away (never below 0), and the worker runs only at 0.
class TPauseCount {
 public:
  // Both return the count before the call.
  int Suspend();
  int Resume();
  int Count() const;

  // Blocks the worker while the count is above 0, until `stop` returns true. `stop` is checked
  // whenever Resume or Wake is called.
  void WaitWhilePaused(const std::function<bool()>& stop);

  // Wakes a worker blocked in WaitWhilePaused so that it checks `stop` again.
  void Wake();

 private:
  mutable std::mutex FLock;
  std::condition_variable FChanged;
  int FCount = 0;
};
