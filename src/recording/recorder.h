// A recording of the images the program draws, for worksheets, as the
// backends drive it: the script's record commands, the window's F12, the
// page's "Aufnahme". Nothing here names the chain: what is recorded and how
// the files look is recording.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace recording {

enum class RecordingFile {
  kCsv,        // the table of the elements
  kSpaceTime,  // the space-time diagram (PNG)
  kGif,        // the animation of the screens
  kProbe,      // the displacement of chosen elements over time (PNG)
  kEnergy,     // the chain's energy over time (PNG)
  kProfile,    // the chain's values over the place at a few times (PNG)
};

// Images by their numbers, both included; from 0: none chosen.
struct ImageWindow {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
};

inline constexpr std::size_t kMaxProfileImages = 8;

struct FileOptions {
  bool german = false;                // CSV: ';' between cells, decimal commas
  double scale = 0;                   // space-time diagram: displacement factor; 0 chooses one
  ImageWindow window;                 // space-time diagram: the images shown
  std::vector<int> elements;          // probe: the elements shown, 1 for the first
  std::vector<std::uint32_t> images;  // profile: the images shown; none: five chosen
};

// Starts a new recording (an old one is dropped).
void StartRecording();
void StopRecording();
bool RecordingActive();
// Writes what was recorded so far to a file of the host (a UTF-8 path);
// false with the reason in error, the recording unchanged.
bool WriteRecording(RecordingFile file, const std::string& path, const FileOptions& options,
                    std::string& error);

// WriteRecording in two halves, so that the slow one can run off the
// program's thread: this half, on the program's thread, checks the file and
// draws what needs the screen's graphics state (the plots); the writer it
// returns encodes and writes the file on any thread, false with the reason
// in error; called again after a failure, it writes the bytes it made. The
// writer reads the recording, which must not change (no recording starts)
// until it has returned.
using RecordingWriter = std::function<bool(const std::string& path, std::string& error)>;
RecordingWriter PrepareRecordingFile(RecordingFile file, const FileOptions& options);

// A file made a piece at a time, for a program with no thread to spare
// (the page): each Step does a few milliseconds of the work at most, and
// the program goes on presenting between them. It is made on the program's
// thread, which a plot needs for drawing (the screen's graphics state is
// put aside meanwhile); the recording must not change until it is done.
// The checks of PrepareRecordingFile are made at once: a job that cannot
// make its file is done from the start and fails when written.
class FileJob {
 public:
  FileJob(RecordingFile file, const FileOptions& options);
  ~FileJob();
  FileJob(const FileJob&) = delete;
  FileJob& operator=(const FileJob&) = delete;

  // A piece of the work; true once the file's bytes are made (or cannot be).
  bool Step();
  // Draws the plot now, where the file is one: what is left may then run on
  // any thread.
  void Draw();
  // Makes what is left, then writes the bytes to the host file path (again
  // after a failure, without making them anew); false with the reason in
  // error.
  bool Write(const std::string& path, std::string& error);

  class Work;

 private:
  std::unique_ptr<Work> work_;
};

// Why the probe cannot show an element of these: one the chain of the
// plotted images never had ("element 40: the recorded chain has 32
// elements"); empty when it can show them all.
std::string ProbeElementsProblem(const std::vector<int>& elements);
// The same for a diagram's window (images never recorded, more than a
// diagram shows; empty without a window) and a profile's images (one never
// recorded, more than kMaxProfileImages).
std::string WindowProblem(const ImageWindow& window);
std::string ProfileImagesProblem(const std::vector<std::uint32_t>& images);

// The files the window and the page write at the end of a recording, each
// base + its suffix: the two tables, the diagram, the animation, and the
// energy where an image has one, the profile where one is of the heat mode.
struct OfferedFile {
  RecordingFile file;
  const char* suffix;
  FileOptions options;
};
std::vector<OfferedFile> OfferedFiles();
// Every suffix OfferedFiles may give, for a base name that none of them takes.
inline constexpr const char* kOfferedSuffixes[] = {".csv", "-de.csv",      "-xt.png",
                                                   ".gif", "-energie.png", "-profil.png"};

// What a reader of the file must know that it cannot say itself (the GIF
// holds only the recording's end); empty otherwise.
std::string FileNote(RecordingFile file);

// When older images were dropped, a line that says from which image on the
// files run (for the end of stderr); empty otherwise.
std::string DroppedImagesNote();

}  // namespace recording
