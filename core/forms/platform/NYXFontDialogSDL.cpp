// The font selection dialog drawn with ImGui inside a window form; face names (flag 0x100) and the
// sample are drawn by the text engine into textures.
#include "forms/NYXFontDialog.h"

#include "NYXApplication.h"
#include "forms/NYXMenuOverlay.h"
#include "visual/NYXBaseBitmap.h"
#include "visual/NYXFont.h"
#include "visual/NYXTextDraw.h"
#include "visual/NYXWindow.h"
#include "visual/NYXWindowIntf.h"

#include <SDL.h>
#include <imgui.h>

#include <map>
#include <string>

// defined with the window list (core/visual/NYXWindowIntf.cpp)
vex_int NYXGetWindowCount();

namespace {

constexpr float ClientWidth = 323, ClientHeight = 343;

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
    return Utf8(tNYXPlatformMenuItem::StripAccessKey(ttstr(text)));
}

// The dialog's controls at the places of its form, in client coordinates.
void DrawDialog(TNYXFontSelectForm &d, tFaceTextures &textures)
{
    const ImGuiIO &io = ImGui::GetIO();
    const float title = ImGui::GetFrameHeight();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x / 2, io.DisplaySize.y / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(ClientWidth, ClientHeight + title));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    const std::string caption = Utf8(d.GetCaption()) + "##fontdialog";
    ImGui::Begin(caption.c_str(), nullptr,
                 ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar);
    ImGui::PopStyleVar();
    const ImVec2 origin = ImGui::GetWindowPos();
    auto at = [&](float x, float y) { ImGui::SetCursorPos(ImVec2(x, y + title)); };
    auto rect = [&](TNYXFontSelectForm::tRect &r) {
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        r = {static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x - a.x), static_cast<int>(b.y - a.y)};
    };
    (void)origin;
    at(8, 8);
    ImGui::TextUnformatted(Utf8(d.GetPrompt()).c_str());
    at(8, 24);
    ImGui::TextUnformatted(Caption(u"フォント(&F) :").c_str());
    at(8, 40);
    const bool owndrawn = (d.GetFlags() & 0x100) != 0;
    const float rowheight = owndrawn ? static_cast<float>(std::max<vex_int>(d.GetHeight(), 12)) : 12.0f;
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
    ImGui::BeginChild("##sample", ImVec2(305, 65), true, ImGuiWindowFlags_AlwaysVerticalScrollbar);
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
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
        d.Cancel();
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)))
        d.OKButtonClick();
    ImGui::End();
}

// The form the dialog shows in: the focused window form, else the main window's; null when that is not
// visible.
TNYXWindowForm *DialogForm()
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

} // namespace

void NYXSetFontDialogRoundHook(std::function<void(TNYXFontSelectForm &, vex_uint32, int)> hook)
{
    RoundHook() = std::move(hook);
}

bool NYXRunFontDialog(TNYXWindowForm *form, TNYXFontSelectForm &dialog,
                      const std::function<void(vex_uint32, int)> &round)
{
    TNYXMenuOverlay *overlay = TNYXMenuOverlay::Of(form);
    if (!overlay || !form->GetRenderer())
        return false;
    tFaceTextures textures(form->GetRenderer());
    std::vector<ttstr> texts = dialog.GetFaces();
    texts.insert(texts.end(), {dialog.GetCaption(), dialog.GetPrompt(), dialog.GetSample(), ttstr(u"フォント(&F) :"),
                               ttstr(u"サンプル(&S) :"), ttstr(u"キャンセル")});
    overlay->SetModalUI([&] { DrawDialog(dialog, textures); }, std::move(texts));
    overlay->RunLoop([&] { return dialog.GetModalResult() == 0; }, round);
    overlay->ClearModalUI();
    return dialog.GetModalResult() == 1;
}

bool NYXSelectFontByDialog(tNYXNativeBaseBitmap &bitmap, vex_uint32 flags, const ttstr &caption, const ttstr &prompt,
                           const ttstr &sample, ttstr &face)
{
    TNYXWindowForm *form = DialogForm();
    if (!form || (NYXApplicationInitialized() && NYXIsHeadless()))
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
    if (!NYXRunFontDialog(form, dialog, round))
        return false;
    face = dialog.GetChosenFace();
    return true;
}
