// The DOS services other than files: the command line, Halt with the
// exit-procedure chain, a model of the heap, and the random generator.
#include "machine/dos/dos.h"

#include <cassert>
#include <cstdlib>
#include <map>
#include <utility>

#include "machine/dos/keyboard.h"
#include "machine/dos/text.h"

namespace machine {

ExitProcedure ExitProc = nullptr;
std::uint32_t RandSeed = 0;

namespace {

constexpr std::uint32_t kDefaultHeapLimit = 16u << 20;

// The blocks handed out and not given back. Modules keep theirs across a new
// machine (they give them back in their own Reset...State), so a reset only
// starts the count afresh; a run that ended in the middle of a dialog leaves
// its save-under out, and the end of the process gives such blocks back, as
// DOS freed a program's memory when it ended.
class HeapBlocks {
 public:
  HeapBlocks() = default;
  HeapBlocks(const HeapBlocks&) = delete;
  HeapBlocks& operator=(const HeapBlocks&) = delete;
  ~HeapBlocks() {
    for (const auto& [block, record] : blocks_) std::free(block);
  }

  void Add(void* block, std::uint32_t size) {
    blocks_[block] = {size, generation_};
    in_use_ += size;
  }
  // False for a block that is not out (given back twice, or never taken).
  bool Remove(void* block) {
    const auto it = blocks_.find(block);
    if (it == blocks_.end()) return false;
    if (it->second.generation == generation_) in_use_ -= it->second.size;
    blocks_.erase(it);
    return true;
  }
  // Blocks taken from now on count; older ones stay valid but are not counted.
  void StartCounting() {
    ++generation_;
    in_use_ = 0;
  }
  std::uint32_t in_use() const { return in_use_; }

 private:
  struct Record {
    std::uint32_t size = 0;
    std::uint64_t generation = 0;
  };
  std::map<void*, Record> blocks_;
  std::uint64_t generation_ = 0;
  std::uint32_t in_use_ = 0;
};

struct DosState {
  std::vector<std::string> arguments;
  std::uint32_t heap_limit = kDefaultHeapLimit;
};

DosState dos;
HeapBlocks heap;

}  // namespace

void ResetSearchState();

// The terminal hands over UTF-8; the program's texts, file names included,
// are code page 437 (a file name goes back to UTF-8 when it is opened).
void SetCommandLine(std::vector<std::string> arguments) {
  for (std::string& argument : arguments) argument = Cp437FromUtf8(argument);
  dos.arguments = std::move(arguments);
}

int ParamCount() { return static_cast<int>(dos.arguments.size()); }

std::string ParamStr(int index) {
  if (index == 0) return "kavent";
  if (index < 0 || index > ParamCount()) return {};
  return dos.arguments[static_cast<std::size_t>(index - 1)];
}

// Each exit procedure is unhooked before it runs; one that wants the chain to
// go on puts back the procedure it replaced.
void Halt(int exit_code) {
  while (ExitProc != nullptr) {
    const ExitProcedure procedure = ExitProc;
    ExitProc = nullptr;
    procedure();
  }
  throw HaltRequest{exit_code};
}

// The largest free block is modelled as the limit less what is in use: no
// fragmentation, which the program never relies on.
std::uint32_t MaxAvail() {
  return heap.in_use() < dos.heap_limit ? dos.heap_limit - heap.in_use() : 0;
}

void SetHeapLimit(std::uint32_t bytes) { dos.heap_limit = bytes; }

void* GetMem(std::uint32_t size) {
  if (size > MaxAvail()) return nullptr;
  void* block = std::malloc(size > 0 ? size : 1);
  if (block == nullptr) return nullptr;
  heap.Add(block, size);
  return block;
}

// The size is the one GetMem was given; the model keeps its own record of it.
void FreeMem(void* block, std::uint32_t /*size*/) {
  if (block == nullptr) return;
  const bool was_out = heap.Remove(block);
  assert(was_out && "FreeMem of a block that is not allocated");
  if (was_out) std::free(block);
}

// A 32-bit linear congruential generator; Random scales the new seed to the
// range by taking the high half of the 64-bit product, so every value of the
// range is reached.
namespace {
void StepRandSeed() { RandSeed = RandSeed * 134775813u + 1u; }
}  // namespace

void Randomize() { RandSeed = static_cast<std::uint32_t>(ClockMs()); }

std::uint16_t Random(std::uint16_t range) {
  StepRandSeed();
  return static_cast<std::uint16_t>((static_cast<std::uint64_t>(RandSeed) * range) >> 32);
}

void ResetDosState() {
  heap.StartCounting();
  dos = DosState{};
  ExitProc = nullptr;
  RandSeed = 0;
  ResetSearchState();
}

}  // namespace machine
