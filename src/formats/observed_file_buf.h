#pragma once

#include <cstdint>
#include <functional>
#include <streambuf>
#include <vector>

#include "formats/regular_file.h"

// Reads an opened RegularFile as a stream, telling an observer how many bytes have been
// read after every read and ending the stream early once the observer says stop. This is
// how a load reports its progress and is cancelled between chunks without the OBJ parser
// knowing about either: the parser reads the stream as it reads any other.
//
// Unbuffered on purpose: the parser's reader asks for whole chunks, which go straight
// from the file into its buffer.
class ObservedFileBuf : public std::streambuf {
public:
    // Given the bytes read so far; false stops the stream: it looks finished from then on.
    using Observer = std::function<bool(std::uint64_t bytes_read)>;

    ObservedFileBuf(RegularFile& file, Observer observer);

    bool stopped() const { return stopped_; }

protected:
    // What the file has left by its size when opened, so a reader can size its arrays.
    std::streamsize showmanyc() override;
    std::streamsize xsgetn(char* destination, std::streamsize count) override;
    int_type underflow() override;

private:
    RegularFile& file_;
    Observer observer_;
    std::uint64_t bytesRead_ = 0;
    bool stopped_ = false;
    char single_ = 0; // the byte underflow() shows one at a time
};

// Reads the rest of file into bytes like RegularFile::readAll, chunk by chunk, telling
// observer after each chunk. Anything but Read leaves bytes empty: a read error, past
// limit bytes, or Stopped when the observer said stop.
FileReadStatus readAllObserved(RegularFile& file, std::vector<unsigned char>& bytes, std::size_t limit,
                               const ObservedFileBuf::Observer& observer);
