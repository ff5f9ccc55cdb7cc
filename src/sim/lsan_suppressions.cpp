// Linked into rqt60-sim in the AddressSanitizer build only. libjack keeps its metadata in
// Berkeley DB, which does not free all of it when the server goes away under a client; those
// blocks are libjack's, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdb-5.3.so\nleak:libjack.so.0\n";
}
