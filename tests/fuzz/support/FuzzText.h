// Turning the fuzzer's bytes into engine text (UTF-16), in two ways chosen by the first byte, so that
// one corpus reaches both what a text file decodes to and every sequence of UTF-16 units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A first byte 0xFF (which no UTF-8 text has): the rest is read as UTF-16LE units (a last odd byte is
// dropped), lone surrogates included. Otherwise the whole input is UTF-8, decoded leniently (every
// byte that does not start a well-formed sequence becomes U+FFFD), so seed files are plain scripts.
// A NUL unit ends the text, as it ends a script.
std::u16string FuzzDecodeText(const std::uint8_t *data, std::size_t size);
