/*
 * Tests the key buffer by pushing keys in and reading them back as bytes, and the console by
 * capturing what it prints. A plain key gives one byte, an extended key a zero and then its scan
 * code. Each test installs the scripted machine first and counts on finding the buffer empty.
 */
#include "machine/dos/keyboard.h"

#include <gtest/gtest.h>

#include <string>

#include "backends/scripted/scripted.h"
#include "machine/dos/text.h"

namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { scripted::InstallMachine(); }

  // Every byte waiting now.
  static std::string Drain() {
    // KeyPressed must stay true between the zero and the scan code, or this loop would stop
    // halfway through an extended key.
    std::string bytes;
    while (machine::KeyPressed()) bytes.push_back(machine::ReadKey());
    return bytes;
  }
};

TEST_F(KeyboardTest, ExtendedKeyComesAsZeroThenScanCode) {
  machine::PushKey('a');
  machine::PushExtendedKey(machine::kScanLeft);
  machine::PushKey('+');
  // The length is given because the literal holds a zero byte; without it the string would end
  // after "a". K is the scan code of the left arrow, 0x4B.
  EXPECT_EQ(Drain(), std::string("a\0K+", 4));
}

TEST_F(KeyboardTest, KeyPressedLeavesTheKeyWaiting) {
  EXPECT_FALSE(machine::KeyPressed());
  machine::PushKey('x');
  EXPECT_TRUE(machine::KeyPressed());
  EXPECT_TRUE(machine::KeyPressed());
  EXPECT_EQ(machine::ReadKey(), 'x');
  EXPECT_FALSE(machine::KeyPressed());
}

// The buffer holds 15 keys; an extended key takes one place, not two.
TEST_F(KeyboardTest, FullBufferDropsNewKeys) {
  for (int i = 0; i < 14; ++i) machine::PushKey(static_cast<std::uint8_t>('a' + i));
  // This is the fifteenth key and still fits. The two after it are dropped whole, so 15 keys come
  // out as 16 bytes.
  machine::PushExtendedKey(machine::kScanF1);
  machine::PushKey('!');
  machine::PushExtendedKey(machine::kScanDown);
  EXPECT_EQ(Drain(), std::string("abcdefghijklmn") + std::string("\0;", 2));
  // Room again once read.
  machine::PushKey('z');
  EXPECT_EQ(Drain(), "z");
}

TEST_F(KeyboardTest, FlushDiscardsEverythingWaiting) {
  machine::PushExtendedKey(machine::kScanUp);
  machine::PushKey('q');
  // The scan code is still owed at this point. The flush must drop it too, or it would come out
  // ahead of the 'r'.
  EXPECT_EQ(machine::ReadKey(), '\0');  // half of the extended key read
  machine::FlushKeyBuffer();
  EXPECT_FALSE(machine::KeyPressed());
  machine::PushKey('r');
  EXPECT_EQ(Drain(), "r");
}

TEST_F(KeyboardTest, TextModeConsoleWritesUtf8ToTheTerminal) {
  ::testing::internal::CaptureStdout();
  machine::WriteText(machine::Cp437("Maus nicht (richtig) installiert !  -  Muß"));
  machine::WriteLine(machine::Cp437(" abbrechen ä"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Maus nicht (richtig) installiert !  -  Muß abbrechen ä\n");
}

}  // namespace
