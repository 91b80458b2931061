// The compiler emits calls to these for block copies and clears.
#include <stddef.h>

extern "C" {

void* memcpy(void* dest, const void* src, size_t n) {
    void* d = dest;
    asm volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
    return dest;
}

void* memset(void* dest, int c, size_t n) {
    void* d = dest;
    asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(c) : "memory");
    return dest;
}

// Overlapping copies to a higher address run backwards, from the last byte.
void* memmove(void* dest, const void* src, size_t n) {
    if (dest <= src || n == 0) return memcpy(dest, src, n);
    char* d = static_cast<char*>(dest) + n - 1;
    const char* s = static_cast<const char*>(src) + n - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
    return dest;
}
}
