/*
 * Fills the form hook table with stand-by functions, so that callers can use an entry without a
 * null check.
 */
#include "NYXBaseFormHooks.h"

namespace {

void Nothing() {}
ttstr NoText() { return ttstr(); }
// True because false would report a failure.
bool NoDialog(const std::string &) { return true; }
void NoPad(const ttstr &, vex_int, const ttstr &) {}
bool NoInput(const ttstr &, const ttstr &, const ttstr &, ttstr &) { return false; }

} // namespace

// Initialised at compile time, so other static initialisers can already call through it.
constinit tNYXBaseFormHooks NYXBaseFormHooks{
    .CreateController = Nothing,
    .DestroyController = Nothing,
    .GetOptionsDescription = NoText,
    .ShowUserConfigDialog = NoDialog,
    .ShowVersionForm = Nothing,
    .OpenScriptErrorPad = NoPad,
    .RaiseReportForms = Nothing,
    .FreeScriptErrorPads = Nothing,
    .InputString = NoInput,
};
