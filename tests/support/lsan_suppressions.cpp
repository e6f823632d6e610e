// Allocations that libraries keep for the life of the process, or drop, which
// the leak checker is told not to count: fontconfig's font cache (text print
// jobs load it through Pango, the window through GTK); JavaScriptCore's own
// at exit (the window's bridge replies); what shared libraries allocate while
// they load, such as GLib's first block of names, which it drops without
// freeing when the table grows; and the strings that GTK's file chooser drops
// when a typed path overtakes the folder it was completing. The window tests
// run with whole stacks, so these match there.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libjavascriptcoregtk-4.1.so\n"
         "leak:_dl_init\n"
         "leak:g_strconcat\n";
}
