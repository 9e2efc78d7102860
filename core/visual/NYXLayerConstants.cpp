// The layer enumerations and the image files' mode tags as rows of the start-up constants.
#include "NYXLayerConstants.h"

#include "NYXLayerTypes.h"

#include <string>

namespace {

// The "mode" tag of image files as a layer type: a table of the layer types, so it comes with them.
const char16_t ImageTagLayerTypes[] = uR"NYXCONST(	/* the "mode" tag of image files -> layer type */
	imageTagLayerType = %[
		"opaque" => %[type: ltOpaque],
		"rect" => %[type: ltOpaque],
		"alpha" => %[type: ltAlpha],
		"transparent" => %[type: ltAlpha],
		"addalpha" => %[type: ltAddAlpha],
		"add" => %[type: ltAdditive],
		"sub" => %[type: ltSubtractive],
		"mul" => %[type: ltMultiplicative],
		"dodge" => %[type: ltDodge],
		"darken" => %[type: ltDarken],
		"lighten" => %[type: ltLighten],
		"screen" => %[type: ltScreen],
		"psnormal" => %[type: ltPsNormal],
		"psadd" => %[type: ltPsAdditive],
		"pssub" => %[type: ltPsSubtractive],
		"psmul" => %[type: ltPsMultiplicative],
		"psscreen" => %[type: ltPsScreen],
		"psoverlay" => %[type: ltPsOverlay],
		"pshlight" => %[type: ltPsHardLight],
		"psslight" => %[type: ltPsSoftLight],
		"psdodge" => %[type: ltPsColorDodge],
		"psdodge5" => %[type: ltPsColorDodge5],
		"psburn" => %[type: ltPsColorBurn],
		"pslighten" => %[type: ltPsLighten],
		"psdarken" => %[type: ltPsDarken],
		"psdiff" => %[type: ltPsDifference],
		"psdiff5" => %[type: ltPsDifference5],
		"psexcl" => %[type: ltPsExclusion]
	],
)NYXCONST";

// The layer enumerations come from their one table in NYXLayerTypes.h, with the image files' mode tags.
} // namespace

void NYXAppendLayerConstants(std::u16string &text)
{
    auto row = [&text](const char *name, vex_int value) {
        text += u'\t';
        for (const char *p = name; *p; p++)
            text += char16_t(*p);
        text += u" = ";
        for (char c : std::to_string(value))
            text += char16_t(c);
        text += u",\n";
    };
#define NYX_CONSTANT_ROW(name, value) row(#name, value);
    text += u"\t/* update types */\n";
    NYX_UPDATE_TYPE_ROWS(NYX_CONSTANT_ROW)
    text += u"\t/* layer types */\n";
    NYX_LAYER_TYPE_ROWS(NYX_CONSTANT_ROW)
    text += u"\t/* blend operation modes */\n";
    NYX_BLEND_MODE_ROWS(NYX_CONSTANT_ROW)
    text += u"\t/* draw faces */\n";
    NYX_DRAW_FACE_ROWS(NYX_CONSTANT_ROW)
    text += u"\t/* hit types */\n";
    NYX_HIT_TYPE_ROWS(NYX_CONSTANT_ROW)
#undef NYX_CONSTANT_ROW
    text += ImageTagLayerTypes;
}
