// The scripted machine: a backend on virtual time whose input comes from a
// script. Commands run inside the backend's pump, i.e. whenever the program
// polls for input or waits, as soon as their time has come.
#include "backends/scripted/scripted.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "machine/backend.h"
#include "machine/dos/dos.h"
#include "machine/dos/keyboard.h"
#include "machine/dos/mouse_driver.h"
#include "machine/dos/text.h"
#include "machine/encode/png.h"
#include "recording/recorder.h"
#include "share/qr_code.h"
#include "share/share_link.h"

namespace scripted {

namespace {

// Virtual time per poll, per shown frame (one refresh at 60 Hz).
constexpr std::uint64_t kPumpUs = 100;
// A sixtieth of a second rounded to whole microseconds: 60 shown frames advance the clock by
// 1,000,020 us.
constexpr std::uint64_t kPresentUs = 16667;

// Selects the branch in Execute and with it the meaning of a Command's a, b and text. Settings
// such as "mode" or "seed" have no entry here, because they are gone into ScriptOptions before the
// run.
enum class Op {
  kKey,
  kExtendedKey,
  kMove,
  kButtonDown,
  kButtonUp,
  kWait,
  kShot,
  kDump,
  kRecord,
  kShare,
  kExpectExit
};

// What a "record" line does: start, stop, or write one of the files.
enum class RecordOp { kStart, kStop, kWrite };

// One step of the script. a holds a key code, an x position, a button bit, milliseconds, a
// RecordOp, a SaveVariant or an exit code, depending on op; b is used for the y position only.
// text is the file name of a shot, dump, record or share.
struct Command {
  Op op = Op::kWait;
  // The script line for messages. One line can give several commands with the same number, as
  // "type" and "click" do.
  int line = 0;
  int a = 0;
  int b = 0;
  std::string text;
  // Read only when op is kRecord and a is RecordOp::kWrite.
  recording::RecordingFile file = recording::RecordingFile::kCsv;
  recording::FileOptions file_options{};
};

// Before-start settings a script makes; each overrides its option when given.
struct ScriptOptions {
  // An empty optional means that the script did not mention the setting, which a plain false or 0
  // could not tell apart from a given value.
  std::optional<machine::GraphicsHardware> hardware;
  std::optional<bool> mouse;
  std::optional<std::uint32_t> memory;
  std::optional<std::vector<std::string>> args;
  std::optional<std::string> dir;
  std::optional<std::uint32_t> seed;

  // Fields that were not given leave the caller's value alone. A bare "args" line counts as given
  // and replaces the words with an empty list.
  void ApplyTo(Options& options) const {
    if (hardware) options.hardware = *hardware;
    if (mouse) options.mouse = *mouse;
    if (memory) options.memory = *memory;
    if (args) options.args = *args;
    if (dir) options.dir = *dir;
    if (seed) options.seed = *seed;
  }
};

// Thrown from the pump when the script and its grace time have run out;
// deliberately not a std::exception, so the program cannot catch it by accident.
struct ScriptEnded {};

// The state of the installed machine. InstallMachine replaces all of it except the queued
// commands, while Run changes the fields for one run and clears the script afterwards.
struct Machine {
  Options options;
  std::vector<Command> commands;
  // Index of the first command not yet taken; the script is used up when it reaches
  // commands.size().
  std::size_t next = 0;
  // Grows only in Advance, so time stands still while the program computes without polling,
  // showing a frame or delaying.
  std::uint64_t now_us = 0;
  // An absolute virtual time before which no further command is taken; "wait" sets it.
  std::uint64_t hold_until_us = 0;
  bool script_done = false;
  // Has a meaning only once script_done is true.
  std::uint64_t end_at_us = 0;
  // True only while Run executes its function; otherwise a poll never throws ScriptEnded.
  bool running = false;
  // The frequency sounding now, 0 for silence.
  std::uint16_t sound_hz = 0;
  std::optional<std::uint64_t> sound_ends_at_us;  // a timed tone's end
  // Every nonzero frequency in the order it was set, repeats included.
  std::vector<std::uint16_t> sound_log;
  std::vector<std::string> failures;
  // Mistakes in the script that show only while it runs, kept apart from failures so that the
  // caller can treat them differently.
  std::vector<std::string> usage_errors;
  std::optional<int> expected_exit;
  int expected_exit_line = 0;
};

// Shares its name with the namespace. "machine.x" is this object, while in "machine::X" the
// compiler looks for namespaces and types only and so finds the namespace.
Machine machine;
// Collected by QueueScript for the next InstallMachine, which applies and then clears them.
ScriptOptions pending_options;
// The directory kavent-headless (or the test) was started in; relative paths
// of shots and dumps, and the program's "dir", are taken from here.
std::optional<std::filesystem::path> start_dir;
// True only after EnterDirectory has really changed into a directory, so that the next call knows
// whether it must go back.
bool entered_dir = false;

// Needed because the program may be running in its own "dir". With a start directory of /a and the
// program in /b, "x.png" becomes /a/x.png. Until EnterDirectory has set start_dir, a relative path
// stays as it is.
std::filesystem::path FromStartDir(const std::string& path) {
  const std::filesystem::path p(path);
  if (p.is_absolute() || !start_dir) return p;
  return *start_dir / p;
}

// Line 0: a setting from the command line, which has no line to name.
std::string LinePrefix(int line) {
  return line > 0 ? "line " + std::to_string(line) + ": " : std::string();
}

// --- Running commands ------------------------------------------------------

void PressButton(int bit, bool down) {
  // FeedMouse takes the complete button state, so the new one is built from the current one. With
  // left (1) held, pressing right (2) gives 3, and releasing left then gives 2.
  const machine::MousePointerState now = machine::CurrentMousePointer();
  const auto mask = static_cast<std::uint16_t>(bit);
  const auto buttons =
      static_cast<std::uint16_t>(down ? (now.buttons | mask) : (now.buttons & ~mask));
  // The position is passed on unchanged, so a button command never moves the pointer.
  machine::FeedMouse(now.x, now.y, buttons);
}

void TakeShot(const Command& c) {
  const machine::Frame frame = machine::CurrentFrame();
  const std::string path = FromStartDir(c.text).string();
  if (!machine::WritePng(path, machine::ComposeRgb(frame), frame.width, frame.height)) {
    // A file that cannot be written does not stop the run; the message reaches the caller in
    // RunResult.
    machine.failures.push_back(LinePrefix(c.line) + "cannot write " + path);
  }
}

void TakeDump(const Command& c) {
  const std::string path = FromStartDir(c.text).string();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << machine::DumpState() << '\n';
  // Closing flushes the buffer, so the test below also catches an error that appears only when the
  // last bytes are written. A file that could not be opened fails the same test.
  out.close();
  if (!out) machine.failures.push_back(LinePrefix(c.line) + "cannot write " + path);
}

// Start and stop return at once; only kWrite goes on to the checks and the file.
void Record(const Command& c) {
  switch (static_cast<RecordOp>(c.a)) {
    case RecordOp::kStart: recording::StartRecording(); return;
    case RecordOp::kStop: recording::StopRecording(); return;
    case RecordOp::kWrite: break;
  }
  // Which elements the chain had and which images were recorded is known
  // only now, but asking for others is the script's fault, as a bad word is.
  std::string problem;
  // Stays empty for the kinds without a check of their own. Their problem is empty too, so the
  // message below never uses it.
  const char* command = "";
  switch (c.file) {
    case recording::RecordingFile::kProbe:
      problem = recording::ProbeElementsProblem(c.file_options.elements);
      command = "record probe";
      break;
    case recording::RecordingFile::kSpaceTime:
      problem = recording::WindowProblem(c.file_options.window);
      command = "record xt";
      break;
    case recording::RecordingFile::kProfile:
      problem = recording::ProfileImagesProblem(c.file_options.images);
      command = "record profile";
      break;
    default: break;
  }
  // The check comes before the path is used, so a wrong request leaves an existing file of that
  // name untouched.
  if (!problem.empty()) {
    machine.usage_errors.push_back(LinePrefix(c.line) + command + ": " + problem);
    return;
  }
  const std::string path = FromStartDir(c.text).string();
  std::string error;
  if (!recording::WriteRecording(c.file, path, c.file_options, error)) {
    machine.failures.push_back(LinePrefix(c.line) + path + ": " + error);
    return;
  }
  // Notes come with a file that was written, so they go to stderr and do not count as failures.
  for (const std::string& note : {recording::DroppedImagesNote(), recording::FileNote(c.file)}) {
    if (!note.empty()) {
      std::fprintf(stderr, "kavent-headless: %s: %s\n", path.c_str(), note.c_str());
    }
  }
}

// Declared ahead because Share needs it and the definition stands with the parsing helpers below.
std::string Lower(std::string_view s);

// The link "Teilen" makes, as a line of text, or its QR code when the
// name ends in .png.
void Share(const Command& c) {
  // Both forms hold the same link, made from the program's state at this moment; c.a says which
  // variant of the configuration goes into it.
  const std::string path = FromStartDir(c.text).string();
  const std::string link =
      share::MakeLink(share::LinkPageAddress().address,
                      share::CurrentFragment(static_cast<config::SaveVariant>(c.a)));
  std::vector<std::uint8_t> bytes;
  // The ending is compared in lower case, so "X.PNG" also gives a QR code. The length test keeps
  // substr from starting before the beginning of a short path.
  if (path.size() >= 4 && Lower(path.substr(path.size() - 4)) == ".png") {
    bytes = share::QrCodePng(link);
    // An empty result means that no code could be made. Returning here keeps an empty file from
    // being written.
    if (bytes.empty()) {
      machine.failures.push_back(LinePrefix(c.line) + path + ": no QR code in this build");
      return;
    }
  } else {
    bytes.assign(link.begin(), link.end());
    bytes.push_back('\n');
  }
  if (!machine::WriteFileReplacing(path, bytes)) {
    machine.failures.push_back(LinePrefix(c.line) + "cannot write " + path);
  }
}

// Runs one command at the current virtual time. None of them advances the clock; "wait" only sets
// the time before which the next one may not run.
void Execute(const Command& c) {
  switch (c.op) {
    case Op::kKey: machine::PushKey(static_cast<std::uint8_t>(c.a)); break;
    case Op::kExtendedKey: machine::PushExtendedKey(static_cast<std::uint8_t>(c.a)); break;
    // Keeps the buttons as they are, so "down left", "move" and "up left" make a drag.
    case Op::kMove: machine::FeedMouse(c.a, c.b, machine::CurrentMousePointer().buttons); break;
    case Op::kButtonDown: PressButton(c.a, true); break;
    case Op::kButtonUp: PressButton(c.a, false); break;
    case Op::kWait:
      // Counts from the moment the command is taken, not from the end of an earlier wait. The next
      // command may come a little later than asked, since time moves in steps: after "wait 1" it
      // needs ten polls of 100 us, but a single shown frame already passes it.
      machine.hold_until_us = machine.now_us + static_cast<std::uint64_t>(c.a) * 1000;
      break;
    case Op::kShot: TakeShot(c); break;
    case Op::kDump: TakeDump(c); break;
    case Op::kRecord: Record(c); break;
    case Op::kShare: Share(c); break;
    case Op::kExpectExit: break;  // taken when the run starts
  }
}

void RunDueCommands() {
  // Takes commands until one sets a wait that lies ahead. Commands with no wait between them
  // therefore all run in the same call and at the same virtual time, and "wait 0" does not
  // separate them.
  while (machine.next < machine.commands.size() && machine.now_us >= machine.hold_until_us) {
    Execute(machine.commands[machine.next++]);
  }
}

// Once every command has run (and the last wait has passed), the program
// runs on for the grace time, then the run ends at a poll. Never at the poll
// that finds the script done: the program answers the last input first.
void EndRunWhenDue() {
  if (!machine.running) return;
  // A wait at the end of the script has to pass before the grace time begins.
  if (machine.next < machine.commands.size() || machine.now_us < machine.hold_until_us) return;
  if (!machine.script_done) {
    machine.script_done = true;
    // With grace_ms 0 the end time is now, and the run still lasts until the next poll because of
    // the return below.
    machine.end_at_us =
        machine.now_us + static_cast<std::uint64_t>(machine.options.grace_ms) * 1000;
    return;
  }
  // Unwinds the program's stack from inside its own poll up to the handler in Run.
  if (machine.now_us >= machine.end_at_us) throw ScriptEnded{};
}

// --- The backend -------------------------------------------------------------

// A timed tone ends once its time has passed.
void EndTimedTone() {
  // The end is checked only when time advances, so it takes effect at the first step that reaches
  // or passes it.
  if (machine.sound_ends_at_us && machine.now_us >= *machine.sound_ends_at_us) {
    machine.sound_hz = 0;
    machine.sound_ends_at_us.reset();
  }
}

// The one place where virtual time moves. Present, Pump and DelayMs all go through it, so a timed
// tone is checked at each step.
void Advance(std::uint64_t us) {
  machine.now_us += us;
  EndTimedTone();
}

// Showing a frame takes time but runs no commands; those that fall due wait for the next poll or
// delay.
void Present(const machine::Frame&) { Advance(kPresentUs); }

// Virtual time: the wait for input costs nothing and is not taken.
void Pump(int /*wait_ms*/) {
  // The order matters: time moves first so that a wait can run out, then the due commands run, and
  // the end is judged last so that a "wait" just taken still holds it off.
  Advance(kPumpUs);
  RunDueCommands();
  EndRunWhenDue();
}

void DelayMs(std::uint32_t ms) {
  // The delay passes in one step and the commands run at its end. If "wait 10" is next in the
  // queue during a delay of 100 ms, its 10 ms start after those 100. The run is not ended here,
  // since that happens only at a poll.
  Advance(static_cast<std::uint64_t>(ms) * 1000);
  RunDueCommands();
}

std::uint64_t ClockUs() {
  // The seed shifts the clock by that many milliseconds: seed 5 starts it at 5000 us. The same
  // seed, script and sequence of calls give the same readings.
  return static_cast<std::uint64_t>(machine.options.seed) * 1000 + machine.now_us;
}

void SetSound(std::uint16_t hz) {
  machine.sound_hz = hz;
  // Forgets the end of an earlier timed tone, which would otherwise cut this one short.
  machine.sound_ends_at_us.reset();
  if (hz != 0) machine.sound_log.push_back(hz);
}

// Costs no virtual time: the tone plays on while the program goes on.
void SetTimedSound(std::uint16_t hz, std::uint32_t ms) {
  // Has to come first, because SetSound clears the end time that the next line sets.
  SetSound(hz);
  if (hz != 0) machine.sound_ends_at_us = machine.now_us + static_cast<std::uint64_t>(ms) * 1000;
}

// The driver already holds the new position, and button commands start from
// it: nothing else to follow.
void WarpPointer(int, int) {}

// --- Parsing -----------------------------------------------------------------

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// Runs of blanks count as one separator, so no word in the result is empty.
std::vector<std::string> Words(std::string_view s) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < s.size()) {
    const auto start = s.find_first_not_of(" \t\r", pos);
    if (start == std::string_view::npos) break;
    auto end = s.find_first_of(" \t\r", start);
    if (end == std::string_view::npos) end = s.size();
    words.emplace_back(s.substr(start, end - start));
    pos = end;
  }
  return words;
}

// Changes the ASCII letters only; the bytes of other UTF-8 characters stay as they are.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Ends the parsing of the whole script. Since it never returns, callers such as ButtonBit need no
// return value after it.
[[noreturn]] void Fail(int line, const std::string& message) {
  throw std::runtime_error(LinePrefix(line) + message);
}

long long Number(int line, std::string_view word, long long lo, long long hi) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The word must be read to its end, so "12x" is refused, as are a leading plus sign and a number
  // too large for long long.
  if (ec != std::errc() || end != word.data() + word.size() || value < lo || value > hi) {
    Fail(line, "not a number in " + std::to_string(lo) + ".." + std::to_string(hi) + ": '" +
                   std::string(word) + "'");
  }
  return value;
}

// extended says which queue call gets the code: a scan code goes to PushExtendedKey, a character
// code to PushKey.
struct NamedKey {
  const char* name;
  bool extended;
  std::uint8_t code;
};

// clang-format off
constexpr NamedKey kNamedKeys[] = {
    {"esc", false, machine::kEscapeKey},  {"enter", false, machine::kEnterKey},
    {"backspace", false, machine::kBackspaceKey}, {"tab", false, machine::kTabKey},
    {"space", false, ' '},
    {"up", true, machine::kScanUp},       {"down", true, machine::kScanDown},
    {"left", true, machine::kScanLeft},   {"right", true, machine::kScanRight},
    {"home", true, machine::kScanHome},   {"end", true, machine::kScanEnd},
    {"pgup", true, machine::kScanPgUp},   {"pgdn", true, machine::kScanPgDn},
    {"ins", true, machine::kScanIns},     {"del", true, machine::kScanDel},
    {"f1", true, machine::kScanF1},       {"f2", true, machine::kScanF1 + 1},
    {"f3", true, machine::kScanF1 + 2},   {"f4", true, machine::kScanF1 + 3},
    {"f5", true, machine::kScanF1 + 4},   {"f6", true, machine::kScanF1 + 5},
    {"f7", true, machine::kScanF1 + 6},   {"f8", true, machine::kScanF1 + 7},
    {"f9", true, machine::kScanF1 + 8},   {"f10", true, machine::kScanF1 + 9},
};
// clang-format on

Command KeyCommand(int line, const std::string& word) {
  Command c;
  c.line = line;
  // Names are tried before characters and in any case, so "ESC" works, while a single letter keeps
  // its case and "A" differs from "a".
  const std::string lower = Lower(word);
  for (const NamedKey& key : kNamedKeys) {
    if (lower == key.name) {
      c.op = key.extended ? Op::kExtendedKey : Op::kKey;
      c.a = key.code;
      return c;
    }
  }
  // Otherwise the word must be exactly one character. Decoding moves pos past it, so for "ab" pos
  // stops at 1 and the test below refuses the word.
  std::size_t pos = 0;
  const char32_t code_point = machine::DecodeUtf8(word, pos);
  const int byte =
      code_point < 0x80 ? static_cast<int>(code_point) : machine::Cp437FromUnicode(code_point);
  if (pos != word.size() || byte < 0) Fail(line, "unknown key '" + word + "'");
  c.op = Op::kKey;
  c.a = byte;
  return c;
}

// Each button is a bit of its own, so that PressButton can combine them.
int ButtonBit(int line, const std::string& word) {
  const std::string lower = Lower(word);
  if (lower == "left") return 1;
  if (lower == "right") return 2;
  if (lower == "middle") return 4;
  Fail(line, "unknown button '" + word + "' (left, right or middle)");
}

// A trailing comment: '#' after a blank.
std::string_view WithoutComment(std::string_view rest) {
  // A '#' inside a word belongs to it: "a#1.png # first" keeps "a#1.png" and drops the rest.
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '#' && (i == 0 || rest[i - 1] == ' ' || rest[i - 1] == '\t')) {
      return rest.substr(0, i);
    }
  }
  return rest;
}

// A decimal number with a dot or a comma (digits, at most one decimal
// sign); false when the word is none.
bool DecimalWord(const std::string& word, double& value) {
  // Digits before the sign build up the value, those after it add tenths, hundredths and so on.
  // "2,5" gives 2, then unit becomes 0.1 and 5 * 0.1 makes 2.5.
  value = 0;
  double unit = 0;  // the place of the next digit after the sign
  bool digits = false;
  for (const char ch : word) {
    if (ch >= '0' && ch <= '9') {
      digits = true;
      if (unit == 0) {
        value = value * 10 + (ch - '0');
      } else {
        value += (ch - '0') * unit;
        unit /= 10;
      }
    } else if ((ch == '.' || ch == ',') && unit == 0) {
      // A nonzero unit also marks that the sign has been seen, so a second one ends in false.
      unit = 0.1;
    } else {
      return false;
    }
  }
  // Refuses an empty word and a lone "." or ",", which have no digit.
  return digits;
}

// A word strtod reads whole (1e12, nan, inf, -2, 0x10): meant as a number,
// though not one DecimalWord takes.
bool NumberLike(const std::string& word) {
  // In an empty word strtod stops at the start, which is also the end, and the word would count as
  // read whole.
  if (word.empty()) return false;
  char* end = nullptr;
  static_cast<void>(std::strtod(word.c_str(), &end));
  return end == word.c_str() + word.size();
}

// record start|stop, record csv FILE [de], record xt FILE [SCALE] [FROM TO],
// record gif FILE, record probe FILE ELEMENT..., record energy FILE,
// record profile FILE [IMAGE...]. The file name is the rest of the line,
// blanks included, up to the last word that ends in the file's extension;
// only the command's own words may come after it. A name without the
// extension ends before the command's words at the end of the line.
void ParseRecord(int line, std::string_view rest, const std::vector<std::string>& args,
                 Command& c) {
  static constexpr const char* kKinds = "start, stop, csv, xt, gif, probe, energy or profile";
  if (args.empty()) Fail(line, std::string("record needs ") + kKinds);
  const std::string what = Lower(args[0]);
  c.op = Op::kRecord;
  if (what == "start" || what == "stop") {
    if (args.size() != 1) Fail(line, "record " + what + " takes no argument");
    c.a = static_cast<int>(what == "start" ? RecordOp::kStart : RecordOp::kStop);
    return;
  }
  using recording::RecordingFile;
  struct Kind {
    const char* word;
    RecordingFile file;
    const char* extension;
  };
  // The extension serves only to find where the file name ends; a name without it is accepted as
  // well.
  static constexpr Kind kFiles[] = {
      {"csv", RecordingFile::kCsv, ".csv"},       {"xt", RecordingFile::kSpaceTime, ".png"},
      {"gif", RecordingFile::kGif, ".gif"},       {"probe", RecordingFile::kProbe, ".png"},
      {"energy", RecordingFile::kEnergy, ".png"}, {"profile", RecordingFile::kProfile, ".png"}};
  const Kind* kind = nullptr;
  for (const Kind& k : kFiles) {
    if (what == k.word) kind = &k;
  }
  if (kind == nullptr) {
    Fail(line, "unknown record command '" + args[0] + "' (" + kKinds + ")");
  }
  c.a = static_cast<int>(RecordOp::kWrite);
  c.file = kind->file;
  const std::string command = "record " + what;
  if (args.size() < 2) Fail(line, command + " needs a file name");
  // The name's words are args[1 .. name_end - 1]; the command's follow.
  std::size_t name_end = args.size();
  bool ends_at_extension = false;
  // Searches from the end, so the last matching word closes the name. In "record xt my wave.png 2
  // 1 50" that is args[2], so name_end becomes 3 and "2", "1", "50" are left for the command.
  // Stopping at i = 1 keeps args[0], the kind itself, out of the name.
  for (std::size_t i = args.size(); i > 1; --i) {
    if (Lower(args[i - 1]).ends_with(kind->extension)) {
      name_end = i;
      ends_at_extension = true;
      break;
    }
  }
  const std::string kScaleRange = "a number above 0 and at most 1000";
  const auto scale_of = [&](const std::string& word) {
    double scale = 0;
    // DecimalWord accepts "0", so zero has to be refused here; a sign or an exponent already fails
    // there.
    if (!DecimalWord(word, scale) || !(scale > 0) || scale > 1000) {
      Fail(line, command + ": the scale must be " + kScaleRange + ": '" + word + "'");
    }
    return scale;
  };
  const auto element_of = [&](const std::string& word) {
    int element = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), element);
    // A first check against a fixed limit while parsing. Whether the chain really has the element
    // is asked in Record, when the command runs.
    if (ec != std::errc() || end != word.data() + word.size() || element < 1 || element > 130) {
      Fail(line, command + ": no element " + word + " (1 to the chain's length)");
    }
    return element;
  };
  // An image's number: a whole number from 1 on, as the table counts them.
  const auto whole_number = [](const std::string& word, std::uint32_t& value) {
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    return ec == std::errc() && end == word.data() + word.size() && value >= 1;
  };
  const auto image_of = [&](const std::string& word, const char* what_image) {
    std::uint32_t image = 0;
    if (!whole_number(word, image)) {
      Fail(line,
           command + ": " + what_image + " must be an image's number (1 or more): '" + word + "'");
    }
    return image;
  };
  // Looser than element_of and image_of on purpose of the split: "-3" or "1-4" counts as a command
  // word and is then refused with a message, instead of becoming part of the file name.
  const auto is_element = [](const std::string& word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char ch) {
      return (ch >= '0' && ch <= '9') || ch == '-' || ch == '+';
    });
  };
  // Without the extension, words are taken from the end of the line while they look like the
  // command's own. name_end stays at 2 or more, so one word is left for the name: "record csv de"
  // writes a file called "de".
  if (!ends_at_extension) {
    double unused = 0;
    // The command's words at the end of the line, as far as they go.
    if (c.file == RecordingFile::kCsv && name_end > 2 && Lower(args[name_end - 1]) == "de") {
      --name_end;
    } else if (c.file == RecordingFile::kSpaceTime) {
      // At most a scale and a window.
      for (int taken = 0;
           taken < 3 && name_end > 2 &&
           (NumberLike(args[name_end - 1]) || DecimalWord(args[name_end - 1], unused));
           ++taken) {
        // Three words at most, so "record xt run 1 2 3 4" gives the name "run 1", the scale 2 and
        // the window 3 to 4.
        --name_end;
      }
    } else if (c.file == RecordingFile::kProbe || c.file == RecordingFile::kProfile) {
      while (name_end > 2 && is_element(args[name_end - 1])) --name_end;
    }
  }
  // The command's own words; everything before them, from args[1] on, is the file name.
  const std::vector<std::string> after(args.begin() + static_cast<std::ptrdiff_t>(name_end),
                                       args.end());
  switch (c.file) {
    case RecordingFile::kCsv:
      if (after.size() > 1 || (after.size() == 1 && Lower(after[0]) != "de")) {
        Fail(line, command + ": '" + after.back() + "' after the file name (only 'de' may follow)");
      }
      c.file_options.german = after.size() == 1;
      break;
    case RecordingFile::kSpaceTime: {
      // [SCALE] [FROM TO]: two whole numbers alone are a window; one word
      // or three begin with the scale.
      std::uint32_t unused_image = 0;
      // Tells the two-word forms apart: "5 20" is a window, while "2.5 20" starts with a scale and
      // fails below for want of a second window number.
      const bool window_alone = after.size() == 2 && whole_number(after[0], unused_image) &&
                                whole_number(after[1], unused_image);
      std::size_t next = 0;
      // next counts the words used so far. For "2 5 20" it becomes 1 here, and 5 and 20 remain as
      // the window.
      if (!window_alone && !after.empty()) c.file_options.scale = scale_of(after[next++]);
      if (after.size() - next == 1) {
        Fail(line,
             command + ": '" + after[next] + "' after the scale (a window needs FROM and TO)");
      }
      if (after.size() - next >= 2) {
        recording::ImageWindow window;
        window.from = image_of(after[next], "the window's first image");
        window.to = image_of(after[next + 1], "the window's last image");
        // Equal numbers pass and give a window of one image.
        if (window.from > window.to) {
          Fail(line, command + ": the window's first image " + std::to_string(window.from) +
                         " comes after its last " + std::to_string(window.to));
        }
        c.file_options.window = window;
        next += 2;
      }
      // Reached with words left over only when there were more than a scale and a window, as in "2
      // 5 20 7".
      if (next < after.size()) {
        Fail(line, command + ": '" + after[next] + "' after the window (nothing may follow)");
      }
      break;
    }
    case RecordingFile::kProbe:
      for (const std::string& word : after) c.file_options.elements.push_back(element_of(word));
      // Elements are required here, while a profile may come without image numbers.
      if (c.file_options.elements.empty()) {
        Fail(line, command + " needs a file name and one element number or more");
      }
      if (c.file_options.elements.size() > 8) Fail(line, command + " shows 8 elements at most");
      break;
    case RecordingFile::kProfile:
      for (const std::string& word : after) {
        c.file_options.images.push_back(image_of(word, "an image"));
      }
      if (c.file_options.images.size() > recording::kMaxProfileImages) {
        Fail(line, command + " shows " + std::to_string(recording::kMaxProfileImages) +
                       " images at most");
      }
      break;
    case RecordingFile::kGif:
    case RecordingFile::kEnergy:
      if (!after.empty()) {
        Fail(line, command + ": '" + after[0] + "' after the file name (nothing may follow)");
      }
      break;
  }
  // The name: the rest of the line from its first word to its last.
  std::string_view name = Trim(rest.substr(rest.find_first_of(" \t")));
  // Cuts the command's words off the original text instead of joining args, so blanks inside the
  // name survive: "my  wave.png 2" loses the "2" and keeps both blanks.
  for (std::size_t dropped = args.size() - name_end; dropped > 0; --dropped) {
    name = Trim(name.substr(0, name.find_last_of(" \t")));
  }
  c.text = std::string(name);
}

// Turns one line into settings in options or commands at the end of the list. The verb is compared
// in lower case, and a mistake leaves through Fail.
void ParseLine(int line, std::string_view raw, ScriptOptions& options,
               std::vector<Command>& commands) {
  // For lines that end in CR LF. "type" works on raw, so the CR would otherwise be typed as a key.
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  const std::string_view text = Trim(raw);
  if (text.empty() || text.front() == '#') return;
  const auto space = text.find_first_of(" \t");
  const std::string verb = Lower(text.substr(0, space));
  std::string_view rest =
      space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);

  if (verb == "type") {
    // The rest of the line as it stands, after the one blank that ends "type".
    const auto start = raw.find_first_not_of(" \t");
    // Skips the four letters of "type"; the next line then removes one blank only, so "type  a"
    // types a blank and an "a".
    std::string_view typed = raw.substr(start + 4);
    if (!typed.empty()) typed.remove_prefix(1);
    for (const char byte : machine::Cp437FromUtf8(typed)) {
      Command c;
      c.op = Op::kKey;
      c.line = line;
      // Goes through unsigned char so that codes above 127 stay positive.
      c.a = static_cast<unsigned char>(byte);
      commands.push_back(c);
    }
    return;
  }
  // Handled before comments are cut off, as "type" is, so that "key #" can press that key. A '#'
  // after other keys is therefore a key too.
  if (verb == "key") {
    const auto keys = Words(rest);
    if (keys.empty()) Fail(line, "key needs a key name");
    for (const std::string& key : keys) commands.push_back(KeyCommand(line, key));
    return;
  }

  // From here on a '#' at the start of a word begins a comment, also within file names and "args".
  rest = Trim(WithoutComment(rest));
  const std::vector<std::string> args = Words(rest);
  const auto expect_args = [&](std::size_t n) {
    if (args.size() != n) {
      Fail(line, verb + " takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s"));
    }
  };
  Command c;
  c.line = line;
  if (verb == "mode") {
    expect_args(1);
    const std::string mode = Lower(args[0]);
    if (mode == "vga") {
      options.hardware = machine::GraphicsHardware::kVga;
    } else if (mode == "ega") {
      options.hardware = machine::GraphicsHardware::kEga;
    } else if (mode == "herc" || mode == "hercules") {
      options.hardware = machine::GraphicsHardware::kHercules;
    } else {
      Fail(line, "unknown mode '" + args[0] + "' (vga, ega or herc)");
    }
  } else if (verb == "nomouse") {
    expect_args(0);
    options.mouse = false;
  } else if (verb == "memory") {
    expect_args(1);
    options.memory = static_cast<std::uint32_t>(Number(line, args[0], 1, 0xFFFFFFFFLL));
  } else if (verb == "args") {
    // All words of the line, none included; a later "args" line replaces them.
    options.args = args;
  } else if (verb == "dir") {
    if (rest.empty()) Fail(line, "dir needs a path");
    options.dir = std::string(rest);
  } else if (verb == "seed") {
    expect_args(1);
    options.seed = static_cast<std::uint32_t>(Number(line, args[0], 0, 0xFFFFFFFFLL));
  } else if (verb == "move" || verb == "click") {
    expect_args(2);
    c.op = Op::kMove;
    c.a = static_cast<int>(Number(line, args[0], -32768, 32767));
    c.b = static_cast<int>(Number(line, args[1], -32768, 32767));
    commands.push_back(c);
    if (verb == "click") {
      // A click is the left button (bit 1) at the new position.
      Command press{Op::kButtonDown, line, 1, 0, {}};
      // Without this wait, press and release would run in the same RunDueCommands loop, and the
      // program would get no poll with the button down.
      Command hold{Op::kWait, line, 50, 0, {}};
      Command release{Op::kButtonUp, line, 1, 0, {}};
      commands.insert(commands.end(), {press, hold, release});
    }
  } else if (verb == "down" || verb == "up") {
    expect_args(1);
    c.op = verb == "down" ? Op::kButtonDown : Op::kButtonUp;
    c.a = ButtonBit(line, args[0]);
    commands.push_back(c);
  } else if (verb == "wait") {
    expect_args(1);
    c.op = Op::kWait;
    // The limit is 24 hours in milliseconds, which fits an int; Execute widens it to 64 bits
    // before multiplying by 1000.
    c.a = static_cast<int>(Number(line, args[0], 0, 86400000));
    commands.push_back(c);
  } else if (verb == "shot" || verb == "dump") {
    if (rest.empty()) Fail(line, verb + " needs a file name");
    c.op = verb == "shot" ? Op::kShot : Op::kDump;
    c.text = std::string(rest);
    commands.push_back(c);
  } else if (verb == "record") {
    ParseRecord(line, rest, args, c);
    commands.push_back(c);
  } else if (verb == "share") {
    // share FILE [experiment|nonstop]: the variant's word, if any, ends the line.
    c.op = Op::kShare;
    c.a = static_cast<int>(config::SaveVariant::kPlain);
    std::string_view name = rest;
    // A single word is taken as the file name even if it is a variant's word, so "share nonstop"
    // writes a plain link to a file "nonstop".
    if (args.size() > 1) {
      const std::string last = Lower(args.back());
      if (last == "experiment" || last == "nonstop") {
        c.a = static_cast<int>(last == "experiment" ? config::SaveVariant::kForExperiment
                                                    : config::SaveVariant::kForNonstop);
        name = Trim(name.substr(0, name.find_last_of(" \t")));
      }
    }
    if (name.empty()) Fail(line, "share needs a file name");
    c.text = std::string(name);
    commands.push_back(c);
  } else if (verb == "expect-exit") {
    expect_args(1);
    c.op = Op::kExpectExit;
    // The whole range of a 32-bit int, negative codes included.
    c.a = static_cast<int>(Number(line, args[0], -2147483647LL - 1, 2147483647LL));
    commands.push_back(c);
  } else {
    Fail(line, "unknown command '" + verb + "'");
  }
}

// Feeds the lines to ParseLine with numbers from 1. Results go straight into the caller's lists,
// so after an exception these hold the lines before the bad one; the callers pass local ones for
// that reason.
void Parse(std::string_view text, ScriptOptions& options, std::vector<Command>& commands) {
  int line = 0;
  std::size_t pos = 0;
  // With <= the text after the last newline is parsed too. If nothing stands there, it is an empty
  // line, which ParseLine skips.
  while (pos <= text.size()) {
    auto end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    ++line;
    ParseLine(line, text.substr(pos, end - pos), options, commands);
    pos = end + 1;
  }
}

void ClearScript() {
  machine.commands.clear();
  machine.next = 0;
  // Drops what is left of a wait, so that a script queued next starts without delay. The virtual
  // time itself runs on.
  machine.hold_until_us = machine.now_us;
  machine.script_done = false;
  machine.expected_exit.reset();
}

// A machine that entered its own directory leaves it again when the next one
// is installed; otherwise the directory is left alone.
void EnterDirectory(const std::string& dir) {
  std::error_code ec;
  // Going back comes before start_dir is read again; otherwise the previous machine's directory
  // would become the new start.
  if (entered_dir && start_dir) std::filesystem::current_path(*start_dir, ec);
  entered_dir = false;
  start_dir = std::filesystem::current_path(ec);
  // If the current directory cannot be read, FromStartDir leaves relative paths as they are.
  if (ec) start_dir.reset();
  if (dir.empty()) return;
  std::filesystem::current_path(FromStartDir(dir), ec);
  if (ec) throw std::runtime_error("cannot enter directory " + dir + ": " + ec.message());
  entered_dir = true;
}

}  // namespace

// Prepares a fresh machine: settings first, then the directory, the reset of the DOS layers, the
// new state and finally the backend. Commands queued earlier are kept for the next Run.
void InstallMachine(const Options& options) {
  Options effective = options;
  // Settings queued by a script win over the caller's options.
  pending_options.ApplyTo(effective);
  pending_options = ScriptOptions{};
  // Throws if the directory cannot be entered, before the keyboard, mouse, DOS or graphics state
  // is touched. The pending settings are already used up by then.
  EnterDirectory(effective.dir);

  machine::ResetKeyboardState();
  machine::ResetMouseDriverState();
  machine::SetMouseInstalled(effective.mouse);
  machine::ResetDosState();
  // Set after ResetDosState, as are the command line and, after its own reset, the hardware. 0
  // means that no limit is set here.
  if (effective.memory != 0) machine::SetHeapLimit(effective.memory);
  machine::SetCommandLine(effective.args);
  machine::ResetGraphicsState();
  machine::SetDetectedHardware(effective.hardware);

  // Moved out before the assignment below, which would discard them. next starts again at 0, so
  // the list runs from its first command.
  std::vector<Command> queued = std::move(machine.commands);
  machine = Machine{};
  machine.options = effective;
  machine.commands = std::move(queued);

  machine::Backend backend;
  backend.present = Present;
  backend.pump = Pump;
  backend.delay = DelayMs;
  backend.clock_us = ClockUs;
  backend.sound = SetSound;
  backend.sound_for = SetTimedSound;
  backend.warp_pointer = WarpPointer;
  machine::InstallBackend(backend);
}

// Adds to what was queued before, for both settings and commands. Parsing fills local copies, so a
// script with a mistake throws and leaves pending_options and the queue unchanged.
void QueueScript(std::string_view lines) {
  ScriptOptions options = pending_options;
  std::vector<Command> commands;
  Parse(lines, options, commands);
  pending_options = options;
  machine.commands.insert(machine.commands.end(), commands.begin(), commands.end());
}

// Unlike QueueScript it hands the settings back in the returned Options instead of keeping them
// for InstallMachine; only the commands are queued. Values from the script override those in base.
Options LoadScript(std::string_view text, Options base) {
  ScriptOptions options;
  std::vector<Command> commands;
  Parse(text, options, commands);
  options.ApplyTo(base);
  machine.commands.insert(machine.commands.end(), commands.begin(), commands.end());
  return base;
}

// Takes one line such as "mode ega". Line number 0 leaves the "line N: " prefix out of error
// messages.
Options ApplySetting(std::string_view setting, Options base) {
  ScriptOptions options;
  std::vector<Command> commands;
  ParseLine(0, setting, options, commands);
  // A valid command such as "wait 5" is refused here and never reaches the queue.
  if (!commands.empty()) throw std::runtime_error("not a setting");
  options.ApplyTo(base);
  return base;
}

// Runs the program with the queued script and reports which way it ended: by returning, by a
// HaltRequest or by the script running out. Other exceptions pass through to the caller. Each run
// uses up the script.
RunResult Run(const std::function<void()>& fn) {
  RunResult result;
  // The destructor clears running and the script on every way out, also when fn throws something
  // that is not caught below.
  struct RunningGuard {
    RunningGuard() {
      machine.running = true;
      machine.script_done = false;
    }
    ~RunningGuard() {
      machine.running = false;
      ClearScript();
    }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;
  } guard;
  // An expectation holds however early the program ends.
  for (const Command& c : machine.commands) {
    if (c.op == Op::kExpectExit) {
      // With several "expect-exit" lines the last one counts.
      machine.expected_exit = c.a;
      machine.expected_exit_line = c.line;
    }
  }
  try {
    fn();
    // Reached only if fn comes back normally.
    result.returned = true;
  } catch (const machine::HaltRequest& halt) {
    result.halted = true;
    result.exit_code = halt.exit_code;
  } catch (const ScriptEnded&) {
    result.script_ended = true;
  }
  result.failures = std::move(machine.failures);
  // A moved-from vector has no guaranteed contents, so it is emptied explicitly; the next run must
  // not report these messages again.
  machine.failures.clear();
  result.usage_errors = std::move(machine.usage_errors);
  machine.usage_errors.clear();
  if (machine.expected_exit) {
    const std::string where = LinePrefix(machine.expected_exit_line);
    // Only a HaltRequest brings an exit code, so an expectation is not met by a plain return or by
    // the end of the script.
    if (!result.halted) {
      result.failures.push_back(where + "expected exit code " +
                                std::to_string(*machine.expected_exit) +
                                ", but the program did not end");
    } else if (result.exit_code != *machine.expected_exit) {
      // A wrong code joins the failures, after any files that could not be written.
      result.failures.push_back(where + "expected exit code " +
                                std::to_string(*machine.expected_exit) + ", got " +
                                std::to_string(result.exit_code));
    }
  }
  return result;
}

std::vector<std::uint32_t> Screenshot() { return machine::ComposeRgb(machine::CurrentFrame()); }

// Time since the machine was installed, without the seed's shift that ClockUs adds; it carries on
// across several runs.
std::uint64_t VirtualTimeUs() { return machine.now_us; }

std::uint16_t CurrentSoundHz() { return machine.sound_hz; }

// Refers to the live log, which grows with later tones and is emptied by the next InstallMachine.
// Copy it to keep a state.
const std::vector<std::uint16_t>& SoundLog() { return machine.sound_log; }

}  // namespace scripted
