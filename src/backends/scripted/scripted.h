// The scripted machine: the whole program on virtual time, its input read from
// a script, its screen and state written out where the script asks. Used by
// kavent-headless and by the tests.
//
// Script language (one command per line, '#' starts a comment; see
// docs/headless.md): mode vga|ega|herc, nomouse, memory BYTES, args WORD...,
// dir PATH, seed N (before the program starts); key K, type TEXT, move X Y,
// down/up left|right|middle, click X Y, wait MS, shot FILE.png, dump
// FILE.json, record start|stop, record csv|xt|gif|probe|energy FILE [...], expect-exit CODE.
//
// Commands run as the program polls for input. Keys, pointer moves, buttons,
// shots and dumps take no time; "wait" holds the rest of the script back until
// that much virtual time has passed. Virtual time advances with Delay, by a
// small fixed amount with every input poll, and by 1/60 s whenever a screen
// is shown (a changed one, or an image of the nonstop run or the experiment
// mode).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/graphics/graphics.h"

namespace scripted {

struct Options {
  machine::GraphicsHardware hardware = machine::GraphicsHardware::kVga;
  bool mouse = true;
  std::uint32_t memory = 0;       // the heap's largest free block; 0 = the default
  std::vector<std::string> args;  // the program's command line
  std::string dir;                // its current directory; empty = unchanged
  std::uint32_t seed = 0;         // the clock Randomize reads starts here
  // How long the program may run on after the script's last command before
  // the run ends (kavent-headless: 0, the run ends with the script).
  std::uint32_t grace_ms = 200;
};

// A fresh machine: every platform state reset, the scripted backend
// installed, virtual clock at 0.
void InstallMachine(const Options& options = {});

// Appends script lines; the before-start commands (mode, nomouse, memory,
// args, dir, seed) are taken into the options of the next InstallMachine.
// Throws std::runtime_error naming the line for a command it does not know.
void QueueScript(std::string_view lines);
// Parses a whole script file's text into options and commands (for
// kavent-headless): the options come back, the commands are queued.
Options LoadScript(std::string_view text, Options base);
// One before-start setting given elsewhere than in a script ("mode ega", from
// kavent-headless's --mode ega) applied to base; throws std::runtime_error
// with the reason alone, naming no line.
Options ApplySetting(std::string_view setting, Options base);

struct RunResult {
  bool returned = false;              // the function came back by itself
  bool halted = false;                // Halt was called
  int exit_code = 0;                  // Halt's code
  bool script_ended = false;          // the script (and its grace time) ran out
  std::vector<std::string> failures;  // failed expectations, file errors
  // Commands the script should not have given, found as they ran (a probe
  // of an element the recorded chain never had).
  std::vector<std::string> usage_errors;
};
// Runs fn on the installed machine until it returns, halts, or the script
// and its grace time have run out.
RunResult Run(const std::function<void()>& fn);

// What the machine shows and plays now (for tests).
std::vector<std::uint32_t> Screenshot();
std::uint64_t VirtualTimeUs();
std::uint16_t CurrentSoundHz();
// Every tone started so far, in order (for tests of beeps).
const std::vector<std::uint16_t>& SoundLog();

}  // namespace scripted
