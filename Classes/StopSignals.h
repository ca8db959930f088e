#pragma once

namespace torvane {

// Interrupts (Ctrl-C) and terminations end the main run loop, so the application leaves through
// the end of `main` rather than dying in the middle of a turn. The handler only writes a byte to
// a pipe the run loop watches. A handler rather than a blocked signal read with signalfd: the web
// engine's libraries start threads before `main`, and any thread that does not block a signal
// may take it. Installed once by main, on the main thread, before the host starts.

class StopSignals {
  public:
    // Installs the handlers for SIGINT and SIGTERM. When the pipe cannot be made, says so on
    // stderr and returns false; the signals then keep their default action and still end the
    // process.
    static bool install();

  private:
    static void onStopSignal(int signal);

    // The write end of the pipe; -1 until install succeeds.
    static int pipeWriteEnd_;
};

}  // namespace torvane
