// Fontconfig keeps its font cache for the life of the process (text print
// jobs load it through Pango); the leak checker is told not to count it.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
