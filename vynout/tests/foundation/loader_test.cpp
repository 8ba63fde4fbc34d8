#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "plugin_loader.h"
#include "qv_plugin.h"
#include "test_media.h"

namespace {

bool still_loaded(const std::string &name) {
    void *handle = dlopen(test_plugin_path(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
}

TEST(PluginVersion, Rule) {
    EXPECT_TRUE(plugin_version_ok(0x2800));
    EXPECT_TRUE(plugin_version_ok(0x2F03));
    EXPECT_TRUE(plugin_version_ok(0));
    EXPECT_FALSE(plugin_version_ok(0x2F04));
    EXPECT_FALSE(plugin_version_ok(0x01000000));
    EXPECT_FALSE(plugin_version_ok(0x80002800));
}

struct LoadCase {
    const char *plugin;  // as the client names it
    bool accepted;
    const char *module;  // the module that stays loaded, or is gone after a refusal
};

// Names are bare, so the loader looks in the program's folder (the tests'
// build folder, which holds the test plug-ins).
TEST(LoadPlugin, NamesAndVersions) {
    const LoadCase cases[] = {
        {"testplugin.so", true, "testplugin"},
        {"testplugin.dll", true, "testplugin"},   // only testplugin.so exists
        {"testplugin_max.DLL", true, "testplugin_max"},
        {"testplugin_newer.so", false, "testplugin_newer"},
        {"testplugin_topbyte.dll", false, "testplugin_topbyte"},
        {"testplugin_noversion.so", false, "testplugin_noversion"},
    };
    for (const auto &c : cases) {
        platform::Module module = load_plugin(c.plugin, "media");
        EXPECT_EQ(module != nullptr, c.accepted) << c.plugin;
        EXPECT_EQ(still_loaded(c.module), c.accepted) << c.plugin;
        unload_plugin(module);
        EXPECT_FALSE(still_loaded(c.module)) << c.plugin;
    }
}

TEST(LoadPlugin, RefusesMissingPaths) {
    EXPECT_EQ(load_plugin(nullptr, "media"), nullptr);
    EXPECT_EQ(load_plugin("testplugin.so", nullptr), nullptr);
    EXPECT_FALSE(still_loaded("testplugin"));
    EXPECT_EQ(load_plugin("no_such_plugin.dll", "media"), nullptr);
    EXPECT_EQ(load_plugin("", "media"), nullptr);
}

TEST(LoadPlugin, PathWithFolderIsTakenAsGiven) {
    const std::string full = test_plugin_path("testplugin");
    platform::Module module = load_plugin(full.c_str(), "media");
    ASSERT_NE(module, nullptr);
    auto credit = plugin_function<qv_credit_fn>(module, "qv_credit");
    ASSERT_NE(credit, nullptr);
    EXPECT_NE(credit(), nullptr);
    unload_plugin(module);
    // A path with a folder is not looked for in the program's folder.
    EXPECT_EQ(load_plugin("./nowhere/testplugin.so", "media"), nullptr);
}

}  // namespace
