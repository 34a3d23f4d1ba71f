// Preloaded into a program (LD_PRELOAD), makes its flushes to the disk into
// nothing: the same run without them, as the yardstick of what they cost.
// Nothing else is changed.
extern "C" {
int fsync(int) { return 0; }
int fdatasync(int) { return 0; }
int syncfs(int) { return 0; }
void sync() {}
}
