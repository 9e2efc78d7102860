// Pseudo-random sequences of the script engine: the RandomGenerator class and the MT19937 generator each
// of its objects owns, with its text form for saved data, and the process-wide generator behind Math.random.
//
// A generator can be rebuilt from saved data, which comes from files a player can edit: nothing read
// from there is trusted until it has been checked against the generator's invariant.
#pragma once

#include "VEXNative.h"
#include "VEXString.h"
#include "VEXTypes.h"


// Words of the generator's state.
constexpr vex_int VEX_MT_STATE_WORDS = 624;
// Characters of the state's text form: eight hexadecimal digits per word.
constexpr vex_int VEX_MT_STATE_TEXT_LENGTH = VEX_MT_STATE_WORDS * 8;

// The generator's state. A working generator has 1 <= Left and Next + Left <= 625 with Next >= 0, so
// that the draws before the next regeneration read State[Next] ... State[623] at most. Right after
// seeding Left is 1 and Next 0 (the first draw regenerates); after any draw Next + Left is 625.
struct tVEXMersenneTwisterData
{
    vex_int32 Left = 1;  // draws that can still be served before regenerating, counting the coming one
    vex_int32 Next = 0;  // index of the word the next draw delivers
    vex_uint32 State[VEX_MT_STATE_WORDS] = {};

    // Whether Left and Next keep every draw inside State.
    bool IsConsistent() const;
};

class tVEXMersenneTwister : public tVEXMersenneTwisterData
{
public:
    // Seeded by one word.
    explicit tVEXMersenneTwister(vex_uint32 seed);
    // Seeded by an array of words (at least one).
    tVEXMersenneTwister(const vex_uint32 *key, vex_int keylength);
    // A copy of restored data; raises VEXNotReconstructiveRandomizeData when the data is not consistent.
    explicit tVEXMersenneTwister(const tVEXMersenneTwisterData &data);
    virtual ~tVEXMersenneTwister() = default;

    // One tempered 32-bit draw.
    vex_uint32 Draw32();
    // Two draws a, b: a real in [0, 1) with 52 random bits (the low 20 bits of b, then a).
    vex_real DrawReal();
    // Two draws a, b: (b & 0x7FFFFFFF) * 2^32 + a, never negative.
    vex_int64 Draw63();
    // Two draws a, b: b * 2^32 + a as a signed number.
    vex_int64 Draw64();

    // The state words as 4992 lower-case hexadecimal digits, most significant digit of each word first.
    ttstr GetStateText() const;

private:
    void SeedByWord(vex_uint32 seed);
    void Regenerate();
};

// Reads a state text written by GetStateText (upper-case digits accepted) into `data`, together with
// the counters: `left` is taken as its low 32 bits, `next` is an index. Raises
// VEXNotReconstructiveRandomizeData, leaving `data` untouched, when the text has another length or a
// character that is not a hexadecimal digit, or when the counters would let a draw leave the state.
void VEXReadMersenneTwisterData(tVEXMersenneTwisterData &data, const ttstr &statetext, vex_int64 left,
                                vex_int64 next);

// A generator seeded as a RandomGenerator without a seed is: from 32 bytes of the platform's seed source
// (VEXPlatformHooks.h), each byte repeated in all four byte positions of one key word; without a source
// (until the platform installs its entropy pool at start-up), by the calendar time in seconds.
tVEXMersenneTwister *VEXCreateUnseededMersenneTwister();
// A generator seeded by a 64-bit number: the key [low 32 bits, high 32 bits].
tVEXMersenneTwister *VEXCreateMersenneTwister(vex_int64 seed);

// Math.random's process-wide generator: seeded again by each call of the first, drawn by the second
// as a 31-bit value divided by 2147483647 (both ends possible).
void VEXSeedMathRandom(vex_uint32 seed);
vex_real VEXDrawMathRandom();

// The native data of a RandomGenerator object: its own generator, made anew by every seeding.
class tVEXNI_RandomGenerator : public tVEXNativeInstance
{
public:
    ~tVEXNI_RandomGenerator() override;

    // Seeds as "randomize" with the constructor's parameters.
    vex_int32 Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *object) override;

    // A new generator by the first parameter: none, the seed source (or the clock); an object, the
    // data "serialize" wrote; anything else, its integer as a 64-bit seed. On any error the old
    // generator stays.
    void Randomize(tVEXVariant **params, vex_int numparams);
    // A new Dictionary (one reference for the caller) with "state", "left" and "next".
    iVEXDispatch2 *Serialize();

    // The generator; an object that was never seeded (its constructor never ran) is seeded as by
    // "randomize" without parameters first.
    tVEXMersenneTwister &GetGenerator();

private:
    tVEXMersenneTwister *Generator = nullptr;
};

// The class object of RandomGenerator; the engine puts it into the Math class object, where scripts
// find it as Math.RandomGenerator.
class tVEXNC_RandomGenerator : public tVEXNativeClass
{
public:
    tVEXNC_RandomGenerator();
    tVEXNativeInstance *CreateNativeInstance() override;

    static vex_int32 ClassID;
};

// A new RandomGenerator class object with one reference for the caller.
tVEXNativeClass *VEXCreateRandomGeneratorClass();
