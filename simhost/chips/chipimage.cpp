// Chip contents in an image file of the host, mapped shared.
#include "simhost/chips/chipbase.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace simhost {
namespace chips {

ChipImage::~ChipImage() {
    Close();
}

void ChipImage::Close() {
    if (data_ != nullptr) {
        if (mapped_) {
            munmap(data_, size_);
        } else {
            delete[] data_;
        }
    }
    data_ = nullptr;
    size_ = 0;
    mapped_ = false;
}

void ChipImage::OpenAnonymous(uint32_t size, uint8_t erased) {
    Close();
    if (size == 0) {
        return;
    }
    data_ = new uint8_t[size];
    memset(data_, erased, size);
    size_ = size;
}

bool ChipImage::Open(const std::string& path, uint32_t size, uint8_t erased, std::string* error) {
    Close();
    auto fail = [&](const char* what) {
        if (error != nullptr) {
            *error = path + ": " + what + ": " + strerror(errno);
        }
        return false;
    };
    if (size == 0) {
        errno = EINVAL;
        return fail("empty chip");
    }
    const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0) {
        return fail("open");
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return fail("stat");
    }
    const uint64_t have = static_cast<uint64_t>(st.st_size);
    if (have < size) {
        // The missing part of the chip reads erased, as a new part does.
        std::vector<uint8_t> fill(size - have, erased);
        if (pwrite(fd, fill.data(), fill.size(), static_cast<off_t>(have)) != static_cast<ssize_t>(fill.size())) {
            close(fd);
            return fail("extend");
        }
    }
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) {
        return fail("mmap");
    }
    data_ = static_cast<uint8_t*>(p);
    size_ = size;
    mapped_ = true;
    return true;
}

}  // namespace chips
}  // namespace simhost
