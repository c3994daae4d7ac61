/*
 * Trims glibc's heap on request, and compiles to an empty function when a sanitizer supplies the
 * allocator instead.
 */
#include "formats/freed_memory.h"

#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define EDITOR_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define EDITOR_SANITIZER_ALLOCATOR 1
#endif

void giveFreedHeapBack() {
#ifndef EDITOR_SANITIZER_ALLOCATOR
    malloc_trim(0);
#endif
}
