#pragma once
// HAVAL message digest with a 256-bit output and 5 passes per block.
//
// Incremental use: Update() any number of times, then Final(), which writes
// the digest and makes the object ready for a new message.

#include <cstddef>
#include <cstdint>

class Haval256_5 {
public:
    static constexpr std::size_t DigestSize = 32;
    static constexpr std::size_t BlockSize = 128;

    Haval256_5() { Init(); }

    // Starts a new message, discarding any input given so far.
    void Init();
    void Update(const void* data, std::size_t length);
    // Writes the 32-byte digest of the message to out and starts a new one.
    void Final(std::uint8_t* out);

    // Digest of one buffer in a single call.
    static void Digest(const void* data, std::size_t length, std::uint8_t* out);

private:
    void Compress(const std::uint8_t* block);

    std::uint32_t state_[8];
    std::uint64_t bitCount_;
    std::uint8_t buffer_[BlockSize];
    std::size_t buffered_;
};
