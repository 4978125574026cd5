// Conditions the program's own start-up guarantees, as opposed to outside
// input (files, formulas, keys), which is checked where it enters. A broken
// invariant is a fault in the program: Assert throws InvariantBroken, which
// ends the program with its message (the mains report it) and fails the test
// that reached it, instead of going on with a state the code was not written
// for.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

namespace platform {

class InvariantBroken : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

[[noreturn]] inline void BreakInvariant(const char* what, const std::source_location& where) {
  throw InvariantBroken(std::string(where.file_name()) + ":" + std::to_string(where.line()) +
                        ": invariant broken: " + what);
}

inline void Assert(bool holds, const char* what,
                   const std::source_location& where = std::source_location::current()) {
  if (!holds) [[unlikely]]
    BreakInvariant(what, where);
}

}  // namespace platform
