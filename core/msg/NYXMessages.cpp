/*
 * Defines the platform's message objects from the shared table, fills in their placeholders and
 * raises them as script engine errors. The throwing functions that take parameters format the text
 * first, through one common formatter, and then throw eVEXError. The version functions parse the
 * build's version text once, keep the four numbers, and feed them with the engine's version into
 * the same formatter.
 */
#include "NYXMessages.h"

#include "VEX.h"
#include "VEXError.h"
#include "WyfrVersion.h"

#include <cstdlib>

// One translation unit, so the holders are made in table order (and registered in it, after the
// engine's own messages) during static initialisation, and destroyed in reverse order.
#define NYX_DEFINE_MESSAGE(name, registered, text) tVEXMessageHolder name(u## #name, text, registered);
NYX_MESSAGES(NYX_DEFINE_MESSAGE)
#undef NYX_DEFINE_MESSAGE

namespace {

// Parameters are passed by pointer so that null can mean "not given": its placeholder then stays
// in the text. A null message gives an empty string.
ttstr FormatMessage(const vex_char *msg, const ttstr *p1, const ttstr *p2)
{
    ttstr out;
    if (!msg)
        return out;
    for (const vex_char *p = msg; *p; p++) {
        if (*p == u'%') {
            const ttstr *param = nullptr;
            if (p[1] == u'%') {
                out += u'%';
                p++;
                continue;
            }
            if (p[1] == u'1')
                param = p1;
            else if (p[1] == u'2')
                param = p2;
            if (param) {
                // The inserted text is not scanned again, so a file name containing "%2" comes out
                // unchanged.
                out += *param;
                p++;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

struct tProgramVersion
{
    vex_int Part[4] = {0, 0, 0, 0};
};

// The program version is the build's (project) version, read once: "major.minor.release[.build]".
const tProgramVersion &ProgramVersion()
{
    static const tProgramVersion version = [] {
        tProgramVersion v;
        const char *p = WyfrProgramVersion();
        // Parts left out stay 0, and parsing stops at the first thing that is not a number or a
        // dot: "2.30" gives 2, 30, 0, 0, and "2.4-x" gives 2, 4, 0, 0.
        for (int i = 0; i < 4 && p && *p; i++) {
            char *end = nullptr;
            long n = std::strtol(p, &end, 10);
            if (end == p)
                break;
            v.Part[i] = static_cast<vex_int>(n);
            p = *end == '.' ? end + 1 : nullptr;
        }
        return v;
    }();
    return version;
}

} // namespace

ttstr NYXFormatMessage(const vex_char *msg, const ttstr &p1)
{
    return FormatMessage(msg, &p1, nullptr);
}

ttstr NYXFormatMessage(const vex_char *msg, const ttstr &p1, const ttstr &p2)
{
    return FormatMessage(msg, &p1, &p2);
}

void NYXThrowExceptionMessage(const vex_char *msg)
{
    // No formatting happens here, so "%1" or "%%" in the text would be shown as written.
    throw eVEXError(ttstr(msg));
}

void NYXThrowExceptionMessage(const vex_char *msg, const ttstr &p1)
{
    throw eVEXError(NYXFormatMessage(msg, p1));
}

void NYXThrowExceptionMessage(const vex_char *msg, const ttstr &p1, const ttstr &p2)
{
    throw eVEXError(NYXFormatMessage(msg, p1, p2));
}

void NYXThrowExceptionMessage(const vex_char *msg, const ttstr &p1, vex_int p2)
{
    NYXThrowExceptionMessage(msg, p1, ttstr(p2));
}

ttstr NYXGetVersionString()
{
    const tProgramVersion &v = ProgramVersion();
    ttstr out;
    out.Format(u"%d.%d.%d.%d", v.Part[0], v.Part[1], v.Part[2], v.Part[3]);
    return out;
}

void NYXGetSystemVersion(vex_int &major, vex_int &minor, vex_int &release, vex_int &build)
{
    const tProgramVersion &v = ProgramVersion();
    major = v.Part[0];
    minor = v.Part[1];
    release = v.Part[2];
    build = v.Part[3];
}

void NYXGetVEXVersion(vex_int &major, vex_int &minor, vex_int &release)
{
    major = VEXEngineVersionMajor;
    minor = VEXEngineVersionMinor;
    release = VEXEngineVersionRelease;
}

ttstr NYXFormatVersionMessage(const vex_char *msg)
{
    vex_int major, minor, release;
    NYXGetVEXVersion(major, minor, release);
    ttstr engine;
    engine.Format(u"%d.%d.%d", major, minor, release);
    return NYXFormatMessage(msg, NYXGetVersionString(), engine);
}

ttstr NYXGetVersionInformation()
{
    return NYXFormatVersionMessage(NYXVersionInformation);
}
