// Conditions the program's own start-up guarantees, as opposed to outside
// input (files, formulas, keys), which is checked where it enters. A broken
// invariant is a fault in the program: Assert throws InvariantBroken, which
// ends the program with its message (the mains report it) and fails the test
// that reached it, instead of going on with a state the code was not written
// for.
#pragma once

#include <stdexcept>
#include <string>

namespace numbers {

class InvariantBroken : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

[[noreturn]] inline void BreakInvariant(const char* what, const char* file, int line) {
  throw InvariantBroken(std::string(file) + ":" + std::to_string(line) +
                        ": invariant broken: " + what);
}

// The caller's file and line come from the compilers' builtins, which every
// compiler of the build has (std::source_location is missing from some).
inline void Assert(bool holds, const char* what, const char* file = __builtin_FILE(),
                   int line = __builtin_LINE()) {
  if (!holds) [[unlikely]]
    BreakInvariant(what, file, line);
}

}  // namespace numbers
