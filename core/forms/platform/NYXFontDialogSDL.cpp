// The font selection dialog: a form of its own (ImGui in its own window, centred on the screen) owned by
// a window form; face names (flag 0x100) and the sample are drawn by the text engine into textures.
#include "NYXFontDialog.h"

#include "NYXApplication.h"
#include "NYXForm.h"
#include "NYXWindowForm.h"
#include "NYXBaseBitmap.h"
#include "NYXFont.h"
#include "NYXTextDraw.h"
#include "NYXWindow.h"
#include "NYXWindowIntf.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

// defined with the window list (core/visual/NYXWindowIntf.cpp)
vex_int NYXGetWindowCount();

namespace {

constexpr vex_int ClientWidth = 323, ClientHeight = 343;

// Texts drawn by the text engine in a face, kept as textures of the form's renderer.
class tFaceTextures
{
public:
    explicit tFaceTextures(SDL_Renderer *renderer) : Renderer(renderer) {}
    ~tFaceTextures()
    {
        for (auto &[key, t] : Textures)
            if (t.Texture)
                SDL_DestroyTexture(t.Texture);
    }
    struct tTexture
    {
        SDL_Texture *Texture = nullptr;
        int Width = 0, Height = 0;
    };
    const tTexture &Get(const ttstr &face, const ttstr &text, vex_int height)
    {
        const std::u16string key = std::u16string(face.c_str()) + u'\n' + text.c_str();
        auto it = Textures.find(key);
        if (it != Textures.end())
            return it->second;
        tTexture &t = Textures[key];
        tNYXBaseBitmap bmp(1, 1, 32);
        tNYXFont font;
        font.Height = std::max<vex_int>(1, height);
        font.Face = face;
        bmp.SetFont(font);
        const vex_int w = std::max<vex_int>(1, bmp.GetTextWidth(text)), h = font.Height;
        bmp.SetSize(static_cast<vex_uint>(w), static_cast<vex_uint>(h), false);
        bmp.Fill({0, 0, w, h}, 0xFFFFFFFF);
        tNYXTextDrawArgs args;
        args.ClipRect = {0, 0, w, h};
        args.Text = text;
        args.Color = 0x000000;
        args.BltMode = bmAlpha;
        args.HDA = true;
        NYXDrawString(bmp, args, nullptr, nullptr);
        t.Texture = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
        if (t.Texture) {
            for (vex_int y = 0; y < h; y++) {
                const SDL_Rect row{0, y, w, 1};
                SDL_UpdateTexture(t.Texture, &row, bmp.GetScanLine(y), w * 4);
            }
            t.Width = w;
            t.Height = h;
        }
        return t;
    }

private:
    SDL_Renderer *Renderer;
    std::map<std::u16string, tTexture> Textures;
};

std::function<void(TNYXFontSelectForm &, vex_uint32, int)> &RoundHook()
{
    static std::function<void(TNYXFontSelectForm &, vex_uint32, int)> hook;
    return hook;
}

std::string Utf8(const ttstr &text)
{
    return NYXToSDLText(text);
}

std::string Caption(const char16_t *text)
{
    return Utf8(NYXStripAccelerator(ttstr(text)));
}

// The dialog's controls at the places of its form, in client coordinates.
void DrawDialog(TNYXFontSelectForm &d, tFaceTextures &textures)
{
    auto at = [&](float x, float y) { ImGui::SetCursorPos(ImVec2(x, y)); };
    auto rect = [&](TNYXFontSelectForm::tRect &r) {
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        r = {static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x - a.x), static_cast<int>(b.y - a.y)};
    };
    at(8, 8);
    ImGui::TextUnformatted(Utf8(d.GetPrompt()).c_str());
    at(8, 24);
    ImGui::TextUnformatted(Caption(u"フォント(&F) :").c_str());
    at(8, 40);
    const bool owndrawn = (d.GetFlags() & 0x100) != 0;
    // a row holds the dialog's font at least
    const float rowheight = std::max(owndrawn ? static_cast<float>(d.GetHeight()) : 12.0f, ImGui::GetFontSize());
    d.RowRects.assign(d.GetFaces().size(), TNYXFontSelectForm::tRect{});
    if (ImGui::BeginListBox("##faces", ImVec2(305, 177))) {
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(d.GetFaces().size()), rowheight + ImGui::GetStyle().ItemSpacing.y);
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; i++) {
                const ttstr &face = d.GetFaces()[static_cast<size_t>(i)];
                ImGui::PushID(i);
                const std::string label = owndrawn ? std::string("##face") : Utf8(face);
                if (ImGui::Selectable(label.c_str(), d.GetSelected() == i, ImGuiSelectableFlags_AllowDoubleClick,
                                      ImVec2(0, rowheight))) {
                    if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
                        d.ListBoxDblClick(i);
                    else
                        d.ListBoxClick(i);
                }
                rect(d.RowRects[static_cast<size_t>(i)]);
                if (owndrawn) {
                    const auto &t = textures.Get(face, face, d.GetHeight());
                    if (t.Texture) {
                        const ImVec2 a = ImGui::GetItemRectMin();
                        ImGui::GetWindowDrawList()->AddImage(t.Texture, a, ImVec2(a.x + t.Width, a.y + t.Height));
                    }
                }
                ImGui::PopID();
            }
        }
        ImGui::EndListBox();
    }
    at(8, 224);
    ImGui::TextUnformatted(Caption(u"サンプル(&S) :").c_str());
    at(8, 240);
    NYXBeginFramedChild("##sample", 305, 65, ImGuiWindowFlags_AlwaysVerticalScrollbar);
    if (d.GetSelected() >= 0) {
        const auto &t = textures.Get(d.GetChosenFace(), d.GetSample(), d.GetHeight());
        if (t.Texture)
            ImGui::Image(t.Texture, ImVec2(static_cast<float>(t.Width), static_cast<float>(t.Height)));
    } else {
        ImGui::TextUnformatted(Utf8(d.GetSample()).c_str());
    }
    ImGui::EndChild();
    at(80, 312);
    ImGui::BeginDisabled(!d.GetOKEnabled());
    if (ImGui::Button(Caption(u"&OK").c_str(), ImVec2(75, 25)))
        d.OKButtonClick();
    ImGui::EndDisabled();
    rect(d.OKRect);
    at(168, 312);
    if (ImGui::Button(Caption(u"キャンセル").c_str(), ImVec2(75, 25)))
        d.Cancel();
    rect(d.CancelRect);
}

// The form the dialog belongs to: the focused window form, else the main window's; null when that is not
// visible.
TNYXWindowForm *DialogOwner()
{
    TNYXWindowForm *form = nullptr;
    for (vex_int i = 0; i < NYXGetWindowCount(); i++) {
        auto *win = dynamic_cast<tVEXNI_Window *>(NYXGetWindowListAt(i));
        if (win && win->GetForm() && win->GetForm()->GetWindowActive()) {
            form = win->GetForm();
            break;
        }
    }
    if (!form) {
        auto *main = dynamic_cast<tVEXNI_Window *>(NYXGetMainWindow());
        form = main ? main->GetForm() : nullptr;
    }
    return form && form->GetVisible() ? form : nullptr;
}

bool IsWindowForm(TNYXWindowForm *form)
{
    const auto &forms = TNYXWindowForm::GetForms();
    return form && std::find(forms.begin(), forms.end(), form) != forms.end();
}

// The dialog's form: a window of its own centred on the screen, whatever the size of its owner. It
// takes the keyboard when it shows and gives it back to its owner when it closes.
class tFontDialogForm : public TNYXForm
{
public:
    tFontDialogForm(TNYXFontSelectForm &dialog, TNYXWindowForm *owner)
        : TNYXForm(dialog.GetCaption(), ClientWidth, ClientHeight), Dialog(dialog), Owner(owner)
    {
        Live = this;
    }
    ~tFontDialogForm() override
    {
        if (Live == this)
            Live = nullptr;
    }
    static tFontDialogForm *GetLive() { return Live; }
    SDL_Window *GetSDLWindow() const { return SDL_GetWindowFromID(GetWindowID()); }
    bool GetHadFocus() const { return HadFocus; }

    void OnDraw() override
    {
        SDL_Window *window = GetSDLWindow();
        if (!Textures && window)
            Textures = std::make_unique<tFaceTextures>(SDL_GetRenderer(window));
        if (!Placed && window) {
            Placed = true;
            if (IsWindowForm(Owner) && Owner->GetHandle())
                SDL_SetWindowModalFor(window, Owner->GetHandle());
            SDL_RaiseWindow(window);
            SDL_SetWindowInputFocus(window); // also where no window manager hands the focus over
        }
        HadFocus = GetActive();
        if (Textures)
            DrawDialog(Dialog, *Textures);
        if (Dialog.GetModalResult() != 0)
            SetModalResult(Dialog.GetModalResult());
    }
    // Escape is the Cancel button's, Enter the OK button's: taken at the key's press, which a quick tap
    // lets go of before the next frame sees it
    bool HandleEvent(const void *sdlEvent) override
    {
        const SDL_Event &e = *static_cast<const SDL_Event *>(sdlEvent);
        if (e.type == SDL_KEYDOWN && !e.key.repeat) {
            const SDL_Scancode sc = e.key.keysym.scancode;
            if (sc == SDL_SCANCODE_ESCAPE)
                Dialog.Cancel();
            else if (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER)
                Dialog.OKButtonClick();
            if (Dialog.GetModalResult() != 0)
                SetModalResult(Dialog.GetModalResult());
        }
        return TNYXForm::HandleEvent(sdlEvent);
    }
    void OnClose() override
    {
        Dialog.Cancel();
        TNYXForm::OnClose();
    }
    // Above a full-screen window while a position batch keeps it there.
    void SetKeptAboveFullScreen(bool keep) override
    {
        Kept = keep;
        ApplyTopMost();
        if (keep && GetVisible())
            if (SDL_Window *window = GetSDLWindow())
                NYXRaiseWindowWithoutActivation(window);
    }
    void ApplicationStayOnTopChanged(bool stayontop) override
    {
        TNYXForm::ApplicationStayOnTopChanged(stayontop);
        ApplyTopMost();
    }

private:
    TNYXFontSelectForm &Dialog;
    TNYXWindowForm *Owner;
    std::unique_ptr<tFaceTextures> Textures; // textures of this form's renderer: gone before it
    bool Placed = false;
    bool HadFocus = false;
    bool Kept = false;
    static inline tFontDialogForm *Live = nullptr;

    void ApplyTopMost()
    {
        Dialog.OnTop = Kept || GetStayOnTop() || NYXGetApplicationStayOnTop();
        if (SDL_Window *window = GetSDLWindow())
            SDL_SetWindowAlwaysOnTop(window, Dialog.OnTop ? SDL_TRUE : SDL_FALSE);
    }
};

} // namespace

void NYXSetFontDialogRoundHook(std::function<void(TNYXFontSelectForm &, vex_uint32, int)> hook)
{
    RoundHook() = std::move(hook);
}

bool NYXRunFontDialog(TNYXWindowForm *owner, TNYXFontSelectForm &dialog,
                      const std::function<void(vex_uint32, int)> &round)
{
    tFontDialogForm form(dialog, owner);
    if (round)
        form.FrameDone = [&round](TNYXForm &f, int frame) { round(f.GetWindowID(), frame); };
    // headless nobody could answer, unless a test plays the user
    const vex_int result = round ? form.RunModal() : form.ShowModal();
    if (dialog.GetModalResult() == 0)
        dialog.Cancel();
    // the keyboard goes back where it came from
    if (form.GetHadFocus() && IsWindowForm(owner) && owner->GetVisible() && owner->GetHandle()) {
        SDL_RaiseWindow(owner->GetHandle());
        SDL_SetWindowInputFocus(owner->GetHandle());
    }
    return result == mrOk && dialog.GetModalResult() == 1;
}

bool NYXSelectFontByDialog(tNYXNativeBaseBitmap &bitmap, vex_uint32 flags, const ttstr &caption, const ttstr &prompt,
                           const ttstr &sample, ttstr &face)
{
    TNYXWindowForm *owner = DialogOwner();
    if (!owner)
        return false;
    bitmap.ApplyFont();
    std::vector<ttstr> faces;
    bitmap.GetFontList(flags, faces);
    // the face in use is the first selection
    ttstr current;
    NYXFromSDLText(NYXResolveFontFace(bitmap.GetFont().Face).c_str(), current);
    TNYXFontSelectForm dialog(flags, caption, prompt, sample, current, bitmap.GetFont().Height, std::move(faces));
    std::function<void(vex_uint32, int)> round;
    if (RoundHook())
        round = [&](vex_uint32 id, int r) { RoundHook()(dialog, id, r); };
    if (!NYXRunFontDialog(owner, dialog, round))
        return false;
    face = dialog.GetChosenFace();
    return true;
}

// --- above a full-screen window ----------------------------------------------------------------------------

tNYXWindowPositionBatch *NYXKeepFontSelectFormTopMost(tNYXWindowPositionBatch *batch)
{
    tFontDialogForm *form = tFontDialogForm::GetLive();
    if (batch && form && form->GetVisible())
        batch->AddTopMost(form);
    return batch;
}

void NYXRestoreFontSelectFormAtAppActivate()
{
    tFontDialogForm *form = tFontDialogForm::GetLive();
    if (!form || !NYXGetFullScreenForm() || !form->GetVisible())
        return;
    if (SDL_Window *window = form->GetSDLWindow()) {
        SDL_ShowWindow(window);
        SDL_RaiseWindow(window);
    }
    tNYXWindowPositionBatch batch(1);
    batch.AddTopMost(form);
    batch.End();
}

void NYXHideFontSelectFormAtAppDeactivate()
{
    tFontDialogForm *form = tFontDialogForm::GetLive();
    if (!form || !NYXGetFullScreenForm())
        return;
    // hidden on the screen only: the dialog still waits for its answer
    if (SDL_Window *window = form->GetSDLWindow())
        SDL_HideWindow(window);
}
