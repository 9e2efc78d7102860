// The console's window-free half: the expression history of its combo box, the evaluation of one
// expression into the log, the log font record as stored in the profile, and the queue that carries log
// lines from any thread to the console's view on the main thread.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"
#include "NYXBaseBitmap.h" // LOGFONTA

#include <functional>
#include <string>
#include <vector>

// The expression history: the combo box's item list. From the first execution on it ends with one empty
// entry, the place of the next expression; at most 64 entries, that one included.
class tNYXConsoleHistory
{
public:
    static constexpr size_t MaxEntries = 64;

    const std::vector<ttstr> &GetItems() const { return Items; }
    // The chosen entry, -1 for none (the edit then holds what the user typed).
    vex_int GetItemIndex() const { return ItemIndex; }
    void SetItems(std::vector<ttstr> items);
    // An executed expression (not empty): a new one takes the empty entry's place and a new empty entry
    // follows, dropping the oldest beyond 64; a known one moves just above the empty entry. The empty
    // entry is chosen afterwards.
    void Record(const ttstr &text);
    // Up (-1) or Down (+1) through the list as a combo box does; false when the choice stays. The text of
    // the chosen entry comes back.
    bool Move(vex_int delta, ttstr &text);
    // Anything typed unchooses the entry.
    void Edited() { ItemIndex = -1; }

    // The profile's "exprhist" (narrow text lines).
    void Load(const std::vector<std::string> &lines);
    std::vector<std::string> Save() const;

private:
    std::vector<ttstr> Items;
    vex_int ItemIndex = -1;
};

// Evaluates an expression in the global context and logs "コンソール : " expression " = " the value (at
// most 512 characters of its readable form); a script error logs the expression, " = (例外発生)" and the
// error's message instead and goes no further. Other errors are raised.
void NYXConsoleEvaluate(const ttstr &expression);

// The log font record in the profile: 60 bytes, each as two letters ("a" + high nibble, "A" + low
// nibble). Decoding fills a zeroed record and stops at the text's end, a lone letter or 60 bytes; the
// face always ends within the record. False when the text is empty or gives no face.
std::string NYXEncodeLogFontRecord(const LOGFONTA &font);
bool NYXDecodeLogFontRecord(const std::string &text, LOGFONTA &font);
// The console's log font when nothing is stored: "ＭＳ 明朝", height -12, the Japanese character set.
LOGFONTA NYXGetDefaultConsoleLogFont();

// Log lines on their way to the console. Any thread may Push (the log's callback does, under the log's
// lock, so lines queue in the log's order); Push on the main thread also takes every queued line, so the
// order holds; on another thread it wakes the main thread through `wake`. Take runs on the main thread.
class tNYXConsoleLineQueue
{
public:
    using tReceiver = std::function<void(const ttstr &line)>;
    // Made on the main thread, which is the one Push hands lines to at once.
    tNYXConsoleLineQueue(tReceiver receiver, std::function<void()> wake);
    ~tNYXConsoleLineQueue();
    tNYXConsoleLineQueue(const tNYXConsoleLineQueue &) = delete;
    tNYXConsoleLineQueue &operator=(const tNYXConsoleLineQueue &) = delete;

    void Push(const ttstr &line);
    // Hands every queued line to the receiver, in order (main thread).
    void Take();
    // Drops what is queued (main thread).
    void Clear();

private:
    struct tImpl;
    tImpl *Impl;
};
