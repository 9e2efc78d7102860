// What the VideoOverlay tests share: the script fixture with Window, Layer and VideoOverlay, sink
// messages kept by the test and handed to their sinks when it pumps (the main loop's part), storage
// names of local files, and the native overlay behind the script variable "v".
#pragma once

#include "LayerClassScriptSupport.h"

#include "NYXMainThreadSink.h"
#include "NYXStorages.h"
#include "VEXCharset.h"
#include "visual/platform/NYXVideoOverlayPlayer.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace videotest {

using layerscript::U8;

inline std::u16string W(const std::string &text)
{
    std::u16string buf(text.size() + 1, u'\0');
    buf.resize(static_cast<size_t>(std::max<vex_int>(0, NYXUtf8ToWideCharString(text.c_str(), buf.data()))));
    return buf;
}

inline std::mutex PostLock;
inline std::vector<std::pair<vex_uint32, vex_uint32>> Posts;

inline bool QueuePost(vex_uint32 sink, vex_uint32 message)
{
    std::lock_guard<std::mutex> lock(PostLock);
    Posts.push_back({sink, message});
    return true;
}

class tVideoFixture : public layerscript::tScriptFixture
{
protected:
    // The modules are looked for in folders.
    void SetUpVideo(const std::vector<std::string> &folders)
    {
        tScriptFixture::SetUp();
        NYXInitStorageSystem();
        NYXSetMainThreadSinkPoster(QueuePost);
        NYXSetVideoModuleFolders(folders);
    }
    void TearDown() override
    {
        Run(u"invalidate v; invalidate win;");
        NYXUnloadVideoModules();
        NYXSetVideoModuleFolders({});
        Pump();
        NYXSetMainThreadSinkPoster(nullptr);
        tScriptFixture::TearDown();
    }
    // Hands every sink message waiting to its sink, as the main loop would.
    void Pump()
    {
        for (;;) {
            std::vector<std::pair<vex_uint32, vex_uint32>> now;
            {
                std::lock_guard<std::mutex> lock(PostLock);
                now.swap(Posts);
            }
            if (now.empty()) break;
            for (auto [sink, message] : now) NYXDispatchMainThreadSinkMessage(sink, message);
        }
    }
    static std::u16string StorageOf(const std::filesystem::path &path)
    {
        return NYXLocalPathToStorageName(ttstr(W(path.string()).c_str())).c_str();
    }
    tVEXNI_VideoOverlay *Overlay()
    {
        tVEXVariant v = Eval(u"v");
        return VEXGetNativeInstanceOf<tVEXNI_VideoOverlay>(VEXClosureTarget(v.AsObjectClosureNoAddRef()),
                                                           NYXGetVideoOverlayClassID());
    }
};

} // namespace videotest
