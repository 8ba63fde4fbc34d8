// Extensions, settings keys, plug-in names, decode target parts and the
// command-line file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "file_names.h"

namespace {

TEST(FileNames, PluginFromExtension) {
    struct Case {
        const char *path;
        const char *extension;
        const char *key;
        const char *plugin;
    };
    // The extension is what follows the last dot of the final name, lowercased, and the key is
    // that extension uppercased. An empty extension gives vq.dll, so a dot in a folder name or at
    // the very end gives no extension, while .hidden gives hidden.
    const Case cases[] = {
        {"/music/Song.WAV", "wav", "WAV", "vqwav.dll"},
        {"/music/tune.aif", "aif", "AIF", "vqaif.dll"},
        {"/music/archive.tar.Gz", "gz", "GZ", "vqgz.dll"},
        {"/music/no_extension", "", "", "vq.dll"},
        {"/music/ends_with_dot.", "", "", "vq.dll"},
        {"/dotted.folder/plain", "", "", "vq.dll"},
        {"/music/.hidden", "hidden", "HIDDEN", "vqhidden.dll"},
        {"relative.Mp3", "mp3", "MP3", "vqmp3.dll"},
    };
    for (const auto &c : cases) {
        const std::string extension = vynplay::MediaExtension(c.path);
        EXPECT_EQ(extension, c.extension) << c.path;
        EXPECT_EQ(vynplay::PluginKey(extension), c.key) << c.path;
        EXPECT_EQ(vynplay::DefaultPluginName(extension), c.plugin) << c.path;
    }
}

TEST(FileNames, BaseNameAndFolder) {
    struct Case {
        const char *path;
        const char *base;
        const char *folder;
    };
    // Only the last extension is dropped, so tune.x.wav has the base tune.x. A name with no slash
    // has the folder "", and one at the root has "/".
    const Case cases[] = {
        {"/music/tune.aif", "tune", "/music"},
        {"/tune.aif", "tune", "/"},
        {"/a.b/c/tune", "tune", "/a.b/c"},
        {"tune.x.wav", "tune.x", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(vynplay::BaseName(c.path), c.base) << c.path;
        EXPECT_EQ(vynplay::FolderOf(c.path), c.folder) << c.path;
    }
}

TEST(FileNames, CommandLineFileIsMadeFull) {
    const std::string here = std::filesystem::current_path().string();
    // An empty name stays empty. A relative one is joined to the working folder with its . and ..
    // parts resolved, so ./sub/../b.wav becomes here/b.wav.
    EXPECT_EQ(vynplay::CommandLineFile(""), "");
    EXPECT_EQ(vynplay::CommandLineFile("/abs/a.wav"), "/abs/a.wav");
    EXPECT_EQ(vynplay::CommandLineFile("a.wav"), here + "/a.wav");
    EXPECT_EQ(vynplay::CommandLineFile("./sub/../b.wav"), here + "/b.wav");
}

}  // namespace
