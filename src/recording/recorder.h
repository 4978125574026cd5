// A recording of the images the program draws, for worksheets, as the
// backends drive it: the script's record commands, the window's F12, the
// page's "Aufnahme". Nothing here names the chain: what is recorded and how
// the files look is recording.h's.
#pragma once

#include <string>
#include <vector>

namespace recording {

enum class RecordingFile {
  kCsv,        // the table of the elements
  kSpaceTime,  // the space-time diagram (PNG)
  kGif,        // the animation of the screens
  kProbe,      // the displacement of chosen elements over time (PNG)
  kEnergy,     // the chain's energy over time (PNG)
};

struct FileOptions {
  bool german = false;        // CSV: ';' between cells, decimal commas
  double scale = 0;           // space-time diagram: displacement factor; 0 chooses one
  std::vector<int> elements;  // probe: the elements shown, 1 for the first
};

// Starts a new recording (an old one is dropped).
void StartRecording();
void StopRecording();
bool RecordingActive();
// Writes what was recorded so far to a file of the host (a UTF-8 path);
// false with the reason in error, the recording unchanged.
bool WriteRecording(RecordingFile file, const std::string& path, const FileOptions& options,
                    std::string& error);

// Why the probe cannot show an element of these: one the chain of the
// plotted images never had ("element 40: the recorded chain has 32
// elements"); empty when it can show them all.
std::string ProbeElementsProblem(const std::vector<int>& elements);

// The files the window and the page write at the end of a recording, each
// base + its suffix: the table, the diagram, the animation, the energy.
struct OfferedFile {
  RecordingFile file;
  const char* suffix;
};
inline constexpr OfferedFile kOfferedFiles[] = {{RecordingFile::kCsv, ".csv"},
                                                {RecordingFile::kSpaceTime, "-xt.png"},
                                                {RecordingFile::kGif, ".gif"},
                                                {RecordingFile::kEnergy, "-energie.png"}};

// When older images were dropped, a line that says from which image on the
// files run (for the end of stderr); empty otherwise.
std::string DroppedImagesNote();

}  // namespace recording
