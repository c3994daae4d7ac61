#pragma once

// Gives the system back the pages of blocks freed below malloc's mmap threshold, which
// glibc otherwise keeps for the process: after a big load or a cancelled one they would
// leave the editor hundreds of megabytes bigger for good.
//
// Under AddressSanitizer or ThreadSanitizer the sanitizer's allocator holds every block
// and glibc's heap is never used, so there is nothing to give back, and the call would
// only start glibc's allocator for the first time. That first start is not safe on two
// threads at once: two loads finishing together attached both threads to glibc's main
// heap, and the second to exit aborted the editor in glibc's thread clean-up.
void giveFreedHeapBack();
