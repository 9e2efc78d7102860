// The option description: one text that tells, line by line, every option the configuration dialog
// can edit. A line is "category:caption;description|name|kind,item,item...", with "[cr]" for a line
// break in the description, "*" before the default item, and kind "select" (items "value;label") or
// "string(N)" (free text of at most N characters; N = 0: no limit).
#pragma once

#include "VEXString.h"

#include <string>
#include <vector>

// The executable's own description (stored deflated; inflated at every call). A damaged store raises
// the internal error.
ttstr NYXGetOptionsDescription();

// One item of a "select" value list: "*" dropped, split at ";" (without ";" the item is its own label).
void NYXParseOptionChoice(const std::string &item, std::string &label, std::string &value);

// One line of a description, read by the dialog's rules (texts UTF-8).
struct tNYXOptionDescLine
{
    bool HasCategory = false;
    std::string Category; // the category; without one, the whole head
    std::string Caption;
    std::string Description; // "[cr]" turned into CR LF
    std::string Name;
    std::string Values; // kind "," items; empty: an option without value
    std::string DefaultLabel, DefaultValue; // of the last item marked "*"; empty when none is
};
tNYXOptionDescLine NYXParseOptionDescLine(const std::string &line);

// The value controls of a value list: the offered items as (label, value) and the text length limit
// (-1 for a select, 0 for no limit). An unknown kind raises "Options parse error".
struct tNYXOptionDescControls
{
    bool IsText = false;
    int MaxLength = -1;
    std::vector<std::pair<std::string, std::string>> Choices;
};
tNYXOptionDescControls NYXParseOptionValues(const std::string &values);
