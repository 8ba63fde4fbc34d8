/*
 * Exercises the client API's queries on a media file that TempFolder builds from a TestMedia of
 * three tracks and four texts: track and text counts, fetching one text or its language or
 * charsets into a caller's buffer, a plug-in's credit text, and enumerating texts through a
 * callback. Each query is run against plug-ins that answer fully ("testplugin"), that lack some
 * entry points ("testplugin_bare", "testplugin_csonly", "testplugin_notexts"), and against failing
 * arguments. Those failures (a null instance, file or plug-in, or a plug-in path that cannot load)
 * must answer 0 and leave the caller's memory alone. Enumeration is checked both through the
 * plug-in's own routine and through the library's fallback over per-index fetches.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_client.h"

namespace {

const std::string kPlugin = test_plugin_path();
const std::string kBare = test_plugin_path("testplugin_bare");
// Credit text of "testplugin"; plugin_credit answers its length of 32 without the terminator.
const std::string kCredit = "Test decoder (synthetic pattern)";

// The first field of each text is what a negative index or selector matches: -1 picks the first
// and the fourth text, -7 picks "Genre". The second text is empty in all fields.
TestMedia media_with_texts() {
    TestMedia media;
    media.tracks = 3;
    media.texts = {{-1, "Tenletters", "en", "latin1"},
                   {-4, "", "", ""},
                   {-7, "Genre", "", "ascii"},
                   {-1, "Second title", "ja", ""}};
    return media;
}

TEST(FileTrackCount, AnswersOfPluginAndFailures) {
    TestClient client;
    TempFolder folder;
    const std::string file = folder.media(media_with_texts());
    const auto count = client.api().file_track_count;
    EXPECT_EQ(count(client.inst(), file.c_str(), kPlugin.c_str()), 3u);
    EXPECT_EQ(count(client.inst(), file.c_str(), kBare.c_str()), 1u);  // no qv_pcmcount
    // Each failing argument below yields 0 tracks rather than an error code.
    EXPECT_EQ(count(client.inst(), file.c_str(), "/nonexistent/plugin.so"), 0u);
    EXPECT_EQ(count(client.inst(), file.c_str(), nullptr), 0u);
    EXPECT_EQ(count(client.inst(), nullptr, kPlugin.c_str()), 0u);
    EXPECT_EQ(count(nullptr, file.c_str(), kPlugin.c_str()), 0u);
    // Four texts are counted, the empty one included.
    EXPECT_EQ(client.api().file_text_count(client.inst(), file.c_str(), kPlugin.c_str(), 0), 4u);
    EXPECT_EQ(client.api().file_text_count(client.inst(), file.c_str(), kBare.c_str(), 0), 0u);
    // The queries leave no plug-in loaded once each answer is given.
    EXPECT_FALSE(plugin_still_loaded("testplugin"));
}

// Selects which of the four per-index getters a case calls.
enum class Slot { text, lang, cset, cset2 };

struct TextCase {
    const char *plugin;
    Slot slot;
    int32_t index;
    bool with_buffer;
    uint32_t size;
    // Length plus one of the selected text, or 0 when there is none.
    uint32_t result;
    const char *stored;  // the buffer afterwards; null: untouched
};

// Length + 1 whatever the buffer, the text cut to size - 1 characters, and
// nothing written without a buffer or with size 0.
TEST(FileText, LengthCuttingAndAbsentTexts) {
    // Worked case: "Tenletters" has 10 characters, so 11 comes back at every size; size 4 stores
    // "Ten" plus the terminator, and size 1 stores only the terminator.
    const TextCase cases[] = {
        {"testplugin", Slot::text, 0, false, 0, 11, nullptr},
        {"testplugin", Slot::text, 0, true, 0, 11, nullptr},
        {"testplugin", Slot::text, 0, true, 4, 11, "Ten"},
        {"testplugin", Slot::text, 0, true, 11, 11, "Tenletters"},
        {"testplugin", Slot::text, 0, true, 1, 11, ""},
        {"testplugin", Slot::text, 1, true, 8, 1, ""},     // empty text
        {"testplugin", Slot::text, 9, true, 8, 0, ""},     // no such text
        {"testplugin", Slot::text, -7, true, 8, 6, "Genre"},
        {"testplugin", Slot::lang, 0, true, 8, 3, "en"},
        {"testplugin", Slot::lang, 2, true, 8, 0, ""},     // no language
        {"testplugin", Slot::cset, 0, true, 8, 7, "latin1"},
        {"testplugin", Slot::cset2, 0, true, 8, 7, "latin1"},
        {"testplugin_csonly", Slot::cset, 2, true, 8, 6, "ascii"},
        {"testplugin_csonly", Slot::cset2, 2, true, 8, 6, "ascii"},
        {"testplugin_bare", Slot::text, 0, true, 8, 0, ""},
        {"testplugin_bare", Slot::cset, 0, true, 8, 0, ""},
        {"/nonexistent/plugin.so", Slot::text, 0, true, 8, 0, ""},
    };
    TestClient client;
    TempFolder folder;
    const std::string file = folder.media(media_with_texts());
    const vyn_api &api = client.api();
    for (const TextCase &c : cases) {
        const auto fn = c.slot == Slot::text   ? api.file_text
                        : c.slot == Slot::lang ? api.file_text_lang
                        : c.slot == Slot::cset ? api.file_text_cset
                                               : api.file_text_cset2;
        // Bare names are resolved through test_plugin_path; a name starting with '/' is passed as
        // it stands so that it fails to load.
        const std::string plugin =
            c.plugin[0] == '/' ? std::string(c.plugin) : test_plugin_path(c.plugin);
        // Filled with 'x' so that any byte the call did not write still shows; 16 bytes hold the
        // largest size used, 11, plus the sentinel checked after it.
        char buffer[16];
        std::memset(buffer, 'x', sizeof buffer);
        const uint32_t got = fn(client.inst(), file.c_str(), plugin.c_str(), 0, c.index,
                                c.with_buffer ? buffer : nullptr, c.size);
        const std::string label = std::string(c.plugin) + " index " + std::to_string(c.index) +
                                  " size " + std::to_string(c.size);
        EXPECT_EQ(got, c.result) << label;
        if (c.stored == nullptr) {
            EXPECT_EQ(buffer[0], 'x') << label;
        } else {
            EXPECT_STREQ(buffer, c.stored) << label;
            // The sentinel at index size proves that no byte was written past the given size.
            EXPECT_EQ(buffer[c.size], 'x') << label;  // nothing beyond the given size
        }
    }
    EXPECT_EQ(api.file_text(nullptr, file.c_str(), kPlugin.c_str(), 0, 0, nullptr, 0), 0u);
}

// Unlike file_text, the answer here is the length without the terminator, at every buffer size.
TEST(PluginCredit, MeasureThenFetch) {
    TestClient client;
    const auto credit = client.api().plugin_credit;
    const auto n = static_cast<uint32_t>(kCredit.size());
    EXPECT_EQ(credit(client.inst(), kPlugin.c_str(), nullptr, 0), n);

    std::vector<char> whole(n + 1, 'x');
    EXPECT_EQ(credit(client.inst(), kPlugin.c_str(), whole.data(), n + 1), n);
    EXPECT_EQ(std::string(whole.data()), kCredit);

    char shorter[8];
    std::memset(shorter, 'x', sizeof shorter);
    // Size 5 stores the four characters "Test" and a terminator, and shorter[5] keeps its 'x'.
    EXPECT_EQ(credit(client.inst(), kPlugin.c_str(), shorter, 5), n);
    EXPECT_STREQ(shorter, "Test");
    EXPECT_EQ(shorter[5], 'x');

    char one = 'x';
    // Size 1 leaves room only for the terminator.
    EXPECT_EQ(credit(client.inst(), kPlugin.c_str(), &one, 1), n);
    EXPECT_EQ(one, '\0');

    char untouched = 'x';
    EXPECT_EQ(credit(client.inst(), kBare.c_str(), &untouched, 1), 0u);  // null credit text
    EXPECT_EQ(credit(client.inst(), "/nonexistent/plugin.so", nullptr, 0), 0u);
    EXPECT_EQ(credit(client.inst(), nullptr, nullptr, 0), 0u);
    EXPECT_EQ(credit(nullptr, kPlugin.c_str(), nullptr, 0), 0u);
}

// What the client's text callback saw.
struct Reported {
    // collect records a null language or charset as "(null)", so that null and empty strings
    // compare differently.
    std::string text, lang, cset;
    bool operator==(const Reported &) const = default;
};
// State shared between collect and the tests; each test resets it before calling file_enum_texts.
std::vector<Reported> g_reported;
void *g_user_seen = nullptr;
size_t g_stop_after = SIZE_MAX;

// Returning 0 asks the enumeration to stop once g_stop_after texts have been collected; returning
// 1 asks for more.
int32_t VYN_STDCALL collect(void *user, const char *text, const char *lang, const char *cset) {
    g_user_seen = user;
    g_reported.push_back({text, lang ? lang : "(null)", cset ? cset : "(null)"});
    return g_reported.size() >= g_stop_after ? 0 : 1;
}

struct EnumCase {
    const char *plugin;
    int32_t selector;
    size_t stop_after;
    std::vector<Reported> expected;
};

// Through the plug-in's own enumeration and through the fallback over the
// per-index functions (which skips an empty text and ignores the value of a
// selector of 0 or more).
TEST(FileEnumTexts, SelectorsStopAndFallback) {
    const Reported first{"Tenletters", "en", "latin1"};
    const Reported empty{"", "(null)", "(null)"};
    const Reported genre{"Genre", "(null)", "ascii"};
    const Reported second{"Second title", "ja", "(null)"};
    // "testplugin" reports the empty text and filters by selector. The notexts fallback drops the
    // empty text and treats selector 5 like 0. A selector no text carries, -9, yields nothing.
    const EnumCase cases[] = {
        {"testplugin", 0, SIZE_MAX, {first, empty, genre, second}},
        {"testplugin", -1, SIZE_MAX, {first, second}},
        {"testplugin", -9, SIZE_MAX, {}},
        {"testplugin", 0, 2, {first, empty}},
        {"testplugin_notexts", 5, SIZE_MAX, {first, genre, second}},
        {"testplugin_notexts", -1, SIZE_MAX, {first}},
        {"testplugin_notexts", -7, SIZE_MAX, {genre}},
        {"testplugin_notexts", -9, SIZE_MAX, {}},
        {"testplugin_notexts", 0, 2, {first, genre}},
        {"testplugin_bare", 0, SIZE_MAX, {}},
    };
    TempFolder folder;
    const std::string file = folder.media(media_with_texts());
    for (const EnumCase &c : cases) {
        // A fresh client per case keeps live_blocks and the user pointer specific to that case.
        TestClient client;
        g_reported.clear();
        g_user_seen = nullptr;
        g_stop_after = c.stop_after;
        client.api().file_enum_texts(client.inst(), file.c_str(),
                                     test_plugin_path(c.plugin).c_str(), 0, c.selector, collect);
        const std::string label = std::string(c.plugin) + " selector " +
                                  std::to_string(c.selector);
        EXPECT_EQ(g_reported, c.expected) << label;
        if (!c.expected.empty()) {
            // The callback's user argument is the TestClient's own address.
            EXPECT_EQ(g_user_seen, &client) << label;
        }
        EXPECT_EQ(client.live_blocks(), 1u) << label;  // only the instance itself
    }
}

// Stopping after one text must cost fewer opens of the file than fetching all of them, since the
// fallback opens the file again for each fetch.
TEST(FileEnumTexts, StopInFallbackFetchesNoFurtherText) {
    TestClient client;
    TempFolder folder;
    const std::string file = folder.media(media_with_texts());
    g_reported.clear();
    g_stop_after = 1;
    client.api().file_enum_texts(client.inst(), file.c_str(),
                                 test_plugin_path("testplugin_notexts").c_str(), 0, 0, collect);
    ASSERT_EQ(g_reported.size(), 1u);
    const int opens_for_one_text = client.opens_of(file);

    TestClient whole;
    g_stop_after = SIZE_MAX;
    whole.api().file_enum_texts(whole.inst(), file.c_str(),
                                test_plugin_path("testplugin_notexts").c_str(), 0, 0, collect);
    EXPECT_LT(opens_for_one_text, whole.opens_of(file));
}

TEST(FileEnumTexts, NullProcOrInstanceTouchesNothing) {
    TestClient client;
    TempFolder folder;
    const std::string file = folder.media(media_with_texts());
    // Neither a null callback nor a null instance may reach the file at all.
    client.api().file_enum_texts(client.inst(), file.c_str(), kPlugin.c_str(), 0, 0, nullptr);
    client.api().file_enum_texts(nullptr, file.c_str(), kPlugin.c_str(), 0, 0, collect);
    EXPECT_EQ(client.opens_of(file), 0);
}

}  // namespace
