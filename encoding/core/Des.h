// DES (FIPS 46-3) and two-key triple DES over 8-byte blocks, for the library's general cipher export.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarvik {

using DesKey = std::array<uint8_t, 8>;

class Des {
public:
    explicit Des(const DesKey &key);
    uint64_t encrypt(uint64_t block) const { return crypt(block, false); }
    uint64_t decrypt(uint64_t block) const { return crypt(block, true); }

private:
    uint64_t crypt(uint64_t block, bool decrypt) const;
    std::array<uint64_t, 16> subkeys_{};
};

// Two-key triple DES: encryption E(K1) D(K2) E(K1), decryption the reverse.
class TripleDes2 {
public:
    TripleDes2(const DesKey &k1, const DesKey &k2) : k1_(k1), k2_(k2) {}
    void encryptBlock(uint8_t block[8]) const;
    void decryptBlock(uint8_t block[8]) const;

private:
    Des k1_;
    Des k2_;
};

// The 15-byte system key as used by the cipher export: K1 = bytes 0-7, K2 = bytes 8-14 and a zero.
TripleDes2 tripleDesFromSystemKey(const std::array<uint8_t, 15> &key);

// ECB over (length + 7) / 8 blocks of a zero-padded buffer; encrypt or decrypt in place.
void des2Buffer(uint8_t *bytes, std::size_t length, bool decrypt, const std::array<uint8_t, 15> &key);

}  // namespace tarvik
