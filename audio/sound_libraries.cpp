// libsndfile and libogg, loaded at the first call into them rather than at
// the start of every process: a WAV file needs neither (SoundFileWriter
// writes WAV itself), and mapping and relocating the shared libraries behind
// them costs a process about a millisecond before main. Each routine the program uses is defined here
// under its own name and passes the call on to the library.
#include <dlfcn.h>
#include <ogg/ogg.h>
#include <sndfile.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// A library or routine that cannot be found ends the program, as the
// dynamic loader would have ended it at its start, with the loader's reason.
[[noreturn]] void cannotLoad() {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, ::dlerror());
    std::exit(1);
}

void* opened(const char* soname) {
    void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) cannotLoad();
    return library;
}

void* sndfile() {
    static void* const library = opened("libsndfile.so.1");
    return library;
}

void* ogg() {
    static void* const library = opened("libogg.so.0");
    return library;
}

template <class Function>
Function* routine(void* library, const char* name) {
    void* at = ::dlsym(library, name);
    if (!at) cannotLoad();
    return reinterpret_cast<Function*>(at);
}

}  // namespace

SNDFILE* sf_open_virtual(SF_VIRTUAL_IO* io, int mode, SF_INFO* info, void* user) {
    static auto* const call = routine<decltype(sf_open_virtual)>(sndfile(), "sf_open_virtual");
    return call(io, mode, info, user);
}

int sf_command(SNDFILE* file, int command, void* data, int size) {
    static auto* const call = routine<decltype(sf_command)>(sndfile(), "sf_command");
    return call(file, command, data, size);
}

sf_count_t sf_writef_short(SNDFILE* file, const short* frames, sf_count_t count) {
    static auto* const call = routine<decltype(sf_writef_short)>(sndfile(), "sf_writef_short");
    return call(file, frames, count);
}

sf_count_t sf_writef_float(SNDFILE* file, const float* frames, sf_count_t count) {
    static auto* const call = routine<decltype(sf_writef_float)>(sndfile(), "sf_writef_float");
    return call(file, frames, count);
}

int sf_error(SNDFILE* file) {
    static auto* const call = routine<decltype(sf_error)>(sndfile(), "sf_error");
    return call(file);
}

const char* sf_strerror(SNDFILE* file) {
    static auto* const call = routine<decltype(sf_strerror)>(sndfile(), "sf_strerror");
    return call(file);
}

const char* sf_error_number(int error) {
    static auto* const call = routine<decltype(sf_error_number)>(sndfile(), "sf_error_number");
    return call(error);
}

int sf_close(SNDFILE* file) {
    static auto* const call = routine<decltype(sf_close)>(sndfile(), "sf_close");
    return call(file);
}

int ogg_sync_init(ogg_sync_state* state) {
    static auto* const call = routine<decltype(ogg_sync_init)>(ogg(), "ogg_sync_init");
    return call(state);
}

int ogg_sync_clear(ogg_sync_state* state) {
    static auto* const call = routine<decltype(ogg_sync_clear)>(ogg(), "ogg_sync_clear");
    return call(state);
}

char* ogg_sync_buffer(ogg_sync_state* state, long size) {
    static auto* const call = routine<decltype(ogg_sync_buffer)>(ogg(), "ogg_sync_buffer");
    return call(state, size);
}

int ogg_sync_wrote(ogg_sync_state* state, long bytes) {
    static auto* const call = routine<decltype(ogg_sync_wrote)>(ogg(), "ogg_sync_wrote");
    return call(state, bytes);
}

int ogg_sync_pageout(ogg_sync_state* state, ogg_page* page) {
    static auto* const call = routine<decltype(ogg_sync_pageout)>(ogg(), "ogg_sync_pageout");
    return call(state, page);
}

void ogg_page_checksum_set(ogg_page* page) {
    static auto* const call = routine<decltype(ogg_page_checksum_set)>(ogg(), "ogg_page_checksum_set");
    call(page);
}
