// The keyboard buffer. Like the BIOS's ring buffer it holds 15 keys; an
// extended key is one entry that ReadKey hands out as two bytes.
#include "machine/dos/keyboard.h"

#include <array>
#include <cstddef>

#include "machine/backend.h"

namespace machine {

namespace {

constexpr std::size_t kBufferKeys = 15;

struct KeyEntry {
  std::uint8_t code = 0;  // 0 for an extended key
  std::uint8_t scan = 0;  // its scan code
};

struct KeyboardState {
  std::array<KeyEntry, kBufferKeys> ring{};
  std::size_t head = 0;
  std::size_t count = 0;
  // The second byte of an extended key whose 0 ReadKey has already returned.
  bool scan_pending = false;
  std::uint8_t pending_scan = 0;
};

KeyboardState keyboard;
int text_entries = 0;

void Push(KeyEntry entry) {
  NoteInput();
  if (keyboard.count == kBufferKeys) return;  // the BIOS beeps and drops it
  keyboard.ring[(keyboard.head + keyboard.count) % kBufferKeys] = entry;
  ++keyboard.count;
}

bool ByteWaiting() { return keyboard.scan_pending || keyboard.count > 0; }

}  // namespace

bool KeyPressed() {
  SyncPoint();
  return ByteWaiting();
}

char ReadKey() {
  do {
    SyncPoint();
  } while (!ByteWaiting());
  if (keyboard.scan_pending) {
    keyboard.scan_pending = false;
    return static_cast<char>(keyboard.pending_scan);
  }
  const KeyEntry entry = keyboard.ring[keyboard.head];
  keyboard.head = (keyboard.head + 1) % kBufferKeys;
  --keyboard.count;
  if (entry.code == 0) {
    keyboard.scan_pending = true;
    keyboard.pending_scan = entry.scan;
  }
  return static_cast<char>(entry.code);
}

void FlushKeyBuffer() {
  keyboard.head = 0;
  keyboard.count = 0;
  keyboard.scan_pending = false;
}

void PushKey(std::uint8_t cp437) { Push({cp437, 0}); }

void PushExtendedKey(std::uint8_t scan_code) { Push({0, scan_code}); }

TextEntry::TextEntry() {
  if (text_entries++ == 0) CurrentBackend().text_entry(true);
}

TextEntry::~TextEntry() {
  if (--text_entries == 0) CurrentBackend().text_entry(false);
}

void ResetConsoleState();

void ResetKeyboardState() {
  keyboard = KeyboardState{};
  text_entries = 0;
  ResetConsoleState();
}

}  // namespace machine
