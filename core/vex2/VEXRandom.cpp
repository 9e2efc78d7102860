/*
 * Implements a Mersenne Twister and two users of it: the script class RandomGenerator and one
 * process-wide generator for the math random functions. Seeding fills State and sets Left to 1, so
 * the first Draw32 regenerates the whole block; the other draws are built from Draw32. Each script
 * object owns its generator, which Randomize replaces with one seeded from the platform or clock,
 * from an integer, or from saved data. Serialize writes the state text, Left and Next into a
 * dictionary that Randomize accepts back, so a sequence can resume where it was saved.
 */
#include "VEXRandom.h"

#include "VEXCharset.h"
#include "VEXDictionary.h"
#include "VEXError.h"
#include "VEXLiteral.h"
#include "VEXMessage.h"
#include "VEXPlatformHooks.h"

#include <algorithm>
#include <bit>
#include <ctime>

namespace {

constexpr vex_int N = VEX_MT_STATE_WORDS;
constexpr vex_int M = 397;
constexpr vex_uint32 MATRIX_A = 0x9908B0DFu;
constexpr vex_uint32 UPPER_MASK = 0x80000000u;
constexpr vex_uint32 LOWER_MASK = 0x7FFFFFFFu;

vex_uint32 Twist(vex_uint32 u, vex_uint32 v)
{
    // Joins the top bit of u to the low 31 bits of v. The lowest bit of the joined word is that of
    // v, which is why v alone decides about MATRIX_A.
    const vex_uint32 mixed = (u & UPPER_MASK) | (v & LOWER_MASK);
    return (mixed >> 1) ^ ((v & 1u) ? MATRIX_A : 0u);
}

[[noreturn]] void ThrowNotReconstructive()
{
    VEXThrowError(VEXNotReconstructiveRandomizeData.GetMessage());
}

} // namespace

bool tVEXMersenneTwisterData::IsConsistent() const
{
    // Left - 1 more words are read, starting at Next, before Draw32 regenerates, so the last index
    // is Next + Left - 2 and must not pass N - 1. The draw that regenerates leaves Left = N and
    // Next = 1, exactly the limit; later draws move one down and the other up, keeping the sum.
    // The 64-bit sum cannot overflow on a huge Left.
    return Left >= 1 && Next >= 0 && vex_int64(Next) + Left <= N + 1;
}

tVEXMersenneTwister::tVEXMersenneTwister(vex_uint32 seed)
{
    SeedByWord(seed);
}

tVEXMersenneTwister::tVEXMersenneTwister(const vex_uint32 *key, vex_int keylength)
{
    SeedByWord(19650218u);
    vex_int i = 1, j = 0;
    // Taking the larger count mixes in every key word and touches every state word; a short key is
    // reused from its start. keylength must be at least 1, because key[0] is read before j is
    // checked.
    for (vex_int k = std::max(N, keylength); k; k--) {
        State[i] = (State[i] ^ ((State[i - 1] ^ (State[i - 1] >> 30)) * 1664525u)) + key[j] + vex_uint32(j);
        i++;
        j++;
        if (i >= N) {
            // Word 0 takes the value of the last word, so that the next step, at i = 1, still
            // builds on the word just changed.
            State[0] = State[N - 1];
            i = 1;
        }
        if (j >= keylength)
            j = 0;
    }
    // i carries on from the first pass: with a key shorter than N that pass makes N steps, wraps
    // once and stops at i = 2.
    for (vex_int k = N - 1; k; k--) {
        State[i] = (State[i] ^ ((State[i - 1] ^ (State[i - 1] >> 30)) * 1566083941u)) - vex_uint32(i);
        i++;
        if (i >= N) {
            State[0] = State[N - 1];
            i = 1;
        }
    }
    State[0] = 0x80000000u; // the most significant bit keeps the state away from all zeros
    Left = 1;
    Next = 0;
}

tVEXMersenneTwister::tVEXMersenneTwister(const tVEXMersenneTwisterData &data) : tVEXMersenneTwisterData(data)
{
    if (!IsConsistent())
        ThrowNotReconstructive();
}

void tVEXMersenneTwister::SeedByWord(vex_uint32 seed)
{
    State[0] = seed;
    // Adding j keeps a zero seed from giving an all-zero state: State[1] becomes 1 and State[2]
    // becomes 1812433255.
    for (vex_int j = 1; j < N; j++)
        State[j] = 1812433253u * (State[j - 1] ^ (State[j - 1] >> 30)) + vex_uint32(j);
    // Makes the next draw regenerate, so the raw seed words are not handed out.
    Left = 1;
    Next = 0;
}

void tVEXMersenneTwister::Regenerate()
{
    vex_int k = 0;
    // Works in place, so the order matters: this loop reads State[k + M] while it still holds the
    // old block, and the next loop reads State[k + M - N], which is already renewed.
    for (; k < N - M; k++)
        State[k] = State[k + M] ^ Twist(State[k], State[k + 1]);
    for (; k < N - 1; k++)
        State[k] = State[k + M - N] ^ Twist(State[k], State[k + 1]);
    // The last word wraps around and is twisted with the new State[0].
    State[N - 1] = State[M - 1] ^ Twist(State[N - 1], State[0]);
    Left = N;
    Next = 0;
}

vex_uint32 tVEXMersenneTwister::Draw32()
{
    if (--Left == 0)
        Regenerate();
    vex_uint32 y = State[Next++];
    // The tempering changes only the copy; State keeps the raw words, which are what GetStateText
    // saves.
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

vex_real tVEXMersenneTwister::DrawReal()
{
    const vex_uint64 a = Draw32();
    const vex_uint64 b = Draw32();
    VEXMaskFPUExceptions();
    // The exponent 0x3FF makes a double in [1, 2) from 52 random bits, and subtracting 1 gives [0,
    // 1). With a = 0 and the low 20 bits of b at 0x80000 the number is 1.5, so the result is 0.5.
    const vex_uint64 bits = (vex_uint64(0x3FF) << 52) | ((b & 0xFFFFF) << 32) | a;
    return std::bit_cast<vex_real>(bits) - 1.0;
}

vex_int64 tVEXMersenneTwister::Draw63()
{
    const vex_uint64 a = Draw32();
    const vex_uint64 b = Draw32();
    // Dropping the top bit of the second draw keeps the result from being negative.
    return static_cast<vex_int64>(((b & 0x7FFFFFFF) << 32) | a);
}

vex_int64 tVEXMersenneTwister::Draw64()
{
    const vex_uint64 a = Draw32();
    const vex_uint64 b = Draw32();
    return static_cast<vex_int64>((b << 32) | a);
}

ttstr tVEXMersenneTwister::GetStateText() const
{
    static constexpr char digits[] = "0123456789abcdef";
    ttstr text;
    // The length must be eight characters for each word of State; 0x9908B0DF is written as
    // "9908b0df", highest digit first.
    vex_char *out = text.AllocBuffer(VEX_MT_STATE_TEXT_LENGTH);
    for (vex_uint32 word : State)
        for (int shift = 28; shift >= 0; shift -= 4)
            *out++ = static_cast<vex_char>(digits[(word >> shift) & 0xF]);
    return text;
}

void VEXReadMersenneTwisterData(tVEXMersenneTwisterData &data, const ttstr &statetext, vex_int64 left,
                                vex_int64 next)
{
    if (statetext.GetLen() != VEX_MT_STATE_TEXT_LENGTH)
        ThrowNotReconstructive();
    // Everything is read into a local copy, so a failure leaves the caller's data as it was.
    tVEXMersenneTwisterData read;
    const vex_char *p = statetext.c_str();
    for (vex_uint32 &word : read.State) {
        vex_uint32 value = 0;
        for (int i = 0; i < 8; i++) {
            const vex_int digit = VEXHexDigitValue(*p++);
            if (digit < 0)
                ThrowNotReconstructive();
            value = (value << 4) | vex_uint32(digit);
        }
        word = value;
    }
    // Checked while still 64 bits wide: 4294967296 would narrow to 0 and pass.
    if (next < 0 || next > N)
        ThrowNotReconstructive();
    read.Left = static_cast<vex_int32>(static_cast<vex_uint32>(left));
    read.Next = static_cast<vex_int32>(next);
    if (!read.IsConsistent())
        ThrowNotReconstructive();
    data = read;
}

tVEXMersenneTwister *VEXCreateUnseededMersenneTwister()
{
    const auto source = VEXGetPlatformHooks().GetRandomBits128;
    vex_uint8 bytes[32] = {}; // the source stirs the buffer it is given into its pool
    if (!source(bytes))
        return new tVEXMersenneTwister(static_cast<vex_uint32>(std::time(nullptr)));
    source(bytes + 16);
    vex_uint32 key[32];
    // Repeats each byte four times to fill a key word: 0xAB becomes 0xABABABAB.
    for (int i = 0; i < 32; i++)
        key[i] = bytes[i] * 0x01010101u;
    return new tVEXMersenneTwister(key, 32);
}

tVEXMersenneTwister *VEXCreateMersenneTwister(vex_int64 seed)
{
    const vex_uint64 bits = static_cast<vex_uint64>(seed);
    // The low half comes first: seed 1 gives the key {1, 0}, which goes through the key
    // constructor and not SeedByWord alone.
    const vex_uint32 key[2] = {static_cast<vex_uint32>(bits), static_cast<vex_uint32>(bits >> 32)};
    return new tVEXMersenneTwister(key, 2);
}

namespace {

tVEXMersenneTwister &MathGenerator()
{
    static tVEXMersenneTwister generator(static_cast<vex_uint32>(std::time(nullptr)));
    return generator;
}

} // namespace

void VEXSeedMathRandom(vex_uint32 seed)
{
    MathGenerator() = tVEXMersenneTwister(seed);
}

vex_real VEXDrawMathRandom()
{
    // The shift leaves 0 to 2147483647, so the quotient can reach exactly 1.0, unlike DrawReal,
    // and costs one draw instead of two.
    const vex_uint32 value = MathGenerator().Draw32() >> 1;
    VEXMaskFPUExceptions();
    return static_cast<vex_real>(value) / 2147483647.0;
}

// ---------------------------------------------------------------------------------------------------
// The class

tVEXNI_RandomGenerator::~tVEXNI_RandomGenerator()
{
    delete Generator;
}

vex_int32 tVEXNI_RandomGenerator::Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    Randomize(params, numparams);
    return VEX_STATUS_OK;
}

namespace {

// The generator that saved data describes; raises without changing anything when it describes none.
tVEXMersenneTwister *RestoreGenerator(const tVEXVariant &saved)
{
    const tVEXVariantClosure &closure = saved.AsObjectClosureNoAddRef();
    if (!closure.Object)
        VEXThrowNullAccess();
    iVEXDispatch2 *objthis = VEXClosureTarget(closure);
    tVEXVariant state, left, next;
    // These are the three members Serialize writes; if one is missing, the error code becomes an
    // exception.
    VEXThrowFromErrorCode(closure.Object->GetMember(VEX_FLAG_MUST_EXIST, u"state", nullptr, &state, objthis));
    VEXThrowFromErrorCode(closure.Object->GetMember(VEX_FLAG_MUST_EXIST, u"left", nullptr, &left, objthis));
    VEXThrowFromErrorCode(closure.Object->GetMember(VEX_FLAG_MUST_EXIST, u"next", nullptr, &next, objthis));
    tVEXMersenneTwisterData data;
    VEXReadMersenneTwisterData(data, ttstr(state), left.AsInteger(), next.AsInteger());
    return new tVEXMersenneTwister(data);
}

} // namespace

void tVEXNI_RandomGenerator::Randomize(tVEXVariant **params, vex_int numparams)
{
    tVEXMersenneTwister *generator;
    // params is not touched here, which lets GetGenerator pass null.
    if (numparams < 1)
        generator = VEXCreateUnseededMersenneTwister();
    else if (params[0]->Type() == VEX_TYPE_OBJECT)
        generator = RestoreGenerator(*params[0]);
    else
        generator = VEXCreateMersenneTwister(params[0]->AsInteger());
    // The old generator goes only after the new one exists, so an exception above leaves the
    // object with its previous sequence.
    delete Generator;
    Generator = generator;
}

iVEXDispatch2 *tVEXNI_RandomGenerator::Serialize()
{
    tVEXMersenneTwister &generator = GetGenerator();
    iVEXDispatch2 *dict = VEXCreateDictionaryObject();
    try {
        const tVEXVariant state(generator.GetStateText());
        const tVEXVariant left(generator.Left);
        const tVEXVariant next(generator.Next);
        VEXThrowFromErrorCode(dict->SetMember(VEX_FLAG_CREATE_MEMBER, u"state", nullptr, &state, dict));
        VEXThrowFromErrorCode(dict->SetMember(VEX_FLAG_CREATE_MEMBER, u"left", nullptr, &left, dict));
        VEXThrowFromErrorCode(dict->SetMember(VEX_FLAG_CREATE_MEMBER, u"next", nullptr, &next, dict));
    } catch (...) {
        // The caller receives the dictionary's reference only on success; on failure it has to be
        // given up here.
        dict->Release();
        throw;
    }
    return dict;
}

tVEXMersenneTwister &tVEXNI_RandomGenerator::GetGenerator()
{
    if (!Generator)
        Randomize(nullptr, 0);
    return *Generator;
}

vex_int32 tVEXNC_RandomGenerator::ClassID = -1;

namespace {

tVEXNI_RandomGenerator *GetInstance(iVEXDispatch2 *objthis)
{
    return VEXGetNativeInstanceOf<tVEXNI_RandomGenerator>(objthis, tVEXNC_RandomGenerator::ClassID);
}

vex_int32 ConstructCallback(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    return VEXConstructNativeInstance(tVEXNC_RandomGenerator::ClassID, numparams, params, objthis);
}

vex_int32 Randomize(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    tVEXNI_RandomGenerator *ni = GetInstance(objthis);
    if (!ni)
        return VEX_STATUS_NATIVE_CLASS_CRASH;
    ni->Randomize(params, numparams);
    return VEX_STATUS_OK;
}

// The draws advance the generator also when no result is wanted.
template <typename T, T (*Draw)(tVEXMersenneTwister &)>
vex_int32 DrawMethod(tVEXVariant *result, vex_int, tVEXVariant **, iVEXDispatch2 *objthis)
{
    tVEXNI_RandomGenerator *ni = GetInstance(objthis);
    if (!ni)
        return VEX_STATUS_NATIVE_CLASS_CRASH;
    const T value = Draw(ni->GetGenerator());
    if (result)
        *result = value;
    return VEX_STATUS_OK;
}

vex_real DrawReal(tVEXMersenneTwister &g) { return g.DrawReal(); }
// Widening to 64 bits keeps large draws positive: 0xFFFFFFFF arrives as 4294967295.
vex_int64 DrawUnsigned32(tVEXMersenneTwister &g) { return g.Draw32(); }
vex_int64 Draw63(tVEXMersenneTwister &g) { return g.Draw63(); }
vex_int64 Draw64(tVEXMersenneTwister &g) { return g.Draw64(); }

vex_int32 Serialize(tVEXVariant *result, vex_int, tVEXVariant **, iVEXDispatch2 *objthis)
{
    tVEXNI_RandomGenerator *ni = GetInstance(objthis);
    if (!ni)
        return VEX_STATUS_NATIVE_CLASS_CRASH;
    if (result) {
        iVEXDispatch2 *dict = ni->Serialize();
        result->SetObject(dict);
        // Gives up the reference Serialize handed over; the result must hold its own by now.
        dict->Release();
    }
    return VEX_STATUS_OK;
}

} // namespace

tVEXNC_RandomGenerator::tVEXNC_RandomGenerator() : tVEXNativeClass(ttstr(u"RandomGenerator"))
{
    // The id is registered once and shared by later class objects, since GetInstance looks
    // instances up by it.
    if (ClassID < 0)
        ClassID = VEXRegisterNativeClass(u"RandomGenerator");
    SetClassID(ClassID);
    const vex_char *name = u"RandomGenerator";
    VEXNativeClassRegisterNCM(this, u"finalize", VEXCreateNativeClassMethod(VEXNativeNoOperation), name,
                              VEX_NIT_METHOD, 0);
    VEXNativeClassRegisterNCM(this, name, VEXCreateNativeClassConstructor(ConstructCallback), name, VEX_NIT_METHOD, 0);
    const tVEXNativeMethodEntry methods[] = {
        {u"randomize", Randomize},
        {u"random", DrawMethod<vex_real, DrawReal>},
        {u"random32", DrawMethod<vex_int64, DrawUnsigned32>},
        {u"random63", DrawMethod<vex_int64, Draw63>},
        {u"random64", DrawMethod<vex_int64, Draw64>},
        {u"serialize", Serialize},
    };
    VEXNativeClassRegisterMethods(this, methods, name);
}

tVEXNativeInstance *tVEXNC_RandomGenerator::CreateNativeInstance()
{
    return new tVEXNI_RandomGenerator();
}

tVEXNativeClass *VEXCreateRandomGeneratorClass()
{
    return new tVEXNC_RandomGenerator();
}
