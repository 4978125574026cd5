// The DOS services: directory search, files, the command line, Halt with the
// exit-procedure chain, the heap's largest free block, the random generator.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace machine {

// --- Directory search over the current directory ---------------------------
// Regular files only (no directories, no links to directories); the mask
// ("*.cfg", "?" and "*" wildcards) matches without regard to case; names come
// sorted without regard to case.
struct SearchRec {
  std::string name;
  std::uint32_t size = 0;
};
inline constexpr std::int16_t kDosNoMoreFiles = 18;
void FindFirst(const std::string& mask, std::uint8_t attributes, SearchRec& rec);
void FindNext(SearchRec& rec);
// 0 after a successful FindFirst/FindNext, 18 when there are no more entries.
std::int16_t DosError();

// --- Files --------------------------------------------------------------
// At most max_bytes from the start of a regular file (fewer when it is
// shorter), or nothing when it cannot be opened, is not a regular file or a
// read fails. Never throws and never reads more than it returns.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& name,
                                                       std::size_t max_bytes);
// Writes a temporary file beside the target, flushes it to disk and renames
// it over the target only when every byte was written; on failure the
// temporary file is removed and the old file stays. A symbolic link is
// followed: the file it points to is replaced and the link stays. A file the
// user could not write (or, for root, one without any write bit) is not
// replaced. False on any failure.
bool WriteFileReplacing(const std::string& name, std::span<const std::uint8_t> bytes);
// The same for a file of the host named by its path (UTF-8), as the
// recording's files are: false with the reason in reason, which names no
// path ("write-protected", "a folder, not a file", the system's text).
bool WriteHostFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes,
                            std::string& reason);

// A keeper of the current directory's files beside the file system (the
// browser's storage, which other pages share); the desktop has none.
// refresh brings in what others changed, before a listing. keep stores a
// file's new bytes under its name before the replacing write, which goes
// ahead only when it returns true.
struct FileKeeper {
  void (*refresh)() = nullptr;
  bool (*keep)(const std::string& disk_name, std::span<const std::uint8_t> bytes) = nullptr;
};
void SetFileKeeper(const FileKeeper& keeper);

// --- Command line ---------------------------------------------------------
// The process's arguments in UTF-8, without the program name; ParamStr gives
// them in code page 437, like every text of the program.
void SetCommandLine(std::vector<std::string> arguments);
int ParamCount();
std::string ParamStr(int index);  // 1..ParamCount; 0 is the program's name

// --- Halt and exit procedures -----------------------------------------------
using ExitProcedure = void (*)();
// The head of the exit-procedure chain: Halt calls it after clearing it, so a
// procedure re-installs the one it replaced to continue the chain. Free, as
// the machine's own variable: every layer that wants a say at Halt links in.
extern ExitProcedure ExitProc;
// Thrown by Halt after the exit procedures ran; the mains catch it.
struct HaltRequest {
  int exit_code = 0;
};
[[noreturn]] void Halt(int exit_code);

// --- Heap -------------------------------------------------------------------
// The largest free block in bytes. Large unless a test lowers the limit.
std::uint32_t MaxAvail();
void SetHeapLimit(std::uint32_t bytes);  // MaxAvail when nothing is allocated
// Null when the block does not fit (the program's heap-error policy).
void* GetMem(std::uint32_t size);
void FreeMem(void* block, std::uint32_t size);

// --- Random numbers -------------------------------------------------------
// The generator's whole state, free as the machine's variable is: a caller
// may set it to repeat a sequence (Randomize seeds it from the clock).
extern std::uint32_t RandSeed;
void Randomize();                           // seeds from the clock
std::uint16_t Random(std::uint16_t range);  // 0 .. range-1

void ResetDosState();

}  // namespace machine
