// The engine's exceptions and the functions that raise them.
//
// Exceptions are thrown by value and caught by reference; every engine error carries its message.
#pragma once

#include "VEXString.h"

class eVEX
{
public:
    eVEX() = default;
    eVEX(const eVEX &) = default;
    eVEX &operator=(const eVEX &) = default;
    virtual ~eVEX();
    virtual const ttstr &GetMessage() const;
};

class eVEXError : public eVEX
{
public:
    explicit eVEXError(const ttstr &message) : Message(message) {}
    const ttstr &GetMessage() const override { return Message; }

protected:
    ttstr Message;
};

// Errors of the value layer: conversions, the string heap, text conversion.
class eVEXVariantError : public eVEXError
{
public:
    explicit eVEXVariantError(const ttstr &message) : eVEXError(message) {}
};

[[noreturn]] void VEXThrowError(const ttstr &message);
[[noreturn]] void VEXThrowError(const vex_char *message);
[[noreturn]] void VEXThrowVariantError(const ttstr &message);
[[noreturn]] void VEXThrowVariantError(const vex_char *message);

// Errors of the string layer (all eVEXVariantError).
[[noreturn]] void VEXThrowStringAllocError();
[[noreturn]] void VEXThrowStringDeallocError();
[[noreturn]] void VEXThrowNarrowToWideConversionError();
// A byte stream ended before the data it announced.
[[noreturn]] void VEXThrowReadError();
