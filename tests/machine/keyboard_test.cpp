/*
 * Pushes keys into the keyboard buffer as a device would and reads them back byte by byte as a
 * program would. The tests share one global buffer, which installing the scripted machine before
 * each test leaves empty. The last test instead captures standard output to check that CP437 text
 * reaches the terminal as UTF-8.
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
    std::string bytes;
    while (platform::KeyPressed()) bytes.push_back(platform::ReadKey());
    return bytes;
  }
};

TEST_F(KeyboardTest, ExtendedKeyComesAsZeroThenScanCode) {
  platform::PushKey('a');
  platform::PushExtendedKey(platform::kScanLeft);
  platform::PushKey('+');
  // The length is given because the string contains a zero byte, which would otherwise end it
  // after "a".
  EXPECT_EQ(Drain(), std::string("a\0K+", 4));
}

TEST_F(KeyboardTest, KeyPressedLeavesTheKeyWaiting) {
  EXPECT_FALSE(platform::KeyPressed());
  platform::PushKey('x');
  EXPECT_TRUE(platform::KeyPressed());
  EXPECT_TRUE(platform::KeyPressed());
  EXPECT_EQ(platform::ReadKey(), 'x');
  EXPECT_FALSE(platform::KeyPressed());
}

// The buffer holds 15 keys; an extended key takes one place, not two.
TEST_F(KeyboardTest, FullBufferDropsNewKeys) {
  for (int i = 0; i < 14; ++i) platform::PushKey(static_cast<std::uint8_t>('a' + i));
  platform::PushExtendedKey(platform::kScanF1);
  platform::PushKey('!');
  platform::PushExtendedKey(platform::kScanDown);
  // Fourteen letters and F1 fill the 15 places. The later Down key is dropped whole, without
  // leaving a stray zero byte.
  EXPECT_EQ(Drain(), std::string("abcdefghijklmn") + std::string("\0;", 2));
  // Room again once read.
  platform::PushKey('z');
  EXPECT_EQ(Drain(), "z");
}

TEST_F(KeyboardTest, FlushDiscardsEverythingWaiting) {
  platform::PushExtendedKey(platform::kScanUp);
  platform::PushKey('q');
  // The scan code is still pending here, so the flush has to discard it along with the 'q'.
  EXPECT_EQ(platform::ReadKey(), '\0');  // half of the extended key read
  platform::FlushKeyBuffer();
  EXPECT_FALSE(platform::KeyPressed());
  platform::PushKey('r');
  EXPECT_EQ(Drain(), "r");
}

TEST_F(KeyboardTest, TextModeConsoleWritesUtf8ToTheTerminal) {
  ::testing::internal::CaptureStdout();
  platform::WriteText(platform::Cp437("Maus nicht (richtig) installiert !  -  Muß"));
  platform::WriteLine(platform::Cp437(" abbrechen ä"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Maus nicht (richtig) installiert !  -  Muß abbrechen ä\n");
}

}  // namespace
