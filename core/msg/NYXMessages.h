// The platform's named messages and the way platform code raises and formats them.
//
// Every error, warning and fixed caption outside the script engine is one of the messages below: a
// built-in default text that a game may replace by name (System.assignMessage, msgmap.vex). Raisers
// pass the text in effect at the moment of the raise, e.g. NYXThrowExceptionMessage(NYXCannotOpenStorage, name).
#pragma once

#include "VEXMessage.h"
#include "VEXString.h"
#include "VEXTypes.h"

// The about box's template: %1 the program version, %2 the engine version; the important-log text
// follows its closing heading.
#define NYX_ABOUT_TEXT \
    u"Wayfarer2 実行コア version %1 ( VEX version %2 )\r\n" \
    u"wyfr: the run-time core of a platform for 2D games and visual novels\r\n" \
    u"Copyright (C) the wyfr developers. All rights reserved.\r\n" \
    u"使用条件については同梱のライセンス文書を参照してください。\r\n" \
    u"------------------------------------------------------------------------------\r\n" \
    u"JPEG: this software is based in part on the work of the Independent JPEG Group.\r\n" \
    u"Regular expressions: Boost.Regex, Copyright (C) John Maddock.\r\n" \
    u"ERINA image format: see the licence documents that come with the program.\r\n" \
    u"- - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - \r\n" \
    u"MT19937: Copyright (C) 1997 - 2002, Makoto Matsumoto and Takuji Nishimura, All rights reserved.\r\n" \
    u"------------------------------------------------------------------------------\r\n" \
    u"環境情報\r\n"

// The one-line version information: %1 the program version, %2 the engine version.
#define NYX_VERSION_INFORMATION_TEXT \
    u"Wayfarer2 実行コア/%1 (wyfr) VEX2/%2 Copyright (C) the wyfr developers. All rights reserved."

// The platform's messages in registration order: X(name, registered, default text). The unregistered
// ones are invisible to scripts and absent from the message-map template.
#define NYX_MESSAGES(X) \
    X(NYXScriptExceptionRaised, true, u"スクリプトで例外が発生しました") \
    X(NYXHardwareExceptionRaised, true, u"ハードウェア例外が発生しました") \
    X(NYXMainCDPName, true, u"スクリプトエディタ (メイン)") \
    X(NYXExceptionCDPName, true, u"スクリプトエディタ (例外通知)") \
    X(NYXCannnotLocateUIDLLForFolderSelection, true, u"フォルダ選択に必要な wydevui.so が見つかりません") \
    X(NYXInvalidUIDLL, true, u"wydevui.so が異常か、対応できないバージョンです") \
    X(NYXInvalidBPP, true, u"無効な色深度です") \
    X(NYXCannotLoadPlugin, true, u"プラグイン %1 を読み込めません") \
    X(NYXNotValidPlugin, true, u"%1 は有効なプラグインではありません") \
    X(NYXPluginUninitFailed, true, u"プラグインの終了処理に失敗しました/%1") \
    X(NYXCannnotLinkPluginWhilePluginLinking, true, u"プラグインの接続中に他のプラグインを接続することはできまません") \
    X(NYXNotSusiePlugin, true, u"異常な Susie プラグインです") \
    X(NYXSusiePluginError, true, u"Susie プラグインでエラーが発生しました/エラーコード %1") \
    X(NYXCannotReleasePlugin, true, u"指定されたプラグインは使用中のため解放できません") \
    X(NYXNotLoadedPlugin, true, u"%1 は読み込まれていません") \
    X(NYXCannotAllocateBitmapBits, true, u"ビットマップ用メモリを確保できません/%1(size=%2)") \
    X(NYXScanLineRangeOver, true, u"スキャンライン %1 は範囲(0～%2)を超えています") \
    X(NYXPluginError, true, u"プラグインでエラーが発生しました/%1") \
    X(NYXInvalidCDDADrive, true, u"指定されたドライブでは CD-DA を再生できません") \
    X(NYXCDDADriveNotFound, true, u"CD-DA を再生できるドライブが見つかりません") \
    X(NYXMCIError, true, u"MCI でエラーが発生しました : %1") \
    X(NYXInvalidSMF, true, u"有効な SMF ファイルではありません : %1") \
    X(NYXMalformedMIDIMessage, true, u"指定されたメッセージは MIDI メッセージとして有効な形式ではありません") \
    X(NYXCannotInitDirectSound, true, u"DirectSound を初期化できません : %1") \
    X(NYXCannotCreateDSSecondaryBuffer, true, u"DirectSound セカンダリバッファを作成できません : %1/%2") \
    X(NYXInvalidLoopInformation, true, u"ループ情報 %1 は異常です") \
    X(NYXNotChildMenuItem, true, u"指定されたメニュー項目はこのメニュー項目の子ではありません") \
    X(NYXCannotInitDirectDraw, true, u"DirectDraw を初期化できません : %1") \
    X(NYXCannotFindDisplayMode, true, u"適切な画面モードが見つかりません : %1") \
    X(NYXCannotSwitchToFullScreen, true, u"フルスクリーンに切り替えられません : %1") \
    X(NYXInvalidPropertyInFullScreen, true, u"フルスクリーン中では操作できないプロパティを設定しようとしました") \
    X(NYXInvalidMethodInFullScreen, true, u"フルスクリーン中では操作できないメソッドを呼び出そうとしました") \
    X(NYXCannotLoadCursor, true, u"マウスカーソル %1 の読み込みに失敗しました") \
    X(NYXCannotLoadWyMovieDLL, true, u"ビデオ/Shockwave Flash を再生するためには wymovie.dll / wyflash.dll が必要ですが 読み込むことができません") \
    X(NYXInvalidWyMovieDLL, true, u"wymovie.dll/wyflash.dll が異常か 対応できないバージョンです") \
    X(NYXErrorInWyMovieDLL, true, u"wymovie.dll/wyflash.dll 内でエラーが発生しました/%1") \
    X(NYXWindowAlreadyMissing, true, u"ウィンドウはすでに存在していません") \
    X(NYXPrerenderedFontMappingFailed, true, u"レンダリング済みフォントのマッピングに失敗しました : %1") \
    X(NYXConfigFailOriginalFileCannotBeRewritten, false, u"%1 に書き込みできません。ソフトウェアが実行中のままになっていないか、あるいは書き込み権限があるかどうかを確認してください") \
    X(NYXConfigFailTempExeNotErased, true, u"一時ファイル %1 を削除できませんでした") \
    X(NYXExecutionFail, false, u"%1 を実行できません") \
    X(NYXPluginUnboundFunctionError, true, u"プラグインから関数 %1 を要求されましたが、その関数は本体内に存在しません。プラグインと本体のバージョンが正しく対応しているか確認してください") \
    X(NYXExceptionHadBeenOccured, true, u" = (例外発生)") \
    X(NYXConsoleResult, true, u"コンソール : ") \
    X(NYXAboutString, false, NYX_ABOUT_TEXT) \
    X(NYXVersionInformation, false, NYX_VERSION_INFORMATION_TEXT) \
    X(NYXVersionInformation2, false, u"バージョン情報の詳細は Ctrl + F12 で閲覧できます") \
    X(NYXDownloadPageURL, false, u"https://wyfr.invalid/download/") \
    X(NYXInternalError, true, u"内部エラーが発生しました: at %1 line %2") \
    X(NYXInvalidParam, true, u"不正なパラメータです") \
    X(NYXWarnDebugOptionEnabled, true, u"-debug オプションが指定されているため、現在 Wayfarerはデバッグモードで動作しています。デバッグモードでは十分な実行速度が出ない場合があるので注意してください") \
    X(NYXCommandLineParamIgnoredAndDefaultUsed, true, u"コマンドラインパラメータ %1 に指定された値 %2 は無効のためデフォルトの設定を用います") \
    X(NYXInvalidCommandLineParam, true, u"コマンドラインパラメータ %1 に指定された値 %2 は無効です") \
    X(NYXNotImplemented, true, u"呼び出そうとした機能は未実装です") \
    X(NYXCannotOpenStorage, true, u"ストレージ %1 を開くことができません") \
    X(NYXCannotFindStorage, true, u"ストレージ %1 が見つかりません") \
    X(NYXCannotOpenStorageForWrite, true, u"ストレージ %1 を書き込み用に開くことができません") \
    X(NYXStorageInArchiveNotFound, true, u"ストレージ %1 がアーカイブ %2 の中に見つかりません") \
    X(NYXInvalidPathName, true, u"パス名 %1 は不正な形式です") \
    X(NYXUnsupportedMediaName, true, u"\"%1\" は対応していないメディアタイプです") \
    X(NYXCannotUnbindQB8EXE, true, u"%1 は実行ファイルですが、結合されたアーカイブが見つかりません") \
    X(NYXCannotFindQB8Mark, true, u"%1 は QB8 アーカイブではないか、対応できない形式です") \
    X(NYXMissingPathDelimiterAtLast, true, u"パス名の最後には \"/\" かアーカイブ区切り文字を指定してください") \
    X(NYXFilenameContainsSharpWarn, true, u"(注意) ファイル名 %1 に \"#\" が含まれています。\"#\" はアーカイブ区切り文字ではありません") \
    X(NYXCannotGetLocalName, true, u"ストレージ名 %1 はローカルファイル名に変換できません。アーカイブ内のファイルやローカルファイルでないものは変換できません") \
    X(NYXReadError, true, u"読み込みエラーです。ファイルが破損している可能性があります") \
    X(NYXWriteError, true, u"書き込みエラーです") \
    X(NYXSeekError, true, u"シークエラーです。ファイルが破損している可能性があります") \
    X(NYXTruncateError, true, u"ファイルの長さを切り詰めることができません") \
    X(NYXInsufficientMemory, true, u"メモリを確保できません") \
    X(NYXUncompressionFailed, true, u"データの展開に失敗しました。ファイルが破損している可能性があります") \
    X(NYXCompressionFailed, true, u"データの圧縮に失敗しました") \
    X(NYXCannotWriteToArchive, true, u"アーカイブ内のファイルに書き込むことはできません") \
    X(NYXUnsupportedCipherMode, true, u"%1 は未対応の暗号化形式か、データが破損しています") \
    X(NYXUnsupportedModeString, true, u"認識できないモード文字列の指定です(%1)") \
    X(NYXUnknownGraphicFormat, true, u"%1 は未知の画像形式です") \
    X(NYXCannotSuggestGraphicExtension, true, u"%1 について適切な拡張子を持ったファイルを見つけられませんでした") \
    X(NYXMaskSizeMismatch, true, u"マスク画像のサイズがメイン画像のサイズと違います") \
    X(NYXProvinceSizeMismatch, true, u"領域画像 %1 はメイン画像とサイズが違います") \
    X(NYXImageLoadError, true, u"画像読み込み中にエラーが発生しました/%1") \
    X(NYXJPEGLoadError, true, u"JPEG 読み込み中にエラーが発生しました/%1") \
    X(NYXPNGLoadError, true, u"PNG 読み込み中にエラーが発生しました/%1") \
    X(NYXERILoadError, true, u"ERI 読み込み中にエラーが発生しました/%1") \
    X(NYXYQMLoadError, true, u"YQM 読み込み中にエラーが発生しました/%1") \
    X(NYXInvalidImageSaveType, true, u"無効な保存画像形式です(%1)") \
    X(NYXInvalidOperationFor8BPP, true, u"8bpp 画像に対しては行えない操作を行おうとしました") \
    X(NYXSpecifyWindow, true, u"Window クラスのオブジェクトを指定してください") \
    X(NYXSpecifyLayer, true, u"Layer クラスのオブジェクトを指定してください") \
    X(NYXCannotCreateEmptyLayerImage, true, u"画像サイズの横幅あるいは縦幅を 0 以下の数に設定することはできません") \
    X(NYXCannotSetPrimaryInvisible, true, u"プライマリレイヤは不可視にできません") \
    X(NYXCannotMovePrimary, true, u"プライマリレイヤは移動できません") \
    X(NYXCannotSetParentSelf, true, u"自分自身を親とすることはできません") \
    X(NYXCannotMoveNextToSelfOrNotSiblings, true, u"自分自身の前後や親の異なるレイヤの前後に移動することはできません") \
    X(NYXCannotMovePrimaryOrSiblingless, true, u"プライマリレイヤや兄弟の無いレイヤは前後に移動することはできません") \
    X(NYXCannotMoveToUnderOtherPrimaryLayer, true, u"別のプライマリレイヤ下にレイヤを移動することはできません") \
    X(NYXInvalidImagePosition, true, u"レイヤ領域に画像の無い領域が発生しました") \
    X(NYXCannotSetModeToDisabledOrModal, true, u"すでにモーダルなレイヤの親レイヤ、あるいは不可視/無効なレイヤをモーダルにすることはできません") \
    X(NYXNotDrawableLayerType, true, u"この type のレイヤでは描画や画像読み込みや画像サイズ/位置の変更/取得はできません") \
    X(NYXSourceLayerHasNoImage, true, u"転送元レイヤは画像を持っていません") \
    X(NYXUnsupportedLayerType, true, u"%1 はこの type のレイヤでは使用できません") \
    X(NYXNotDrawableFaceType, true, u"%1 ではこの face に描画できません") \
    X(NYXCannotConvertLayerTypeUsingGivenDirection, true, u"指定されたレイヤタイプ変換はできません") \
    X(NYXNegativeOpacityNotSupportedOnThisFace, true, u"負の不透明度はこの face では指定できません") \
    X(NYXSrcRectOutOfBitmap, true, u"転送元がビットマップ外の領域を含んでいます。正しい範囲に収まるように転送元を指定してください") \
    X(NYXBoxBlurAreaMustContainCenterPixel, true, u"矩形ブラーの範囲は必ず(0,0)をその中に含む必要があります。leftとrightが両方とも正の数値、あるいは両方とも負の数値という指定はできません(topとbottomに対しても同様)") \
    X(NYXBoxBlurAreaMustBeSmallerThan16Million, true, u"矩形ブラーの範囲が大きすぎます。矩形ブラーの範囲は1677万以下である必要があります") \
    X(NYXCannotChangeFocusInProcessingFocus, true, u"フォーカス変更処理中はフォーカスを新たに変更することはできません") \
    X(NYXWindowHasNoLayer, true, u"ウィンドウにレイヤがありません") \
    X(NYXWindowHasAlreadyPrimaryLayer, true, u"ウィンドウにはすでにプライマリレイヤがあります") \
    X(NYXSpecifiedEventNeedsParameter, true, u"イベント %1 にはパラメータが必要です") \
    X(NYXSpecifiedEventNeedsParameter2, true, u"イベント %1 にはパラメータ %2 が必要です") \
    X(NYXSpecifiedEventNameIsUnknown, true, u"イベント名 %1 は未知のイベント名です") \
    X(NYXOutOfRectangle, true, u"矩形外を指定されました") \
    X(NYXInvalidMethodInUpdating, true, u"画面更新中はこの操作を行えません") \
    X(NYXCannotCreateInstance, true, u"このクラスはインスタンスを作成できません") \
    X(NYXUnknownWaveFormat, true, u"%1 は対応できない Wave 形式です") \
    X(NYXSpecifyMenuItem, true, u"MenuItem クラスのオブジェクトを指定してください") \
    X(NYXCurrentTransitionMustBeStopping, true, u"現在のトランジションを停止させてから新しいトランジションを開始してください。同じレイヤに対して複数のトランジションを同時に実行しようとするとこのエラーが発生します") \
    X(NYXTransHandlerError, true, u"トランジションハンドラでエラーが発生しました : %1") \
    X(NYXTransAlreadyRegistered, true, u"トランジション %1 は既に登録されています") \
    X(NYXCannotFindTransHander, true, u"トランジションハンドラ %1 が見つかりません") \
    X(NYXSpecifyTransitionSource, true, u"トランジション元を指定してください") \
    X(NYXLayerCannotHaveImage, true, u"このレイヤは画像を持つことはできません") \
    X(NYXTransitionSourceAndDestinationMustHaveImage, true, u"トランジション元とトランジション先はともに画像を持っている必要があります") \
    X(NYXCannotLoadRuleGraphic, true, u"ルール画像 %1 を読み込むことができません") \
    X(NYXSpecifyOption, true, u"オプション %1 を指定してください") \
    X(NYXTransitionLayerSizeMismatch, true, u"トランジション元(%1)とトランジション先(%2)のレイヤのサイズが一致しません") \
    X(NYXTransitionMutualSource, true, u"トランジション元のトランジション元が自分自身です") \
    X(NYXHoldDestinationAlphaParameterIsNowDeprecated, true, u"警告 : メソッド %1 の %2 番目に渡された hda パラメータは、Wayfarer２ 2.23 beta 2 より無視されるようになりました。代わりに Layer.holdAlpha プロパティを用いてください。") \
    X(NYXCannotConnectMultipleWaveSoundBufferAtOnce, true, u"複数の WaveSoundBuffer を一つのフィルタで同時に使用することはできません") \
    X(NYXInvalidWindowSizeMustBeIn64to32768, true, u"window は 64～32768 の範囲の 2 の累乗で無ければなりません") \
    X(NYXInvalidOverlapCountMustBeIn2to32, true, u"overlap は 2～32 の範囲の 2 の累乗で無ければなりません") \
    X(NYXROQNoLine, true, u"読み込もうとしたシナリオファイル %1 は空です") \
    X(NYXROQCannotOmmitFirstLabelName, true, u"シナリオファイルの最初のラベル名は省略できません") \
    X(NYXROQLabelNotFound, true, u"シナリオファイル %1 内にラベル %2 が見つかりません") \
    X(NYXROQInlineScriptNotEnd, true, u"[endscript] または @endscript が見つかりません") \
    X(NYXROQSyntaxError, true, u"タグの文法エラーです。'[' や ']' の対応、\" と \" の対応、スペースの入れ忘れ、余分な改行、macro ～ endmacro の対応、必要な属性の不足などを確認してください") \
    X(NYXROQMacroEntityNotAvailable, true, u"マクロの実体がありません") \
    X(NYXROQCallStackUnderflow, true, u"return タグが call タグと対応していません ( return タグが多い )") \
    X(NYXROQReturnLostSync, true, u"シナリオファイルに変更があったため return の戻り先位置を特定できません") \
    X(NYXROQSpecifyROQParser, true, u"ROQParser クラスのオブジェクトを指定してください") \
    X(NYXROQMalformedSaveData, true, u"栞データが異常です。データが破損している可能性があります") \
    X(NYXLabelOrScriptInMacro, true, u"ラベルや iscript はマクロ中に記述できません") \
    X(NYXUnknownMacroName, true, u"マクロ \"%1\" は登録されていません")

// Only the name is used here; the other two columns matter where NYXMessages.cpp expands the same
// table. The row for NYXInvalidBPP becomes an extern declaration of that name here, and there a
// definition that also passes the name as a string, so declaration, object and message name come
// from one row. Renaming a row therefore changes the name the message is known by as well as the
// C++ identifier. A row must have exactly three arguments, and every row but the last needs its
// trailing backslash, or the table ends early.
#define NYX_DECLARE_MESSAGE(name, registered, text) extern tVEXMessageHolder name;
// The holders are global objects built during the static initialisation of NYXMessages.cpp. Within
// that file they are built in table order, so moving a row moves its place in the registration.
// The language sets no order against objects of other source files, so a static initialiser
// elsewhere should not count on a message being ready. A holder can be passed straight to the
// functions below, where it converts to the text pointer; do that at the moment of use instead of
// keeping the pointer, so that a replaced text is picked up.
NYX_MESSAGES(NYX_DECLARE_MESSAGE)
#undef NYX_DECLARE_MESSAGE

// Placeholders: "%1" (and "%2") become the parameters, "%%" one "%"; any other "%" stays as it is.
ttstr NYXFormatMessage(const vex_char *msg, const ttstr &p1);
// Each placeholder is looked up where it stands, so a replacement text may use "%2" before "%1",
// repeat one, or leave one out without an error. Only a single digit is read: "%10" is the first
// parameter followed by "0", and "%3" stays as it is. "%%1" gives a literal "%1", and a "%" at the
// very end is copied. With the overload for one parameter, "%2" remains visible in the result, so
// a message that has both placeholders needs this one. A null message gives an empty string in
// either.
ttstr NYXFormatMessage(const vex_char *msg, const ttstr &p1, const ttstr &p2);

// Raise eVEXError with the message (formatted when parameters are given). They never return.
[[noreturn]] void NYXThrowExceptionMessage(const vex_char *msg);
// The text is completed before the exception is built, so the handler receives the finished
// sentence and needs neither the template nor the parameter. Use this overload for a text with
// "%1"; the one without parameters does no formatting at all, not even turning "%%" into "%". As
// the call does not come back, a caller has to put its own state in order beforehand: the CD
// buffer's Open, for example, stops and closes its device and sets the status before it reports an
// unknown drive letter.
[[noreturn]] void NYXThrowExceptionMessage(const vex_char *msg, const ttstr &p1);
// The order of the arguments decides the meaning: p1 replaces "%1" and p2 replaces "%2", wherever
// they stand in the sentence. For NYXStorageInArchiveNotFound that means the storage first and the
// archive second; swapped, the message would still look well formed but name the wrong thing. A
// parameter whose placeholder is absent from the text in effect is dropped silently, so a game's
// shorter wording does not break the raise.
[[noreturn]] void NYXThrowExceptionMessage(const vex_char *msg, const ttstr &p1, const ttstr &p2);
[[noreturn]] void NYXThrowExceptionMessage(const vex_char *msg, const ttstr &p1, vex_int p2);

// Versions: the program's (major.minor.release.build) and the engine's (2.4.28).
ttstr NYXGetVersionString();
void NYXGetSystemVersion(vex_int &major, vex_int &minor, vex_int &release, vex_int &build);
void NYXGetVEXVersion(vex_int &major, vex_int &minor, vex_int &release);
ttstr NYXGetVersionInformation();
// A message with %1 the program version and %2 the engine version (the version information, the about
// text).
ttstr NYXFormatVersionMessage(const vex_char *msg);
