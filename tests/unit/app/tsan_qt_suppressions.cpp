// ThreadSanitizer suppressions for the GUI tests, built into the test programs.
//
// Qt is not instrumented, and Qt Gui hands drawing work (span fills, image conversions) to a
// thread pool of its own through futex-based locks that ThreadSanitizer cannot see, so each
// hand-over is reported as a race between Qt's allocations and frees. Uninstrumented code shows
// in a report only as the direct caller of an intercepted call (malloc, free, memmove, pthread),
// so these patterns silence just the reports in which Qt Core or Qt Gui itself made such a call.
// Races between our own accesses (session, ports, worker host, listener) keep their own frames
// on top and are still reported.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libQt6Gui.so.6\n"
           "race:libQt6Core.so.6\n";
}
