// A block of memory that starts as zeros and is cleared by handing its pages
// back to the system, which gives zero pages again where it is next touched.
// A page costs only once it is written: a 1 MB memory of which a program
// uses a few kilobytes costs those few pages, and neither the first use nor
// a clear writes the rest.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace emu {

class ZeroedMemory {
public:
    explicit ZeroedMemory(std::size_t size) : size_(size), mapped_(roundedToPages(size)) {
        void* at = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) throw std::bad_alloc();
        bytes_ = static_cast<uint8_t*>(at);
    }
    ZeroedMemory(const ZeroedMemory&) = delete;
    ZeroedMemory& operator=(const ZeroedMemory&) = delete;
    ~ZeroedMemory() { ::munmap(bytes_, mapped_); }

    uint8_t* data() { return bytes_; }
    const uint8_t* data() const { return bytes_; }
    std::size_t size() const { return size_; }
    uint8_t& operator[](std::size_t i) { return bytes_[i]; }
    uint8_t operator[](std::size_t i) const { return bytes_[i]; }

    // Every byte 0 again. A private anonymous mapping reads as zeros after
    // its pages are dropped; should the system refuse, the bytes are
    // written.
    void clear() {
        if (::madvise(bytes_, mapped_, MADV_DONTNEED) != 0) std::memset(bytes_, 0, size_);
    }

private:
    static std::size_t roundedToPages(std::size_t size) {
        constexpr std::size_t page = 4096;
        return (size + page - 1) / page * page;
    }

    std::size_t size_;
    std::size_t mapped_;
    uint8_t* bytes_ = nullptr;
};

}  // namespace emu
