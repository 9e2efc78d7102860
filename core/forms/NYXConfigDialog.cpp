/*
 * Builds the model behind the settings dialog, then the form that loads and saves it.
 * ReadOptionLayers fills the option layers and has BuildOptionTree turn the description lines into
 * nodes; ApplyLayerValues then lays the edited layer's values over the defaults. The control
 * handlers change the selected node through SetNodeValue, and the layers see nothing of that until
 * WriteConfig calls CollectValues. User mode has to be set before loading, because it decides
 * which layer is edited, which files are read and whether hidden options get nodes.
 */
#include "NYXConfigDialog.h"

#include "NYXApplication.h"
#include "NYXOptions.h"
#include "NYXOptionsDescription.h"
#include "VEXError.h"

#include <strings.h>
#include <sys/stat.h>

#include <functional>

namespace {

const char *const ReadingOptionsCaption = "オプション情報を読み込み中 ...";
const char *const OptionsReadFailedCaption = "オプション情報の読み込みに失敗しました";

// True only for a regular file; a folder of that name or a failing stat counts as no file.
bool FileExists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsSelectKind(const std::string &kind)
{
    return kind == "select";
}

// Tests the prefix with its bracket: "string(20)" passes, while a bare "string" does not.
bool IsTextKind(const std::string &kind)
{
    return kind.compare(0, 7, "string(") == 0;
}

// Pre-order walk (each node, then its children), stopping when the visitor answers true.
bool Walk(const std::vector<std::unique_ptr<tConfNode>> &nodes, const std::function<bool(tConfNode *)> &visit)
{
    // The loop iterates over the live vectors, so a visitor must not add or remove nodes. A true
    // answer from a child ends the loops of its ancestors too.
    for (const auto &node : nodes)
        if (visit(node.get()) || Walk(node->Children, visit))
            return true;
    return false;
}

} // namespace

TConfMainFrame::TConfMainFrame()
{
    LinkLayers();
}

TConfMainFrame::~TConfMainFrame() = default;

// Chains the layers from the most specific down to the defaults and picks the one that is edited.
// In user mode that is UserLayer above ConfigLayer, otherwise ConfigLayer with UserLayer detached.
// The pointers aim at members of this same object, which is why the frame must not be copied.
void TConfMainFrame::LinkLayers()
{
    ConfigLayer.Lower = &AreaLayer;
    AreaLayer.Lower = &DefaultLayer;
    DefaultLayer.Lower = nullptr;
    if (UserMode)
    {
        UserLayer.Lower = &ConfigLayer;
        EditLayer = &UserLayer;
    }
    else
    {
        UserLayer.Lower = nullptr;
        EditLayer = &ConfigLayer;
    }
}

void TConfMainFrame::SetUserMode()
{
    UserMode = true;
    LinkLayers();
}

void TConfMainFrame::SetExecutable(const std::string &exe, const std::string &output)
{
    ExecutableName = exe;
    OutputName = output;
}

// Ignores letter case, whereas FindNode and ApplyOptionValue need the exact name.
bool TConfMainFrame::IsHidden(const std::string &name) const
{
    for (const std::string &hidden : HiddenOptions)
        if (strcasecmp(hidden.c_str(), name.c_str()) == 0)
            return true;
    return false;
}

std::string TConfMainFrame::DataPathSetting() const
{
    std::string value;
    if (!ConfigLayer.GetValue("datapath", value))
        value.clear();
    return value;
}

// A path given by SetUserConfigFile wins and exe is then ignored. Otherwise the path depends on
// "datapath", so ConfigLayer must be loaded before this is called.
std::string TConfMainFrame::UserConfigFileOf(const std::string &exe) const
{
    return UserConfigFile.empty() ? NYXGetUserConfigFileName(DataPathSetting(), exe) : UserConfigFile;
}

// The order matters: hidden names come first because BuildOptionTree asks IsHidden, and the
// configuration file comes before the user file because it can decide where the user file lies.
void TConfMainFrame::ReadOptionLayers(const std::string &exe)
{
    std::vector<std::string> hidden;
    NYXSplitString(ReadOptionAreaString(exe, 1), ",", hidden);
    // HiddenOptions is added to, not replaced, so a repeated load skips names it already holds.
    for (const std::string &name : hidden)
        if (!name.empty() && !IsHidden(name))
            HiddenOptions.push_back(name);
    AreaLayer.SetText(ReadOptionAreaString(exe, 0));
    QueryOptionsDescription(exe);
    if (!UserMode)
        return;
    std::string config = NYXGetConfigFileName(exe);
    // A missing file is no error; the layer is emptied instead, so it does not keep values of an
    // earlier load.
    if (FileExists(config))
        ConfigLayer.LoadFromFile(config);
    else
        ConfigLayer.Clear();
    std::string user = UserConfigFileOf(exe);
    if (FileExists(user))
        UserLayer.LoadFromFile(user);
    else
        UserLayer.Clear();
}

void TConfMainFrame::QueryOptionsDescription(const std::string &exe)
{
    // A second run would append the category-less options to the tree again.
    if (DescriptionsLoaded)
        return;
    std::string saved = OptionsGroupCaption;
    OptionsGroupCaption = ReadingOptionsCaption;
    std::vector<std::string> lines;
    try
    {
        lines = ReadOptionsDescription(exe, WindowId, ReplyTimeout);
    }
    catch (...)
    {
        // The failure caption stays up while the exception goes on to the caller.
        // DescriptionsLoaded is still false, so a later call asks the executable again.
        OptionsGroupCaption = OptionsReadFailedCaption;
        throw;
    }
    BuildOptionTree(lines);
    DescriptionsLoaded = true;
    OptionsGroupEnabled = true;
    OptionsGroupCaption = saved;
}

// Makes one option record per line and hangs it on a root node of its own or under its category,
// which is created when first needed.
void TConfMainFrame::BuildOptionTree(const std::vector<std::string> &lines)
{
    for (const std::string &line : lines)
    {
        tNYXOptionDescLine parsed = NYXParseOptionDescLine(line);
        auto data = std::make_unique<TOptionData>();
        data->Name = parsed.Name;
        data->ValueText = parsed.Values;
        data->DefaultLabel = parsed.DefaultLabel;
        data->DefaultValue = parsed.DefaultValue;
        // Set before the hidden test, so the default layer also knows options that get no node.
        DefaultLayer.SetValue(data->Name, data->DefaultValue);
        if (IsHidden(data->Name))
        {
            // In user mode a hidden option gets no node, so it can be neither shown nor collected.
            // Otherwise it stays in the tree, marked invisible.
            if (UserMode)
                continue;
            data->Invisible = true;
        }
        tConfNode *node = nullptr;
        if (!parsed.HasCategory)
        {
            Roots.push_back(std::make_unique<tConfNode>());
            node = Roots.back().get();
        }
        else
        {
            tConfNode *category = nullptr;
            // The search ends before anything is pushed to Roots, so the walk never runs over a
            // vector that is growing.
            Walk(Roots, [&](tConfNode *n) {
                if (n->Text != parsed.Category)
                    return false;
                category = n;
                return true;
            });
            if (category)
            {
                for (const auto &child : category->Children)
                    if (child->Data && child->Data->Caption == parsed.Caption)
                    {
                        node = child.get(); // a later line replaces the option of the same caption
                        break;
                    }
            }
            else
            {
                Roots.push_back(std::make_unique<tConfNode>());
                category = Roots.back().get();
                category->Text = parsed.Category;
            }
            if (!node)
            {
                category->Children.push_back(std::make_unique<tConfNode>());
                node = category->Children.back().get();
                node->Parent = category;
            }
        }
        data->Category = parsed.Category;
        data->Caption = parsed.Caption;
        data->Description = parsed.Description;
        node->Data = std::move(data);
        // Needs the record in place: it copies the default into Value and ValueLabel and composes
        // the node's text from them and the caption.
        RestoreNodeDefault(node);
    }
}

// Needs a node with Data. An invisible option "Sound" with default "yes", value "no" and label
// "Off" becomes "*! Sound : Off"; unchanged and visible, the marks and their space are left out.
void TConfMainFrame::UpdateNodeText(tConfNode *node)
{
    const TOptionData &d = *node->Data;
    std::string marks;
    if (d.Value != d.DefaultValue)
        marks += "*";
    if (d.Invisible)
        marks += "!";
    if (!marks.empty())
        marks += " ";
    node->Text = marks + d.Caption + " : " + d.ValueLabel;
}

// The handlers and loaders set values through here, so the text in the tree follows the value.
// Nodes without a record or without a value text are left alone.
void TConfMainFrame::SetNodeValue(tConfNode *node, const std::string &label, const std::string &value)
{
    if (!node || !node->Data || node->Data->ValueText.empty())
        return;
    node->Data->Value = value;
    node->Data->ValueLabel = label;
    UpdateNodeText(node);
}

void TConfMainFrame::RestoreNodeDefault(tConfNode *node)
{
    if (node && node->Data)
        SetNodeValue(node, node->Data->DefaultLabel, node->Data->DefaultValue);
}

void TConfMainFrame::ApplyLayerValues()
{
    // A repeated ReadOptionLayers can add hidden names without rebuilding the tree, so existing
    // nodes are marked here. The visitor answers false to reach the whole tree.
    if (!Roots.empty())
        Walk(Roots, [&](tConfNode *n) {
            if (n->Data && IsHidden(n->Data->Name))
            {
                n->Data->Invisible = true;
                if (!n->Data->ValueText.empty())
                    UpdateNodeText(n);
            }
            return false;
        });
    std::vector<std::string> names;
    EditLayer->GetAllNames(names);
    for (const std::string &name : names)
    {
        std::string value;
        if (EditLayer->GetValue(name, value))
            ApplyOptionValue(name, value);
    }
}

// Accepts a value only where the node's kind allows it: a select needs a matching choice, a text
// kind takes it as both label and value. A false answer lets the walk try a later node of the same
// name; a name without a node has no effect.
void TConfMainFrame::ApplyOptionValue(const std::string &name, const std::string &value)
{
    Walk(Roots, [&](tConfNode *n) {
        if (!n->Data || n->Data->Name != name)
            return false;
        std::vector<std::string> pieces;
        NYXSplitString(n->Data->ValueText, ",", pieces);
        if (pieces.size() < 2)
            return false;
        if (IsSelectKind(pieces[0]))
        {
            for (size_t i = 1; i < pieces.size(); i++)
            {
                std::string label, choice;
                NYXParseOptionChoice(pieces[i], label, choice);
                if (choice == value)
                {
                    SetNodeValue(n, label, value);
                    return true;
                }
            }
            return false; // a value not offered leaves the default
        }
        if (IsTextKind(pieces[0]))
        {
            SetNodeValue(n, value, value);
            return true;
        }
        return false;
    });
}

tConfNode *TConfMainFrame::FindNode(const std::string &name) const
{
    tConfNode *found = nullptr;
    Walk(Roots, [&](tConfNode *n) {
        if (n->Data && n->Data->Name == name)
            found = n;
        return found != nullptr;
    });
    return found;
}

// The pointers are borrowed from the tree. Nodes are held by unique_ptr, so they stay put when the
// vectors grow.
std::vector<tConfNode *> TConfMainFrame::GetOptionNodes() const
{
    std::vector<tConfNode *> nodes;
    Walk(Roots, [&](tConfNode *n) {
        if (n->Data)
            nodes.push_back(n);
        return false;
    });
    return nodes;
}

// Leaves a disabled combo box in view as the resting state, with the text field hidden.
void TConfMainFrame::DisableValueControls()
{
    ComboEnabled = false;
    RestoreEnabled = false;
    EditVisible = false;
    ComboVisible = true;
}

// Makes the node current and sets the controls to suit its kind.
void TConfMainFrame::OptionsTreeViewChange(tConfNode *node)
{
    Selected = node;
    ComboItems.clear();
    ComboIndex = -1;
    if (!node)
    {
        DisableValueControls();
        return;
    }
    MemoText.clear();
    // Takes the nearest description going up from the node, but heads it with the selected node's
    // own name, as in "-name", CR LF, description.
    for (tConfNode *n = node; n; n = n->Parent)
        if (n->Data && !n->Data->Description.empty())
        {
            std::string name = node->Data ? node->Data->Name : std::string();
            MemoText = (name.empty() ? std::string() : "-" + name + "\r\n") + n->Data->Description;
            break;
        }
    if (!node->Data || node->Data->ValueText.empty())
    {
        DisableValueControls();
        return;
    }
    tNYXOptionDescControls controls = NYXParseOptionValues(node->Data->ValueText); // raises for an unknown kind
    if (!controls.IsText)
    {
        std::vector<std::string> pieces;
        NYXSplitString(node->Data->ValueText, ",", pieces);
        for (size_t i = 1; i < pieces.size(); i++)
        {
            // The raw item is value first with an optional "*": "*yes;Enabled" gives the value
            // "yes" and the entry "Enabled / yes". Without a label the item itself is shown.
            std::string item = pieces[i][0] == '*' ? pieces[i].substr(1) : pieces[i];
            std::vector<std::string> parts;
            NYXSplitString(item, ";", parts);
            std::string value = parts[0];
            ComboItems.push_back(parts.size() >= 2 ? parts[1] + " / " + parts[0] : item);
            // The first match wins; when no choice equals the current value the index stays -1.
            if (value == node->Data->Value && ComboIndex < 0)
                ComboIndex = static_cast<int>(ComboItems.size()) - 1;
        }
        ComboEnabled = true;
        ComboVisible = true;
        EditVisible = false;
    }
    else
    {
        EditMaxLength = controls.MaxLength;
        EditVisible = true;
        ComboVisible = false;
        // Works on Selected, set above, so this fills the edit text and writes the node's own
        // value back.
        OptionValueEditChange(node->Data->Value);
    }
    RestoreEnabled = true;
}

// Undoes the entry format of OptionsTreeViewChange: the label comes first, then the value. An
// entry without a label serves as both.
void TConfMainFrame::OptionValueComboBoxChange(int index)
{
    if (!Selected || index < 0 || index >= static_cast<int>(ComboItems.size()))
        return;
    ComboIndex = index;
    std::vector<std::string> pieces;
    NYXSplitString(ComboItems[static_cast<size_t>(index)], " / ", pieces);
    if (pieces.size() >= 2)
        SetNodeValue(Selected, pieces[0], pieces[1]);
    else
        SetNodeValue(Selected, ComboItems[static_cast<size_t>(index)], ComboItems[static_cast<size_t>(index)]);
}

void TConfMainFrame::OptionValueEditChange(const std::string &text)
{
    if (!Selected)
        return;
    EditText = text;
    SetNodeValue(Selected, text, text);
}

void TConfMainFrame::RestoreDefaultButtonClick()
{
    if (!Selected)
        return;
    RestoreNodeDefault(Selected);
    // Selecting the node again brings the combo index or edit text in line with the restored
    // value.
    OptionsTreeViewChange(Selected);
}

// Rebuilds the hidden list from the Invisible flags and hands the node values to the edited layer,
// including those still at their default.
void TConfMainFrame::CollectValues()
{
    HiddenOptions.clear();
    std::vector<tConfNode *> nodes = GetOptionNodes();
    for (tConfNode *n : nodes)
        if (!n->Data->ValueText.empty() && n->Data->Invisible)
            HiddenOptions.push_back(n->Data->Name);
    for (tConfNode *n : nodes)
        if (!n->Data->ValueText.empty())
            EditLayer->SetValue(n->Data->Name, n->Data->Value);
}

void TConfMainFrame::WriteConfig(const std::string &output)
{
    // Must come first: until then UserLayer lacks the choices made in the controls.
    CollectValues();
    if (!UserMode)
        return;
    NYXWriteUserConfigFile(UserLayer, UserConfigFileOf(output));
}

// ---- the dialog ----

namespace {

const char *const DialogCaption = "設定";
const char *const SpecifiedFileIsNotWyfr = "指定されたファイルはWayfarer実行可能ファイルではありません";
const char *const FileWrote = "設定を保存しました";

ttstr Text(const std::string &utf8)
{
    ttstr text;
    NYXFromSDLText(utf8.c_str(), text);
    return text;
}

void ShowBox(const std::string &text, bool error)
{
    NYXShowApplicationMessageBox(Text(text), Text(DialogCaption), error);
}

// Rethrows to sort the exception by type, so it needs a non-null pointer, as
// std::current_exception gives inside a handler. The ttstr message of eVEX is converted to UTF-8.
std::string MessageOf(const std::exception_ptr &error)
{
    try
    {
        std::rethrow_exception(error);
    }
    catch (const eVEX &e)
    {
        return NYXToSDLText(e.GetMessage());
    }
    catch (const std::exception &e)
    {
        return e.what();
    }
    catch (...)
    {
        return "unknown error";
    }
}

} // namespace

TConfSettingsForm::TConfSettingsForm(bool userMode) : TNYXForm(Text(DialogCaption), 607, 389)
{
    SetResizable(true);
    SetMinimumSize(607, 389);
    if (userMode)
        Frame.SetUserMode();
}

TConfSettingsForm::~TConfSettingsForm() = default;

bool TConfSettingsForm::InitializeConfig(const std::string &exePath)
{
    Frame.SetExecutable(exePath, exePath);
    // Has to be set before ReadOptionLayers, which passes it to the started executable.
    Frame.WindowId = GetWindowID();
    try
    {
        // Called only for its exception; the offset is not used.
        TConfMainFrame::FindOptionArea(exePath);
    }
    catch (...)
    {
        ShowBox(SpecifiedFileIsNotWyfr, true);
        return false;
    }
    try
    {
        // The exchange error is caught ahead of the general handler, so its message appears
        // without the wrong-executable text.
        Frame.ReadOptionLayers(exePath);
    }
    catch (const eNYXOptionExchangeError &e)
    {
        ShowBox(NYXToSDLText(e.GetMessage()), true);
        return false;
    }
    catch (...)
    {
        ShowBox(std::string(SpecifiedFileIsNotWyfr) + "\r\n" + MessageOf(std::current_exception()), true);
        return false;
    }
    Frame.ApplyLayerValues();
    OKEnabled = true; // a failed load never replaces a user file
    Invalidate();
    return true;
}

void TConfSettingsForm::OKButtonClick()
{
    if (!OKEnabled)
        return;
    try
    {
        Frame.WriteConfig(Frame.GetOutputName());
        ShowBox(FileWrote, false);
    }
    catch (...)
    {
        ShowBox(MessageOf(std::current_exception()), true);
        // Returning before the modal result is set keeps the dialog and its values open for
        // another try.
        return;
    }
    SetModalResult(mrOk);
}

bool NYXShowUserConfigDialog(const std::string &exePath)
{
    NYXEnsureDataFolder();
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is the name.
    std::string name = exePath.substr(exePath.rfind('/') + 1);
    std::size_t dot = name.rfind('.');
    // "/opt/game.bin" gives "game"; the test for a dot beyond position 0 keeps a name such as
    // ".game" whole.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    NYXSetApplicationTitle(Text(name));
    TConfSettingsForm dialog(true);
    // the file the next run with the same options reads
    dialog.GetFrame().SetUserConfigFile(NYXGetUserConfigFile());
    const bool initialized = dialog.InitializeConfig(exePath);
    dialog.ShowModal();
    return initialized;
}
