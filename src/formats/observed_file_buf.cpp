#include "formats/observed_file_buf.h"

#include <algorithm>
#include <utility>

namespace {

// Small enough that a cancel is seen within a few milliseconds, large enough that the
// observer's cost vanishes next to the read.
constexpr std::size_t kObservedChunkBytes = std::size_t{4} << 20;

} // namespace

ObservedFileBuf::ObservedFileBuf(RegularFile& file, Observer observer) : file_(file), observer_(std::move(observer)) {}

std::streamsize ObservedFileBuf::showmanyc() {
    if (stopped_ || bytesRead_ >= file_.size()) return 0;
    return static_cast<std::streamsize>(file_.size() - bytesRead_);
}

std::streamsize ObservedFileBuf::xsgetn(char* destination, std::streamsize count) {
    std::streamsize filled = 0;
    // A byte underflow() showed (a peek) comes first.
    if (count > 0 && gptr() != nullptr && gptr() < egptr()) {
        *destination = *gptr();
        gbump(1);
        filled = 1;
    }
    while (filled < count && !stopped_) {
        const std::size_t got = file_.readSome(destination + filled, static_cast<std::size_t>(count - filled));
        if (got == 0) break;
        filled += static_cast<std::streamsize>(got);
        bytesRead_ += got;
        if (!observer_(bytesRead_)) stopped_ = true;
    }
    return filled;
}

ObservedFileBuf::int_type ObservedFileBuf::underflow() {
    // Only reached by byte-wise reads, which the editor's parser never makes; served
    // through xsgetn so they count and stop the same way.
    if (gptr() != nullptr && gptr() < egptr()) return traits_type::to_int_type(*gptr());
    setg(nullptr, nullptr, nullptr);
    if (xsgetn(&single_, 1) != 1) return traits_type::eof();
    setg(&single_, &single_, &single_ + 1);
    return traits_type::to_int_type(single_);
}

FileReadStatus readAllObserved(RegularFile& file, std::vector<unsigned char>& bytes, std::size_t limit,
                               const ObservedFileBuf::Observer& observer) {
    bytes.clear();
    if (file.size() > limit) return FileReadStatus::TooLarge;
    // One byte beyond the expected size shows whether the file grew past it.
    bytes.resize(static_cast<std::size_t>(file.size()) + 1);
    std::size_t filled = 0;
    FileReadStatus status = FileReadStatus::TooLarge;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > limit) break;
            bytes.resize(std::min(limit + 1, bytes.size() * 2));
        }
        const std::size_t want = std::min(bytes.size() - filled, kObservedChunkBytes);
        const std::size_t got = file.readSome(reinterpret_cast<char*>(bytes.data() + filled), want);
        if (got == 0) {
            if (file.readFailed()) {
                status = FileReadStatus::ReadFailed;
                break;
            }
            bytes.resize(filled);
            return FileReadStatus::Read;
        }
        filled += got;
        if (!observer(filled)) {
            status = FileReadStatus::Stopped;
            break;
        }
    }
    bytes.clear();
    bytes.shrink_to_fit();
    return status;
}
