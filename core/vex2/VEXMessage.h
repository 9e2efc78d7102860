// The engine's named messages and the process-wide message mapper.
//
// Every error and warning text of the engine is a named message: a built-in default text that a game
// can replace by name at run time (its message-map script). Raisers read the current text at the
// moment they raise, so a replacement affects every later error. The platform registers its own
// messages in the same mapper, after the engine's.
#pragma once

#include "VEXTypes.h"
#include "VEXString.h"

// One named message. Holders are long-lived objects (usually statics); the name and default text
// are not copied and must outlive the holder.
class tVEXMessageHolder
{
public:
    // A message of the platform or of a plug-in: takes a reference to the mapper and, when
    // `doregister` is set, enters itself under its name so that scripts can see and replace it.
    tVEXMessageHolder(const vex_char *name, const vex_char *defmsg, bool doregister = true);

    // The engine's own table: constant-initialised so that it exists before any other static,
    // and registered in table order whenever a mapper comes to life.
    struct tEngineTable
    {
    };
    constexpr tVEXMessageHolder(tEngineTable, const vex_char *name, const vex_char *defmsg)
        : Name(name), DefaultMessage(defmsg)
    {
    }

    ~tVEXMessageHolder();
    tVEXMessageHolder(const tVEXMessageHolder &) = delete;
    tVEXMessageHolder &operator=(const tVEXMessageHolder &) = delete;

    // The name; null for a holder that is not registered.
    const vex_char *GetName() const { return Name; }
    const vex_char *GetDefaultMessage() const { return DefaultMessage; }
    // Null until a text was assigned; an assigned empty text is an empty (not null) text.
    const vex_char *GetAssignedMessage() const { return AssignedMessage; }
    // The text in effect: the assigned text when there is one, else the default.
    const vex_char *GetMessage() const { return AssignedMessage ? AssignedMessage : DefaultMessage; }
    operator const vex_char *() const { return GetMessage(); }

    // Replaces the assigned text with a private copy of `text` (null counts as the empty text).
    void AssignMessage(const vex_char *text);

private:
    const vex_char *Name = nullptr;
    const vex_char *DefaultMessage = nullptr;
    vex_char *AssignedMessage = nullptr;
    bool HoldsMapperRef = false;
};

// The mapper: created with its first reference, deleted with its last.
void VEXAddRefMessageMapper();
void VEXReleaseMessageMapper();
// Adds or replaces the entry of `name` (a replaced name becomes the newest registration).
// Nothing happens without a mapper.
void VEXRegisterMessageHolder(const vex_char *name, tVEXMessageHolder *holder);
// Removes the entry of `name`, if any. Nothing happens without a mapper.
void VEXUnregisterMessageHolder(const vex_char *name);

// Gives the named message a copy of `text`; false without a mapper or for an unknown name.
bool VEXAssignMessage(const vex_char *name, const vex_char *text);
// The text in effect of the named message; empty without a mapper or for an unknown name.
ttstr VEXGetMessageMapMessage(const vex_char *name);
// The message-map template: one line per registered message, oldest registration first,
// TAB r("name", "text"); CR LF with both escaped. Empty without a mapper.
ttstr VEXCreateMessageMapTemplate();

// The engine's messages, in registration order: X(name, default text).
#define VEX_ENGINE_MESSAGES(X) \
    X(VEXInternalError, u"内部エラーが発生しました") \
    X(VEXWarning, u"警告: ") \
    X(VEXWarnEvalOperator, u"グローバルでない場所で後置 ! 演算子が使われています(この演算子の挙動はVEX2 version 2.4.1 で変わりましたのでご注意ください)") \
    X(VEXNarrowToWideConversionError, u"ANSI 文字列を UNICODE 文字列に変換できません。現在のコードページで解釈できない文字が含まれてます。正しいデータが指定されているかを確認してください。データが破損している可能性もあります") \
    X(VEXVariantConvertError, u"%1 から %2 へ型を変換できません") \
    X(VEXVariantConvertErrorToObject, u"%1 から Object へ型を変換できません。Object 型が要求される文脈で Object 型以外の値が渡されるとこのエラーが発生します") \
    X(VEXIDExpected, u"識別子を指定してください") \
    X(VEXSubstitutionInBooleanContext, u"論理値が求められている場所で = 演算子が使用されています(== 演算子の間違いですか？代入した上でゼロと値を比較したい場合は、(A=B) != 0 の形式を使うことをお勧めします)") \
    X(VEXCannotModifyLHS, u"不正な代入か不正な式の操作です") \
    X(VEXInsufficientMem, u"メモリが足りません") \
    X(VEXCannotGetResult, u"この式からは値を得ることができません") \
    X(VEXNullAccess, u"null オブジェクトにアクセスしようとしました") \
    X(VEXMemberNotFound, u"メンバ \"%1\" が見つかりません") \
    X(VEXMemberNotFoundNoNameGiven, u"メンバが見つかりません") \
    X(VEXNotImplemented, u"呼び出そうとした機能は未実装です") \
    X(VEXInvalidParam, u"不正な引数です") \
    X(VEXBadParamCount, u"引数の数が不正です") \
    X(VEXInvalidType, u"関数ではないかプロパティの種類が違います") \
    X(VEXSpecifyDicOrArray, u"Dictionary または Array クラスのオブジェクトを指定してください") \
    X(VEXSpecifyArray, u"Array クラスのオブジェクトを指定してください") \
    X(VEXStringDeallocError, u"文字列メモリブロックを解放できません") \
    X(VEXStringAllocError, u"文字列メモリブロックを確保できません") \
    X(VEXMisplacedBreakContinue, u"\"break\" または \"continue\" はここに書くことはできません") \
    X(VEXMisplacedCase, u"\"case\" はここに書くことはできません") \
    X(VEXMisplacedReturn, u"\"return\" はここに書くことはできません") \
    X(VEXStringParseError, u"文字列定数/正規表現/オクテット即値が終わらないままスクリプトの終端に達しました") \
    X(VEXNumberError, u"数値として解釈できません") \
    X(VEXUnclosedComment, u"コメントが終わらないままスクリプトの終端に達しました") \
    X(VEXInvalidChar, u"不正な文字です : '%1'") \
    X(VEXExpected, u"%1 がありません") \
    X(VEXSyntaxError, u"文法エラーです(%1)") \
    X(VEXPPError, u"条件コンパイル式にエラーがあります") \
    X(VEXCannotGetSuper, u"スーパークラスが存在しないかスーパークラスを特定できません") \
    X(VEXInvalidOpecode, u"不正な VM コードです") \
    X(VEXRangeError, u"値が範囲外です") \
    X(VEXAccessDenyed, u"読み込み専用あるいは書き込み専用プロパティに対して行えない操作をしようとしました") \
    X(VEXNativeClassCrash, u"実行コンテキストが違います") \
    X(VEXInvalidObject, u"オブジェクトはすでに無効化されています") \
    X(VEXCannotOmit, u"\"...\" は関数外では使えません") \
    X(VEXCannotParseDate, u"不正な日付文字列の形式です") \
    X(VEXInvalidValueForTimestamp, u"不正な日付・時刻です") \
    X(VEXExceptionNotFound, u"\"Exception\" が存在しないため例外オブジェクトを作成できません") \
    X(VEXInvalidFormatString, u"不正な書式文字列です") \
    X(VEXDivideByZero, u"0 で除算をしようとしました") \
    X(VEXNotReconstructiveRandomizeData, u"乱数系列を初期化できません(おそらく不正なデータが渡されました)") \
    X(VEXSymbol, u"識別子") \
    X(VEXCallHistoryIsFromOutOfVEX2Script, u"[VEXスクリプト管理外]") \
    X(VEXNObjectsWasNotFreed, u"合計 %1 個のオブジェクトが解放されていません") \
    X(VEXObjectCreationHistoryDelimiter, u"\r\n                     ") \
    X(VEXObjectWasNotFreed, u"オブジェクト %1 [%2] が解放されていません。オブジェクト作成時の呼び出し履歴は以下の通りです:\r\n                     %3") \
    X(VEXGroupByObjectTypeAndHistory, u"オブジェクトのタイプとオブジェクト作成時の履歴による分類") \
    X(VEXGroupByObjectType, u"オブジェクトのタイプによる分類") \
    X(VEXObjectCountingMessageGroupByObjectTypeAndHistory, u"%1 個 : [%2]\r\n                     %3") \
    X(VEXObjectCountingMessageVEXGroupByObjectType, u"%1 個 : [%2]") \
    X(VEXWarnRunningCodeOnDeletingObject, u"%4: 削除中のオブジェクト %1[%2] 上でコードが実行されています。このオブジェクトの作成時の呼び出し履歴は以下の通りです:\r\n                     %3") \
    X(VEXWriteError, u"書き込みエラーが発生しました") \
    X(VEXReadError, u"読み込みエラーが発生しました。ファイルが破損している可能性や、デバイスからの読み込みに失敗した可能性があります") \
    X(VEXSeekError, u"シークエラーが発生しました。ファイルが破損している可能性や、デバイスからの読み込みに失敗した可能性があります") \
    X(VEXByteCodeBroken, u"バイトコードファイル読み込みエラー。ファイルが壊れているかバイトコードとは異なるファイルです") \
    X(VEXByteCodeTooManyConstants, u"定数が多すぎるためバイトコードにできません。バイトコードは定数を 16 ビットの番号で参照するので、一つの関数が使う定数も、スクリプト全体で同じ種類(文字列、数値、関数など)の定数も、32768 個までです")

#define VEX_DECLARE_ENGINE_MESSAGE(name, text) extern tVEXMessageHolder name;
VEX_ENGINE_MESSAGES(VEX_DECLARE_ENGINE_MESSAGE)
#undef VEX_DECLARE_ENGINE_MESSAGE
