#include "VEXError.h"

eVEX::~eVEX() = default;

const ttstr &eVEX::GetMessage() const
{
    static const ttstr noName(VEX_W("No-named exception"));
    return noName;
}

void VEXThrowError(const ttstr &message) { throw eVEXError(message); }
void VEXThrowError(const vex_char *message) { throw eVEXError(ttstr(message)); }
void VEXThrowVariantError(const ttstr &message) { throw eVEXVariantError(message); }
void VEXThrowVariantError(const vex_char *message) { throw eVEXVariantError(ttstr(message)); }

void VEXThrowStringAllocError()
{
    VEXThrowVariantError(VEX_W("文字列メモリブロックを確保できません"));
}

void VEXThrowStringDeallocError()
{
    VEXThrowVariantError(VEX_W("文字列メモリブロックを解放できません"));
}

void VEXThrowNarrowToWideConversionError()
{
    VEXThrowVariantError(VEX_W("ANSI 文字列を UNICODE 文字列に変換できません。現在のコードページで解釈できない文字が含まれてます。"
                               "正しいデータが指定されているかを確認してください。データが破損している可能性もあります"));
}

void VEXThrowReadError()
{
    VEXThrowVariantError(VEX_W("読み込みエラーが発生しました。ファイルが破損している可能性や、デバイスからの読み込みに失敗した可能性があります"));
}
