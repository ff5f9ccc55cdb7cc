// What the CLI learns of its terminal when it starts, and how it ends: per platform
// (terminal_linux.cpp, terminal_windows.cpp).
#pragma once

namespace rqt60 {

struct TerminalFacts {
    bool terminal = false;  // standard error is a terminal (a console on Windows)
    int columns = 0;        // its width; 0 when unknown
};

// Standard error's terminal, and on Windows the console's output set to UTF-8 (what the program
// writes).
TerminalFacts PrepareTerminal();

// The program's end with `status`, once everything of its own has closed: returns `status` for
// main to return on Linux; on Windows ends the process here, so that no MIDI driver's thread
// runs on into the process's exit (Wine's ALSA driver crashed there after a clean close, every
// time; ended here, it still crashes now and then in an emulated guest, in its own thread).
int EndProgram(int status);

}  // namespace rqt60
