#include "Haval.h"

#include <cstring>

namespace {

using u32 = std::uint32_t;

constexpr u32 kVersion = 1;
constexpr u32 kPasses = 5;
constexpr u32 kOutputBits = 256;

// The initial chaining value and the round constants are consecutive 32-bit
// words of the fractional part of pi: 8 words for the state, then 32 words
// for each of the passes 2 to 5 (pass 1 adds no constant).
constexpr u32 kInit[8] = {0x243F6A88, 0x85A308D3, 0x13198A2E, 0x03707344,
                          0xA4093822, 0x299F31D0, 0x082EFA98, 0xEC4E6C89};

constexpr u32 kConst[4][32] = {
    {
        0x452821E6, 0x38D01377, 0xBE5466CF, 0x34E90C6C, 0xC0AC29B7, 0xC97C50DD, 0x3F84D5B5,
        0xB5470917, 0x9216D5D9, 0x8979FB1B, 0xD1310BA6, 0x98DFB5AC, 0x2FFD72DB, 0xD01ADFB7,
        0xB8E1AFED, 0x6A267E96, 0xBA7C9045, 0xF12C7F99, 0x24A19947, 0xB3916CF7, 0x0801F2E2,
        0x858EFC16, 0x636920D8, 0x71574E69, 0xA458FEA3, 0xF4933D7E, 0x0D95748F, 0x728EB658,
        0x718BCD58, 0x82154AEE, 0x7B54A41D, 0xC25A59B5,
    },
    {
        0x9C30D539, 0x2AF26013, 0xC5D1B023, 0x286085F0, 0xCA417918, 0xB8DB38EF, 0x8E79DCB0,
        0x603A180E, 0x6C9E0E8B, 0xB01E8A3E, 0xD71577C1, 0xBD314B27, 0x78AF2FDA, 0x55605C60,
        0xE65525F3, 0xAA55AB94, 0x57489862, 0x63E81440, 0x55CA396A, 0x2AAB10B6, 0xB4CC5C34,
        0x1141E8CE, 0xA15486AF, 0x7C72E993, 0xB3EE1411, 0x636FBC2A, 0x2BA9C55D, 0x741831F6,
        0xCE5C3E16, 0x9B87931E, 0xAFD6BA33, 0x6C24CF5C,
    },
    {
        0x7A325381, 0x28958677, 0x3B8F4898, 0x6B4BB9AF, 0xC4BFE81B, 0x66282193, 0x61D809CC,
        0xFB21A991, 0x487CAC60, 0x5DEC8032, 0xEF845D5D, 0xE98575B1, 0xDC262302, 0xEB651B88,
        0x23893E81, 0xD396ACC5, 0x0F6D6FF3, 0x83F44239, 0x2E0B4482, 0xA4842004, 0x69C8F04A,
        0x9E1F9B5E, 0x21C66842, 0xF6E96C9A, 0x670C9C61, 0xABD388F0, 0x6A51A0D2, 0xD8542F68,
        0x960FA728, 0xAB5133A3, 0x6EEF0B6C, 0x137A3BE4,
    },
    {
        0xBA3BF050, 0x7EFB2A98, 0xA1F1651D, 0x39AF0176, 0x66CA593E, 0x82430E88, 0x8CEE8619,
        0x456F9FB4, 0x7D84A5C3, 0x3B8B5EBE, 0xE06F75D8, 0x85C12073, 0x401A449F, 0x56C16AA6,
        0x4ED3AA62, 0x363F7706, 0x1BFEDF72, 0x429B023D, 0x37D0D724, 0xD00A1248, 0xDB0FEAD3,
        0x49F1C09B, 0x075372C9, 0x80991B7B, 0x25D479D8, 0xF6E8DEF7, 0xE3FE501A, 0xB6794C3B,
        0x976CE0BD, 0x04C006BA, 0xC1A94FB6, 0x409F60C4,
    },
};

// Order in which each pass reads the 32 message words.
constexpr std::uint8_t kOrder[5][32] = {
    {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
     16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31},
    {5,  14, 26, 18, 11, 28, 7,  16, 0,  23, 20, 22, 1, 10, 4,  8,
     30, 3,  21, 9,  17, 24, 29, 6,  19, 12, 15, 13, 2, 25, 31, 27},
    {19, 9,  4, 20, 28, 17, 8,  22, 29, 14, 25, 12, 24, 30, 16, 26,
     31, 15, 7, 3,  1,  0,  18, 27, 13, 6,  21, 10, 23, 11, 5,  2},
    {24, 4,  0,  14, 2, 7,  28, 23, 26, 6,  30, 20, 18, 25, 19, 3,
     22, 11, 31, 21, 8, 27, 12, 9,  1,  29, 5,  15, 17, 10, 16, 13},
    {27, 3, 21, 26, 17, 11, 20, 29, 19, 0,  12, 7,  13, 8, 31, 10,
     5,  9, 14, 30, 18, 6,  28, 24, 2,  23, 16, 22, 4,  1, 25, 15},
};

constexpr u32 Rotr(u32 x, int n) {
    return (x >> n) | (x << (32 - n));
}

// The five Boolean functions, arguments named x6 ... x0 as in their
// definition, written with fewer operations than their sum-of-products form.
constexpr u32 F1(u32 x6, u32 x5, u32 x4, u32 x3, u32 x2, u32 x1, u32 x0) {
    return (x1 & (x0 ^ x4)) ^ (x2 & x5) ^ (x3 & x6) ^ x0;
}
constexpr u32 F2(u32 x6, u32 x5, u32 x4, u32 x3, u32 x2, u32 x1, u32 x0) {
    return (x2 & ((x1 & ~x3) ^ (x4 & x5) ^ x6 ^ x0)) ^ (x4 & (x1 ^ x5)) ^ (x3 & x5) ^ x0;
}
constexpr u32 F3(u32 x6, u32 x5, u32 x4, u32 x3, u32 x2, u32 x1, u32 x0) {
    return (x3 & ((x1 & x2) ^ x6 ^ x0)) ^ (x1 & x4) ^ (x2 & x5) ^ x0;
}
constexpr u32 F4(u32 x6, u32 x5, u32 x4, u32 x3, u32 x2, u32 x1, u32 x0) {
    return (x4 & ((x5 & ~x2) ^ (x3 & ~x6) ^ x1 ^ x6 ^ x0)) ^ (x3 & ((x1 & x2) ^ x5 ^ x6)) ^
           (x2 & x6) ^ x0;
}
constexpr u32 F5(u32 x6, u32 x5, u32 x4, u32 x3, u32 x2, u32 x1, u32 x0) {
    return (x0 & ((x1 & x2 & x3) ^ ~x5)) ^ (x1 & x4) ^ (x2 & x5) ^ (x3 & x6);
}

// Each pass of the 5-pass variant permutes the seven inputs before applying
// its Boolean function.
template <int Pass> constexpr u32 Phi(u32 x6, u32 x5, u32 x4, u32 x3, u32 x2, u32 x1, u32 x0) {
    if constexpr (Pass == 0)
        return F1(x3, x4, x1, x0, x5, x2, x6);
    else if constexpr (Pass == 1)
        return F2(x6, x2, x1, x0, x3, x4, x5);
    else if constexpr (Pass == 2)
        return F3(x2, x6, x0, x4, x3, x1, x5);
    else if constexpr (Pass == 3)
        return F4(x1, x5, x3, x2, x0, x4, x6);
    else
        return F5(x2, x5, x0, x6, x4, x3, x1);
}

// One pass of 32 steps. Step i replaces the word that plays x7 in it; the
// roles move down by one word per step, so t[(k - i) mod 8] plays xk.
template <int Pass> void RunPass(u32 (&t)[8], const u32 (&w)[32]) {
    for (int i = 0; i < 32; ++i) {
        auto x = [&](int k) -> u32& { return t[(k - i) & 7]; };
        const u32 f = Phi<Pass>(x(6), x(5), x(4), x(3), x(2), x(1), x(0));
        u32 r = Rotr(f, 7) + Rotr(x(7), 11) + w[kOrder[Pass][i]];
        if constexpr (Pass > 0) r += kConst[Pass - 1][i];
        x(7) = r;
    }
}

u32 LoadLe(const std::uint8_t* p) {
    return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}

} // namespace

void Haval256_5::Init() {
    std::memcpy(state_, kInit, sizeof state_);
    bitCount_ = 0;
    buffered_ = 0;
}

void Haval256_5::Compress(const std::uint8_t* block) {
    u32 w[32];
    for (int i = 0; i < 32; ++i) w[i] = LoadLe(block + 4 * i);
    u32 t[8];
    std::memcpy(t, state_, sizeof t);
    RunPass<0>(t, w);
    RunPass<1>(t, w);
    RunPass<2>(t, w);
    RunPass<3>(t, w);
    RunPass<4>(t, w);
    for (int i = 0; i < 8; ++i) state_[i] += t[i];
}

void Haval256_5::Update(const void* data, std::size_t length) {
    auto in = static_cast<const std::uint8_t*>(data);
    bitCount_ += std::uint64_t(length) << 3;
    if (buffered_ > 0) {
        const std::size_t take = length < BlockSize - buffered_ ? length : BlockSize - buffered_;
        std::memcpy(buffer_ + buffered_, in, take);
        buffered_ += take;
        in += take;
        length -= take;
        if (buffered_ < BlockSize) return;
        Compress(buffer_);
        buffered_ = 0;
    }
    for (; length >= BlockSize; in += BlockSize, length -= BlockSize) Compress(in);
    if (length > 0) {
        std::memcpy(buffer_, in, length);
        buffered_ = length;
    }
}

void Haval256_5::Final(std::uint8_t* out) {
    // Trailer: version, pass count and output length packed into two bytes,
    // then the message length in bits; both little-endian. The padding (a
    // single 1 bit, then 0 bits) fills the block up to 118 bytes.
    std::uint8_t trailer[10];
    trailer[0] = std::uint8_t(((kOutputBits & 3) << 6) | (kPasses << 3) | kVersion);
    trailer[1] = std::uint8_t(kOutputBits >> 2);
    for (int i = 0; i < 8; ++i) trailer[2 + i] = std::uint8_t(bitCount_ >> (8 * i));

    static const std::uint8_t kPadding[BlockSize] = {0x01};
    const std::size_t padLength = buffered_ < 118 ? 118 - buffered_ : BlockSize + 118 - buffered_;
    Update(kPadding, padLength);
    Update(trailer, sizeof trailer);

    for (int i = 0; i < 8; ++i) {
        for (int b = 0; b < 4; ++b) out[4 * i + b] = std::uint8_t(state_[i] >> (8 * b));
    }
    Init();
}

void Haval256_5::Digest(const void* data, std::size_t length, std::uint8_t* out) {
    Haval256_5 h;
    h.Update(data, length);
    h.Final(out);
}
