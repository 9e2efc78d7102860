/*
 * Holds the console's logic that needs no window: history, evaluation, font record and line queue.
 * The history keeps a list and a chosen index, which Record, Move and Load adjust together.
 * Evaluation only writes to the log, so its output reaches the console by way of the queue like
 * other lines. In the queue, Push stores a line under the lock and Take delivers it with the lock
 * released, always oldest first.
 */
#include "NYXConsoleFormModel.h"

#include "NYXLog.h"
#include "NYXMessages.h"
#include "NYXScriptManager.h"
#include "VEXCharset.h"
#include "VEXError.h"
#include "VEXValueDescription.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// Characters of a value's readable form in a console line.
constexpr vex_int MaxValueText = 512;
// 60 bytes: five 32-bit numbers (20), eight single-byte fields (8) and the 32-byte face, matching
// the offsets 0, 20 and 28 used below.
constexpr size_t LogFontRecordSize = sizeof(LOGFONTA);

ttstr FromNarrow(const std::string &text)
{
    // The first call only measures; the second fills a buffer with one extra unit for the
    // terminator. Text that cannot be converted gives an empty string.
    vex_int n = VEXConvertNarrowToWide(nullptr, text.c_str(), 0);
    if (n <= 0)
        return ttstr();
    std::u16string wide(static_cast<size_t>(n) + 1, u'\0');
    n = VEXConvertNarrowToWide(wide.data(), text.c_str(), n + 1);
    return n > 0 ? ttstr(wide.c_str(), n) : ttstr();
}

// Engine strings count their references without atomics: a line that crosses threads is copied.
ttstr PrivateCopy(const ttstr &text)
{
    return text.IsEmpty() ? ttstr() : ttstr(text.c_str(), text.GetLen());
}

} // namespace

// --- history ---

void tNYXConsoleHistory::SetItems(std::vector<ttstr> items)
{
    Items = std::move(items);
    ItemIndex = Items.empty() ? -1 : static_cast<vex_int>(Items.size()) - 1;
}

void tNYXConsoleHistory::Record(const ttstr &text)
{
    if (text.IsEmpty())
        return;
    if (Items.empty())
    {
        Items.push_back(text);
        Items.push_back(ttstr());
    }
    else
    {
        // With a, b and the empty entry, recording c gives a, b, c, empty; recording a gives b, a,
        // empty. A 65th entry pushes out the first.
        size_t last = Items.size() - 1;
        auto found = std::find(Items.begin(), Items.end(), text);
        if (found == Items.end())
        {
            Items[last] = text;
            Items.push_back(ttstr());
            if (Items.size() > MaxEntries)
                Items.erase(Items.begin());
        }
        else
        {
            // just above the empty entry
            ttstr entry = *found;
            // The entry was copied first because erasing invalidates the iterator. `last` still
            // counts the old size, so last - 1 is the empty entry's new index and the insertion
            // lands just before it.
            Items.erase(found);
            Items.insert(Items.begin() + static_cast<std::ptrdiff_t>(last - 1), entry);
        }
    }
    ItemIndex = static_cast<vex_int>(Items.size()) - 1;
}

bool tNYXConsoleHistory::Move(vex_int delta, ttstr &text)
{
    if (Items.empty())
        return false;
    vex_int last = static_cast<vex_int>(Items.size()) - 1;
    // nothing chosen counts as the last entry, the place of the next expression
    vex_int from = ItemIndex < 0 ? last : ItemIndex;
    // With four entries and none chosen, Up gives index 2 and Down gives 3, a real change from -1.
    // At index 0 a further Up stays at 0, so the caller's text is left alone.
    vex_int to = std::clamp<vex_int>(from + delta, 0, last);
    if (to == ItemIndex)
        return false;
    ItemIndex = to;
    text = Items[to];
    return true;
}

void tNYXConsoleHistory::Load(const std::vector<std::string> &lines)
{
    std::vector<ttstr> items;
    for (const std::string &line : lines)
        items.push_back(FromNarrow(line));
    // The newest lines are at the end: of 70 stored, the first 6 are dropped.
    if (items.size() > MaxEntries)
        items.erase(items.begin(), items.end() - MaxEntries);
    SetItems(std::move(items));
}

std::vector<std::string> tNYXConsoleHistory::Save() const
{
    std::vector<std::string> lines;
    for (const ttstr &item : Items)
        lines.push_back(item.AsAnsiString());
    return lines;
}

// --- evaluation ---

void NYXConsoleEvaluate(const ttstr &expression)
{
    // Built before the try block so that the result and the error message share the same
    // beginning.
    ttstr head = ttstr(NYXConsoleResult) + expression;
    try
    {
        tVEXVariant result;
        NYXExecuteExpression(expression, &result);
        NYXAddLog(head + u" = " + VEXVariantToReadableString(result, MaxValueText));
    }
    catch (const eVEX &e)
    {
        NYXAddLog(head + ttstr(NYXExceptionHadBeenOccured) + e.GetMessage());
    }
}

// --- the log font record ---

std::string NYXEncodeLogFontRecord(const LOGFONTA &font)
{
    unsigned char bytes[LogFontRecordSize] = {};
    // Low byte first by shifting, so the record does not depend on the machine's byte order. A
    // height of -12 is 0xFFFFFFF4; its first byte F4 becomes "pE" and each following FF "pP".
    auto put32 = [&bytes](size_t at, vex_int32 v) {
        vex_uint32 u = static_cast<vex_uint32>(v);
        for (int i = 0; i < 4; i++)
            bytes[at + i] = static_cast<unsigned char>(u >> (8 * i));
    };
    put32(0, font.lfHeight);
    put32(4, font.lfWidth);
    put32(8, font.lfEscapement);
    put32(12, font.lfOrientation);
    put32(16, font.lfWeight);
    const vex_uint8 flags[8] = {font.lfItalic,       font.lfUnderline,     font.lfStrikeOut, font.lfCharSet,
                                font.lfOutPrecision, font.lfClipPrecision, font.lfQuality,   font.lfPitchAndFamily};
    std::memcpy(bytes + 20, flags, 8);
    std::memcpy(bytes + 28, font.lfFaceName, sizeof(font.lfFaceName));
    std::string text;
    for (unsigned char b : bytes)
    {
        text += static_cast<char>('a' + (b >> 4));
        text += static_cast<char>('A' + (b & 0x0F));
    }
    return text;
}

bool NYXDecodeLogFontRecord(const std::string &text, LOGFONTA &font)
{
    unsigned char bytes[LogFontRecordSize] = {};
    size_t n = 0;
    // Reverses the encoding: 'p' gives 15 and 'E' gives 4, hence 15 * 16 + 4 = 0xF4. Bytes the
    // text does not reach stay zero, so one shorter than 58 letters has no face and is refused
    // below.
    for (size_t i = 0; i + 1 < text.size() && n < LogFontRecordSize; i += 2)
        bytes[n++] = static_cast<unsigned char>((static_cast<unsigned char>(text[i]) - 0x61) * 16 +
                                                (static_cast<unsigned char>(text[i + 1]) - 0x41));
    if (n == 0)
        return false;
    // a face without its NUL ends with the record
    bytes[LogFontRecordSize - 1] = 0;
    // Filled apart from the caller's font, which is replaced only on success; the console counts
    // on keeping its default otherwise.
    LOGFONTA lf{};
    auto get32 = [&bytes](size_t at) {
        vex_uint32 u = 0;
        for (int i = 0; i < 4; i++)
            u |= static_cast<vex_uint32>(bytes[at + i]) << (8 * i);
        return static_cast<vex_int32>(u);
    };
    lf.lfHeight = get32(0);
    lf.lfWidth = get32(4);
    lf.lfEscapement = get32(8);
    lf.lfOrientation = get32(12);
    lf.lfWeight = get32(16);
    lf.lfItalic = bytes[20];
    lf.lfUnderline = bytes[21];
    lf.lfStrikeOut = bytes[22];
    lf.lfCharSet = bytes[23];
    lf.lfOutPrecision = bytes[24];
    lf.lfClipPrecision = bytes[25];
    lf.lfQuality = bytes[26];
    lf.lfPitchAndFamily = bytes[27];
    std::memcpy(lf.lfFaceName, bytes + 28, sizeof(lf.lfFaceName));
    if (!lf.lfFaceName[0])
        return false;
    font = lf;
    return true;
}

LOGFONTA NYXGetDefaultConsoleLogFont()
{
    LOGFONTA lf{};
    // A negative lfHeight asks for a character height, not a cell height.
    lf.lfHeight = -12;
    lf.lfWeight = 400;
    lf.lfCharSet = 128;
    std::string face = ttstr(u"ＭＳ 明朝").AsAnsiString();
    // Copies at most one byte less than the field holds; the zeroed record supplies the NUL.
    std::memcpy(lf.lfFaceName, face.data(), std::min(face.size(), sizeof(lf.lfFaceName) - 1));
    return lf;
}

// --- the line queue ---

struct tNYXConsoleLineQueue::tImpl
{
    tReceiver Receiver;
    std::function<void()> Wake;
    std::thread::id MainThread;
    std::mutex Lock;
    // Guarded by Lock, as any thread may add to it.
    std::deque<ttstr> Lines;
    // Needs no lock because only the main thread touches it, through Take.
    bool Taking = false;
};

tNYXConsoleLineQueue::tNYXConsoleLineQueue(tReceiver receiver, std::function<void()> wake) : Impl(new tImpl)
{
    Impl->Receiver = std::move(receiver);
    Impl->Wake = std::move(wake);
    Impl->MainThread = std::this_thread::get_id();
}

tNYXConsoleLineQueue::~tNYXConsoleLineQueue()
{
    delete Impl;
}

void tNYXConsoleLineQueue::Push(const ttstr &line)
{
    bool wasEmpty;
    {
        std::lock_guard<std::mutex> guard(Impl->Lock);
        // Only the line that finds the queue empty wakes the main thread; later ones are covered
        // by that same wake, since Take runs until nothing is left.
        wasEmpty = Impl->Lines.empty();
        Impl->Lines.push_back(PrivateCopy(line));
    }
    // Lock must be released by now: Take locks the same mutex, which is not recursive.
    if (std::this_thread::get_id() == Impl->MainThread)
        Take();
    else if (wasEmpty && Impl->Wake)
        Impl->Wake();
}

void tNYXConsoleLineQueue::Take()
{
    if (Impl->Taking)
        return; // a receiver that logs: its line is taken by the loop below
    Impl->Taking = true;
    for (;;)
    {
        ttstr line;
        {
            // Held only to remove one line. The receiver runs without it, so it may log and other
            // threads may keep pushing meanwhile.
            std::lock_guard<std::mutex> guard(Impl->Lock);
            if (Impl->Lines.empty())
                break;
            line = std::move(Impl->Lines.front());
            Impl->Lines.pop_front();
        }
        try
        {
            if (Impl->Receiver)
                Impl->Receiver(line);
        }
        catch (...)
        {
            // Without this reset each later Take would return at once. The failing line is gone,
            // but those behind it stay queued for the next Take.
            Impl->Taking = false;
            throw;
        }
    }
    Impl->Taking = false;
}

void tNYXConsoleLineQueue::Clear()
{
    std::lock_guard<std::mutex> guard(Impl->Lock);
    Impl->Lines.clear();
}
