// The files of a recording made a piece at a time, as the page makes them
// between its frames: the same bytes as in one go, and a file that cannot be
// written is kept to be written again.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "machine/backend.h"
#include "machine/graphics/graphics.h"
#include "program/program_fixture.h"
#include "recording/recording.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using program_test::Choose;
using program_test::kLeaveExperiment;
using program_test::Repeat;
using program_test::RunProgram;
using A = menus::MenuAction;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::uint64_t Fnv1a(const std::string& bytes) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (const char c : bytes) h = (h ^ static_cast<std::uint8_t>(c)) * 0x100000001b3u;
  return h;
}

// The files of this run as the writer made them in one go, before it made
// them in pieces: size and FNV-1a.
struct Known {
  const char* suffix;
  std::size_t size;
  std::uint64_t hash;
};
constexpr Known kKnown[] = {{".csv", 56771, 0xc8c297a8e6f12028u},
                            {"-de.csv", 58571, 0xc3898b4d5cfc071cu},
                            {"-xt.png", 34783, 0xa34a0e6944a8ab55u},
                            {".gif", 407071, 0xf3d61053949474b1u},
                            {"-energie.png", 14494, 0xb14756f5f85b07e1u}};

class FileJobs : public scratch::DirTest {
 protected:
  void SetUp() override {
    // 150 images, each with its picture: every file takes many pieces.
    RunProgram(kLeaveExperiment + Choose(A::kPulseFromLeft) +
               "move 300 300\nwait 50\nrecord start\n" + Repeat("key +\nwait 60\n", 150));
    recording::StopRecording();
    ASSERT_EQ(recording::RecordedImageCount(), 150u);
  }
};

// The program draws on its screen between the pieces, as the page's loop
// does; neither the files nor the screen notice the other.
TEST_F(FileJobs, PiecesBetweenFramesGiveTheBytesOfOneGo) {
  ASSERT_EQ(recording::OfferedFiles().size(), std::size(kKnown));
  std::size_t i = 0;
  for (const recording::OfferedFile& offered : recording::OfferedFiles()) {
    const Known& known = kKnown[i++];
    ASSERT_STREQ(offered.suffix, known.suffix);
    recording::FileJob job(offered.file, offered.options);
    int pieces = 1;
    while (!job.Step()) {
      machine::SetFillStyle(machine::kSolidFill, static_cast<std::uint16_t>(pieces % 16));
      machine::Bar(10, 10, 20, 20);
      ++pieces;
    }
    EXPECT_GT(pieces, 2) << offered.suffix;
    const std::vector<std::uint32_t> screen = machine::ComposeRgb(machine::CurrentFrame());
    std::string error;
    ASSERT_TRUE(job.Write(Path(std::string("a") + offered.suffix), error)) << error;
    ASSERT_TRUE(recording::WriteRecording(offered.file, Path(std::string("b") + offered.suffix),
                                          offered.options, error))
        << error;
    EXPECT_EQ(machine::ComposeRgb(machine::CurrentFrame()), screen) << offered.suffix;
    const std::string made = ReadBytes(Path(std::string("a") + offered.suffix));
    EXPECT_EQ(made.size(), known.size) << offered.suffix;
    EXPECT_EQ(Fnv1a(made), known.hash) << offered.suffix;
    EXPECT_EQ(made, ReadBytes(Path(std::string("b") + offered.suffix))) << offered.suffix;
  }
}

TEST_F(FileJobs, AFileThatCannotBeWrittenIsWrittenAgainAsMade) {
  recording::FileJob job(recording::RecordingFile::kGif, {});
  const std::string target = Path("a.gif");
  fs::create_directory(target);  // a folder stands in its place
  std::string error;
  EXPECT_FALSE(job.Write(target, error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(job.Step());  // made already: only the writing is left
  fs::remove(target);
  error.clear();
  ASSERT_TRUE(job.Write(target, error)) << error;
  ASSERT_TRUE(recording::WriteRecording(recording::RecordingFile::kGif, Path("b.gif"), {}, error));
  EXPECT_EQ(ReadBytes(target), ReadBytes(Path("b.gif")));

  // A file that cannot be made is done at once and says why.
  recording::FileOptions options;
  options.elements = {99};
  recording::FileJob probe(recording::RecordingFile::kProbe, options);
  EXPECT_TRUE(probe.Step());
  EXPECT_FALSE(probe.Write(Path("p.png"), error));
  EXPECT_NE(error.find("element 99"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(Path("p.png")));
}

}  // namespace
