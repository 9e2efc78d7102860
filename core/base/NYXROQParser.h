// The native state of a ROQParser: reads a scenario (text of the scenario-tag language) tag by tag,
// with labels, inline scripts, conditional sections, macros, calls and returns, and hands its owner
// script object the events of the reading (onScenarioLoad, onLabel, onJump...). Main thread only.
#pragma once

#include "VEXNative.h"
#include "VEXString.h"
#include "VEXVariant.h"

#include <string>
#include <vector>

class tNYXScenarioCacheItem;
class tVEX;

class tVEXNI_ROQParser : public tVEXNativeInstance
{
public:
    // One saved reading position (a call).
    struct tCallStackData
    {
        ttstr Storage;
        ttstr Label;       // the nearest label line above the call line; empty when none
        vex_int32 Offset = 0; // lines from that label line (the line index without a label)
        ttstr OrgLineStr;  // the text of the call line, to see whether the scenario changed
        ttstr LineBuffer;
        vex_int32 Pos = 0;
        bool LineBufferUsing = false;
        vex_uint32 MacroArgStackBase = 0;
        vex_uint32 MacroArgStackDepth = 0;
        std::vector<vex_int32> ExcludeLevelStack;
        std::vector<bool> IfLevelExecutedStack;
        vex_int32 ExcludeLevel = -1;
        vex_int32 IfLevel = 0;
        std::vector<vex_int32> MacroBodyEnds; // not in save data
    };

    // Macro bodies read inside one another, and calls not yet returned from, at most; one more raises
    // an error that names the scenario and line.
    static constexpr vex_uint32 MacroDepthLimit = 100;
    static constexpr vex_uint32 CallDepthLimit = 1000;

    tVEXNI_ROQParser();
    ~tVEXNI_ROQParser() override;

    vex_int32 Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *object) override;
    void Invalidate() override;

    // Navigation.
    void LoadScenario(const ttstr &name);
    void GoToLabel(const ttstr &label);
    void CallLabel(const ttstr &label);
    // The next item (the one tag dictionary, with a reference for the caller), or null at the end.
    iVEXDispatch2 *GetNextTag();
    // Copies another parser's reading state (not its special-tag flag, interruption or owner).
    void Assign(const tVEXNI_ROQParser &other);
    // Empties the whole scenario cache and drops the scenario, macro arguments and call stack.
    void Clear();
    void ClearCallStack();
    void PopMacroArgs();
    // The top macro-argument dictionary (no reference added), or null.
    iVEXDispatch2 *TopMacroArgs() const;

    // Save data: a new dictionary (one reference for the caller), and the way back.
    iVEXDispatch2 *StoreState();
    void RestoreState(iVEXDispatch2 *data);

    // Properties.
    vex_int32 GetCurLine() const { return CurLine; }
    vex_int32 GetCurPos() const { return CurPos; }
    ttstr GetCurLineStr() const;
    bool GetProcessSpecialTags() const { return ProcessSpecialTags; }
    void SetProcessSpecialTags(bool b) { ProcessSpecialTags = b; }
    bool GetIgnoreCR() const { return IgnoreCR; }
    void SetIgnoreCR(bool b) { IgnoreCR = b; }
    vex_int8 GetDebugLevel() const { return DebugLevel; }
    void SetDebugLevel(vex_int8 level) { DebugLevel = level; }
    iVEXDispatch2 *GetMacros() const { return Macros; }
    vex_int GetCallStackDepth() const { return static_cast<vex_int>(CallStack.size()); }
    const ttstr &GetStorageName() const { return StorageName; }
    const ttstr &GetCurLabel() const { return CurLabel; }
    void Interrupt() { Interrupted = true; }
    // For readers of untrusted text (the fuzzing harness): at most n passes of the reading loop per
    // GetNextTag, after which it answers null (0: no limit). A jump to its own label otherwise reads
    // for ever by design.
    void SetPassLimit(vex_uint32 n) { PassLimit = n; }
    void ResetInterrupt() { Interrupted = false; }

private:
    struct tText
    {
        const vex_char *Ptr;
        vex_int32 Len;
    };
    class tOperationGuard;

    tText CurrentText() const;
    void ResetPosition();
    void ReleaseScenario();
    void ResetConditionState();
    void JumpTo(const ttstr &storage, const ttstr &label);
    void PushMacroArgs(iVEXDispatch2 *dict);
    void SetMacroArgDepth(vex_uint32 n);
    void ClearMacroArgs();
    void PushCallStack();
    void PopCallStack(const ttstr &storage, const ttstr &label);
    void NextLine();
    // Past a finished tag: behind its "]", or to the next line for a tag line.
    void MovePastTag(bool linetag, vex_int32 after);
    bool SkipNonTextLines();
    iVEXDispatch2 *ReadNextTag();
    void CheckCallDepth() const;
    // Reads and finishes the tag at tagstart: 0 read on, 1 return the tag dictionary, 2 control
    // moved (jump, call, return).
    int ReadTag(bool linetag, vex_int32 tagstart);
    int FinishControlTag(vex_int32 kind, bool linetag, vex_int32 tagstart, vex_int32 after, const tText &text);
    void ReplaceLine(const tText &text, vex_int32 tagstart, vex_int32 restpos, const ttstr &insert, bool linetag);
    void EvaluateValue(const std::u16string &value, bool expression, bool macroarg);
    void Evaluate(const ttstr &expression, tVEXVariant &result);
    vex_int32 CallOwner(const vex_char *method, tVEXVariant *result, vex_int numparams, tVEXVariant **params);
    void SetTagMember(const ttstr &name, const tVEXVariant &value);
    ttstr TagText(const vex_char *name);
    void CopyMacroArgsIntoTag(const ttstr &tagname);
    void ClearTagDictionary();
    void Log(const ttstr &line) const;

    iVEXDispatch2 *Owner = nullptr;
    iVEXDispatch2 *TagDictionary = nullptr;
    iVEXDispatch2 *Macros = nullptr;
    std::vector<iVEXDispatch2 *> MacroArgs;
    vex_uint32 MacroArgStackDepth = 0;
    vex_uint32 MacroArgStackBase = 0;
    std::vector<tCallStackData> CallStack;
    tNYXScenarioCacheItem *Scenario = nullptr;
    vex_int32 LineCount = 0;
    ttstr StorageName;
    ttstr StorageShortName;
    vex_int32 CurLine = 0;
    vex_int32 CurPos = 0;
    ttstr LineBuffer;
    bool LineBufferUsing = false;
    ttstr CurLabel;
    ttstr CurPageName;
    vex_int8 DebugLevel = 1;
    bool ProcessSpecialTags = true;
    bool IgnoreCR = false;
    bool MacroRecording = false;
    std::u16string RecordedMacroBody;
    ttstr RecordedMacroName;
    tVEXVariant AttributeValue;
    vex_int32 ExcludeLevel = -1;
    vex_int32 IfLevel = 0;
    std::vector<vex_int32> ExcludeLevelStack;
    std::vector<bool> IfLevelExecutedStack;
    bool Interrupted = false;
    vex_uint32 PassLimit = 0;
    // Where the item being read began (a jump names its own line, not the one it went to).
    ttstr PlaceStorage;
    vex_int32 PlaceLine = 0;
    // For each macro body being read on the rewritten line, innermost last: the number of characters
    // from its end to the end of the line. Later rewrites happen before those ends, so the numbers
    // stay true while the line is read.
    std::vector<vex_int32> MacroBodyEnds;
};

// The compact text forms of the condition stacks in save data: eight lower-case hexadecimal digits
// per element (two's complement), and one "1" or "0" per bit.
ttstr NYXROQIntStackToText(const std::vector<vex_int32> &stack);
void NYXROQTextToIntStack(const ttstr &text, std::vector<vex_int32> &stack);
ttstr NYXROQBitStackToText(const std::vector<bool> &stack);
void NYXROQTextToBitStack(const ttstr &text, std::vector<bool> &stack);

// Expressions of scenarios run on the script manager's engine; programs that run scripts on an engine
// of their own (the command-line host) name it here.
void NYXSetROQExpressionEngine(tVEX *engine);
