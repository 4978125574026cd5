// The keyboard buffer and the console (Crt) operations: CP437 key bytes, an
// extended key as 0 followed by its scan code.
#pragma once

#include <cstdint>
#include <string_view>

namespace machine {

// The key bytes of the plain keys the program reacts to by name.
inline constexpr std::uint8_t kExtendedKey = 0;  // the next byte is a scan code
inline constexpr std::uint8_t kBackspaceKey = 8;
inline constexpr std::uint8_t kTabKey = 9;
inline constexpr std::uint8_t kEnterKey = 13;
inline constexpr std::uint8_t kEscapeKey = 27;

// Scan codes of the extended keys.
inline constexpr std::uint8_t kScanUp = 72;
inline constexpr std::uint8_t kScanLeft = 75;
inline constexpr std::uint8_t kScanRight = 77;
inline constexpr std::uint8_t kScanDown = 80;
inline constexpr std::uint8_t kScanHome = 71;
inline constexpr std::uint8_t kScanEnd = 79;
inline constexpr std::uint8_t kScanPgUp = 73;
inline constexpr std::uint8_t kScanPgDn = 81;
inline constexpr std::uint8_t kScanIns = 82;
inline constexpr std::uint8_t kScanDel = 83;
inline constexpr std::uint8_t kScanF1 = 59;  // F1..F10 are 59..68

// True when a key is waiting; the key stays in the buffer. Also a point at
// which the screen is shown and input is collected.
bool KeyPressed();
// Waits for a key and takes it. An extended key gives 0, then its scan code.
char ReadKey();
// Discards every key waiting now (the BIOS buffer's head set to its tail).
void FlushKeyBuffer();

// For backends: put keys into the buffer. A full buffer (15 keys, like the
// BIOS's) drops the key.
void PushKey(std::uint8_t cp437);
void PushExtendedKey(std::uint8_t scan_code);
void ResetKeyboardState();

// While one exists the program reads typed text (an input field, the formula
// form); the backend hears of the first's start and the last's end.
class TextEntry {
 public:
  TextEntry();
  ~TextEntry();
  TextEntry(const TextEntry&) = delete;
  TextEntry& operator=(const TextEntry&) = delete;
};

// Console text. In text mode it goes to standard output (as UTF-8); in
// graphics mode, after SetDirectVideo(false), it is drawn onto the graphics
// screen at the console cursor's cell, as the BIOS did.
void SetDirectVideo(bool direct);
void ClrScr();
void GotoXY(int column, int row);  // 1-based, within the console window
void Window(int x1, int y1, int x2, int y2);
void WriteText(std::string_view cp437_text);
void WriteLine(std::string_view cp437_text);
// Rows of the text screen the program was started from (25 here).
int TextScreenRows();

// The speaker and time.
void Sound(std::uint16_t hz);
void NoSound();
// A tone that ends by itself after ms milliseconds; returns at once, so a
// click never holds the computation up.
void SoundFor(std::uint16_t hz, std::uint16_t ms);
void Delay(std::uint16_t ms);  // also a point at which the screen is shown
// Milliseconds since start, from the backend's clock (virtual in scripts).
std::uint64_t ClockMs();
// The program's state changes by itself at clock_ms (ClockMs's clock): a
// loop that polls and reads the clock says when its next step is due, and an
// idle poll sleeps no longer than that. The earliest pending moment counts.
void WakeAt(std::uint64_t clock_ms);

}  // namespace machine
