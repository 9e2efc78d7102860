// The configuration dialog: the options of an executable and its plug-ins as a tree of categories and
// options, each with the value the option layers give it; the user chooses values or restores defaults,
// and OK writes the user configuration file the next start reads. Only the user mode exists: the
// executable itself is only read, never written.
//
// The frame (TConfMainFrame) holds the model and the state of its controls and needs no window; the
// dialog (TConfSettingsForm) draws them on the form base. Texts are UTF-8 whatever the locale.
#pragma once

#include "NYXForm.h"
#include "NYXLayeredOption.h"
#include "VEXError.h"
#include "VEXTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The record of one option node.
struct TOptionData
{
    std::string Category;    // the category (the whole head without one)
    std::string Caption;
    std::string Description; // line breaks as CR LF
    std::string Name;        // without "-"
    std::string ValueLabel, Value;
    std::string DefaultLabel, DefaultValue;
    std::string ValueText;        // kind "," items; empty: a node without value controls
    bool Invisible = false;
};

struct tConfNode
{
    std::string Text;
    std::unique_ptr<TOptionData> Data; // null for a category node
    tConfNode *Parent = nullptr;
    std::vector<std::unique_ptr<tConfNode>> Children;
};

// A failure of the description hand-shake that is no sign of a wrong executable (a temporary folder
// that cannot be used, an answer that could not be written): reported alone.
class eNYXOptionExchangeError : public eVEXError
{
public:
    using eVEXError::eVEXError;
};

class TConfMainFrame
{
public:
    TConfMainFrame();
    ~TConfMainFrame();
    TConfMainFrame(const TConfMainFrame &) = delete;
    TConfMainFrame &operator=(const TConfMainFrame &) = delete;

    // --- the option area and the description hand-shake (no instance needed) ---
    // The file offset of the option area's marker in an executable (offsets 0, 16, ... below the
    // smaller of the file size and 4 MiB); raises "XOPT_EMBED_AREA_ not found in executable.".
    static std::uint64_t FindOptionArea(const std::string &exePath);
    // String number `index` of the area (0: the options text, 1: the hidden options); an index beyond
    // the last string gives an empty text, the walk never leaves the area.
    static std::string ReadOptionAreaString(const std::string &exePath, int index);
    // Asks an executable for its option description: it is started (no shell) with "-@cmddesc", the
    // window id, a file in a private temporary folder and a named semaphore, and has the timeout to
    // signal it; then the plug-in descriptions beside it follow ("so", "qpm", then "plugin/" "so",
    // "qpm"). The merged text's lines (UTF-8). Raises "The program "E" did not reply!" when it does
    // not answer in time; the folder, file and semaphore are removed on every path.
    static std::vector<std::string> ReadOptionsDescription(const std::string &exePath, vex_uint32 windowId,
                                                           vex_int timeoutMilliseconds = 10000);
    // The descriptions of the modules "*.extension" (ASCII case ignored) in the executable's folder +
    // subfolder ("" or ending with "/"), in directory order, joined as they come.
    static std::string CollectPluginOptionDescs(const std::string &exePath, const std::string &subfolder,
                                                const std::string &extension);
    // One module's description: loaded only when its first 2048 bytes hold the marker; empty when it
    // cannot be read or loaded or has no "GetOptionDesc" export.
    static std::string GetPluginOptionDesc(const std::string &modulePath);

    // --- loading ---
    void SetUserMode();
    bool GetUserMode() const { return UserMode; }
    void SetExecutable(const std::string &exe, const std::string &output);
    // The user configuration file of user mode, as the run showing the dialog reads it (its data folder
    // by its own options, the command line's first); empty: the one in the data folder that the
    // configuration file beside the executable names.
    void SetUserConfigFile(const std::string &path) { UserConfigFile = path; }
    // The hidden list and the option text of the area, the descriptions, the configuration and user files.
    void ReadOptionLayers(const std::string &exe);
    // The hand-shake (once per frame), then BuildOptionTree. The window id goes to the other process.
    void QueryOptionsDescription(const std::string &exe);
    vex_uint32 WindowId = 0;
    vex_int ReplyTimeout = 10000; // milliseconds
    void BuildOptionTree(const std::vector<std::string> &lines);
    void ApplyLayerValues();
    void ApplyOptionValue(const std::string &name, const std::string &value);
    void SetNodeValue(tConfNode *node, const std::string &label, const std::string &value);
    void RestoreNodeDefault(tConfNode *node);

    // --- the controls ---
    void OptionsTreeViewChange(tConfNode *node); // raises "Options parse error" for an unknown kind
    void OptionValueComboBoxChange(int index);
    void OptionValueEditChange(const std::string &text);
    void RestoreDefaultButtonClick();

    // --- writing ---
    void CollectValues();
    // Writes the user configuration file (user mode); raises on failure, the old file kept.
    void WriteConfig(const std::string &output);

    // --- what the dialog shows ---
    const std::vector<std::unique_ptr<tConfNode>> &GetRoots() const { return Roots; }
    tConfNode *GetSelected() const { return Selected; }
    // The first option node of this name in tree order (null when none).
    tConfNode *FindNode(const std::string &name) const;
    // Every option node in tree order.
    std::vector<tConfNode *> GetOptionNodes() const;
    bool DescriptionsLoaded = false;
    bool OptionsGroupEnabled = false;
    std::string OptionsGroupCaption = "オプション(&O)";
    std::string MemoText;
    std::vector<std::string> ComboItems;
    int ComboIndex = -1;
    bool ComboEnabled = false, ComboVisible = true;
    bool EditVisible = false;
    std::string EditText;
    int EditMaxLength = 0; // UTF-16 units, 0: no limit
    bool RestoreEnabled = false;
    const std::string &GetOutputName() const { return OutputName; }
    TLayeredOption &GetUserLayer() { return UserLayer; }

private:
    std::string ExecutableName, OutputName;
    bool UserMode = false;
    TLayeredOption UserLayer, ConfigLayer, AreaLayer, DefaultLayer;
    TLayeredOption *EditLayer = nullptr;
    std::vector<std::string> HiddenOptions; // names with the value "i"
    std::vector<std::unique_ptr<tConfNode>> Roots;
    tConfNode *Selected = nullptr;

    void LinkLayers();
    bool IsHidden(const std::string &name) const;
    void UpdateNodeText(tConfNode *node);
    void DisableValueControls();
    std::string DataPathSetting() const;
    std::string UserConfigFileOf(const std::string &exe) const;
    std::string UserConfigFile;
};

class TConfSettingsForm : public TNYXForm
{
public:
    explicit TConfSettingsForm(bool userMode);
    ~TConfSettingsForm() override;

    TConfMainFrame &GetFrame() { return Frame; }
    // Loads everything for the executable; false after a failure reported in a message box (the dialog
    // opens all the same, with OK disabled).
    bool InitializeConfig(const std::string &exePath);
    // Writes, says so and closes; a failure is shown and the dialog stays.
    void OKButtonClick();
    void CancelButtonClick() { SetModalResult(mrCancel); }
    bool GetOKEnabled() const { return OKEnabled; }
    void OnDraw() override;

private:
    TConfMainFrame Frame;
    bool OKEnabled = false;
    void DrawTree(const std::vector<std::unique_ptr<tConfNode>> &nodes);
    void DrawValueControls();
};

// "-userconf": the data folder made, the title set to the executable's name, the dialog run modally for
// the executable (headless: it answers Cancel at once). False when the executable's options could not
// be read (the dialog was shown all the same, after the message).
bool NYXShowUserConfigDialog(const std::string &exePath);
