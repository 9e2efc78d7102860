#include "NYXInputDialog.h"

#include "NYXApplication.h"
#include "NYXLog.h"

#include <SDL.h>
#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int DialogWidth = 420;
constexpr int DialogHeight = 150;
constexpr float FontSize = 16.0f;
constexpr size_t EditCapacity = 4096; // bytes of UTF-8 the edit holds

tNYXDialogFont FindDialogFont()
{
    tNYXDialogFont font;
    FcConfig *config = FcInitLoadConfigAndFonts(); // our own: the process-wide one is never freed
    if (!config)
        return font;
    FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>("sans-serif:lang=ja"));
    if (!pattern)
    {
        FcConfigDestroy(config);
        return font;
    }
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern *match = FcFontMatch(config, pattern, &result))
    {
        FcChar8 *file = nullptr;
        int index = 0;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
        {
            font.File = reinterpret_cast<const char *>(file);
            if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch)
                font.Index = index;
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return font;
}

// The glyphs of every dialog, made once: a Japanese atlas takes a while to build.
ImFontAtlas *SharedAtlas()
{
    static std::unique_ptr<ImFontAtlas> atlas;
    if (!atlas)
    {
        atlas = std::make_unique<ImFontAtlas>();
        const tNYXDialogFont &font = NYXGetDialogFont();
        if (!font.File.empty())
        {
            ImFontConfig config;
            config.FontNo = font.Index;
            atlas->AddFontFromFileTTF(font.File.c_str(), FontSize, &config, atlas->GetGlyphRangesJapanese());
        }
        if (atlas->Fonts.empty())
            atlas->AddFontDefault();
        atlas->Build();
    }
    return atlas.get();
}

// User input: while the box is shown, input of other windows is dropped.
bool IsInputEvent(const SDL_Event &event)
{
    switch (event.type)
    {
    case SDL_KEYDOWN: case SDL_KEYUP: case SDL_TEXTEDITING: case SDL_TEXTINPUT:
    case SDL_MOUSEMOTION: case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: case SDL_MOUSEWHEEL:
    case SDL_FINGERDOWN: case SDL_FINGERUP: case SDL_FINGERMOTION:
    case SDL_CONTROLLERBUTTONDOWN: case SDL_CONTROLLERBUTTONUP: case SDL_CONTROLLERAXISMOTION:
    case SDL_JOYBUTTONDOWN: case SDL_JOYBUTTONUP: case SDL_JOYAXISMOTION: case SDL_JOYHATMOTION:
        return true;
    default:
        return false;
    }
}

Uint32 EventWindow(const SDL_Event &event)
{
    switch (event.type)
    {
    case SDL_WINDOWEVENT: return event.window.windowID;
    case SDL_KEYDOWN: case SDL_KEYUP: return event.key.windowID;
    case SDL_TEXTEDITING: return event.edit.windowID;
    case SDL_TEXTINPUT: return event.text.windowID;
    case SDL_MOUSEMOTION: return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: return event.button.windowID;
    case SDL_MOUSEWHEEL: return event.wheel.windowID;
    default: return 0;
    }
}

// One dialog window with its renderer and ImGui context; everything goes in the destructor.
struct tDialogWindow
{
    SDL_Window *Window = nullptr;
    SDL_Renderer *Renderer = nullptr;
    ImGuiContext *Context = nullptr;
    bool PlatformUp = false;
    bool RendererUp = false;

    ~tDialogWindow()
    {
        if (Context)
        {
            ImGui::SetCurrentContext(Context);
            if (RendererUp)
                ImGui_ImplSDLRenderer_Shutdown();
            if (PlatformUp)
                ImGui_ImplSDL2_Shutdown();
            ImGui::DestroyContext(Context);
        }
        if (Renderer)
            SDL_DestroyRenderer(Renderer);
        if (Window)
            SDL_DestroyWindow(Window);
    }

    bool Open(const std::string &caption)
    {
        Window = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, DialogWidth,
                                  DialogHeight, SDL_WINDOW_SHOWN);
        if (!Window)
            return false;
        Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!Renderer)
            Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_SOFTWARE);
        if (!Renderer)
            return false;
        Context = ImGui::CreateContext(SharedAtlas());
        ImGui::SetCurrentContext(Context);
        ImGuiIO &io = ImGui::GetIO();
        io.IniFilename = nullptr; // nothing is written beside the game
        io.LogFilename = nullptr;
        ImGui::StyleColorsLight();
        PlatformUp = ImGui_ImplSDL2_InitForSDLRenderer(Window);
        RendererUp = PlatformUp && ImGui_ImplSDLRenderer_Init(Renderer);
        return RendererUp;
    }
};

} // namespace

const tNYXDialogFont &NYXGetDialogFont()
{
    static const tNYXDialogFont font = FindDialogFont();
    return font;
}

bool NYXShowInputDialog(const ttstr &caption, const ttstr &prompt, const ttstr &initial, ttstr &text)
{
    if (!NYXApplicationInitialized() || NYXIsHeadless())
        return false;
    return NYXRunInputDialog(caption, prompt, initial, text);
}

bool NYXRunInputDialog(const ttstr &caption, const ttstr &prompt, const ttstr &initial, ttstr &text,
                       const std::function<void(vex_uint32, int)> &frameDone)
{
    if (!NYXEnsureVideo())
        return false;
    ImGuiContext *previous = ImGui::GetCurrentContext();
    std::vector<SDL_Event> waiting; // events of the rest of the program, given back afterwards
    bool confirmed = false;
    {
        tDialogWindow dialog;
        if (!dialog.Open(NYXToSDLText(caption)))
        {
            NYXAddLog(ttstr(u"(info) Cannot show the input box: ") + ttstr(SDL_GetError()));
            ImGui::SetCurrentContext(previous);
            return false;
        }
        Uint32 id = SDL_GetWindowID(dialog.Window);
        std::string promptText = NYXToSDLText(prompt);
        std::vector<char> edit(EditCapacity, '\0');
        std::string start = NYXToSDLText(initial);
        start.resize(std::min(start.size(), EditCapacity - 1));
        std::copy(start.begin(), start.end(), edit.begin());
        bool done = false;
        int frame = 0;
        SDL_StartTextInput();
        while (!done)
        {
            SDL_Event event;
            bool got = SDL_WaitEventTimeout(&event, 50) == 1;
            while (got)
            {
                Uint32 target = EventWindow(event);
                if (event.type == SDL_QUIT)
                {
                    waiting.push_back(event); // the application still has to see it
                    done = true;
                }
                else if (event.type == SDL_WINDOWEVENT && target == id &&
                         event.window.event == SDL_WINDOWEVENT_CLOSE)
                    done = true;
                else if (target == id || (IsInputEvent(event) && target == 0 && SDL_GetKeyboardFocus() == dialog.Window))
                    ImGui_ImplSDL2_ProcessEvent(&event);
                else if (!IsInputEvent(event))
                    waiting.push_back(event);
                got = SDL_PollEvent(&event) == 1;
            }
            if (done)
                break;
            ImGui_ImplSDLRenderer_NewFrame();
            ImGui_ImplSDL2_NewFrame();
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("##input", nullptr,
                         ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
            ImGui::TextWrapped("%s", promptText.c_str());
            if (frame == 0)
                ImGui::SetKeyboardFocusHere();
            ImGui::SetNextItemWidth(-1);
            if (ImGui::InputText("##text", edit.data(), edit.size(), ImGuiInputTextFlags_EnterReturnsTrue))
                confirmed = done = true;
            if (ImGui::Button("OK", ImVec2(90, 0)))
                confirmed = done = true;
            ImGui::SameLine();
            if (ImGui::Button("Cancel", ImVec2(90, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
                done = true;
            ImGui::End();
            ImGui::Render();
            SDL_SetRenderDrawColor(dialog.Renderer, 240, 240, 240, 255);
            SDL_RenderClear(dialog.Renderer);
            ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
            SDL_RenderPresent(dialog.Renderer);
            if (frameDone)
                frameDone(id, frame);
            frame++;
        }
        SDL_StopTextInput();
        if (confirmed && !NYXFromSDLText(edit.data(), text))
            text = ttstr();
    }
    ImGui::SetCurrentContext(previous);
    for (SDL_Event &event : waiting)
        SDL_PushEvent(&event);
    return confirmed;
}
