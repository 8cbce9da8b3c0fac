/*
 * Checks a rewrite of graphics defaults that edits a configuration text in place and returns
 * whether it changed anything. A table pairs texts with their expected results for capable and
 * modest machines, and a second test pins the legacy block that the rewrite removes, by its length
 * and by a near match. The texts are plain strings, so no file is touched.
 */
#include <gtest/gtest.h>

#include <string>

#include "launch/graphics_defaults.h"

namespace talvoren {
namespace {

struct RewriteCase {
    const char* name;
    std::string before;
    bool capable;
    std::string after;
};

const std::string legacy(legacyGraphicsDefaultsBlock);

TEST(GraphicsDefaults, RewritesTheDefaultsFile) {
    // A pattern counts at its first occurrence, with a line break before it and a line end or the
    // end of the content after it. So the line ending in falsey is left alone, and it also keeps
    // the exact line below it from being rewritten.
    const RewriteCase cases[] = {
        {"capable machine, every rule",
         "[gpu]\n# resolution_scale = 2\nasf2_unlock_fps = false\n# asf2_fps_cap = 0\n"
         "present_effect = \"bilinear\"\ntexture_cache_memory_limit_soft = 1024\n"
         "texture_cache_memory_limit_hard = 2048\n",
         true,
         "[gpu]\nresolution_scale = 1\nasf2_unlock_fps = true\nasf2_fps_cap = 60\n"
         "present_effect = \"fsr\"\ntexture_cache_memory_limit_soft = 2048\n"
         "texture_cache_memory_limit_hard = 4096\n"},
        {"modest machine leaves the texture cache and caps at 30",
         "[gpu]\n# resolution_scale = 2\nasf2_unlock_fps = false\n# asf2_fps_cap = 0\n"
         "present_effect = \"bilinear\"\ntexture_cache_memory_limit_soft = 1024\n"
         "texture_cache_memory_limit_hard = 2048\n",
         false,
         "[gpu]\nresolution_scale = 1\nasf2_unlock_fps = true\nasf2_fps_cap = 30\n"
         "present_effect = \"fsr\"\ntexture_cache_memory_limit_soft = 1024\n"
         "texture_cache_memory_limit_hard = 2048\n"},
        {"legacy block removed once", "a = 1" + legacy + "b = 2" + legacy, false,
         "a = 1b = 2" + legacy},
        {"uncommented key keeps the commented default",
         "[a]\nresolution_scale = 1\n[x]\n# resolution_scale = 2\n", true,
         "[a]\nresolution_scale = 1\n[x]\n# resolution_scale = 2\n"},
        {"a key only at the very start does not count as set",
         "resolution_scale = 1\n[x]\n# resolution_scale = 2\n", true,
         "resolution_scale = 1\n[x]\nresolution_scale = 1\n"},
        {"pattern at the very start is not matched", "# resolution_scale = 2\nx = 1\n", true,
         "# resolution_scale = 2\nx = 1\n"},
        {"pattern followed by other text is left", "x\nasf2_unlock_fps = falsey\n", true,
         "x\nasf2_unlock_fps = falsey\n"},
        {"only the first occurrence counts", "x\nasf2_unlock_fps = falsey\nasf2_unlock_fps = false\n",
         true, "x\nasf2_unlock_fps = falsey\nasf2_unlock_fps = false\n"},
        {"CRLF lines", "[a]\r\nasf2_unlock_fps = false\r\n# asf2_fps_cap = 0\r\n", true,
         "[a]\r\nasf2_unlock_fps = true\r\nasf2_fps_cap = 60\r\n"},
        {"pattern at the end of the content", "x\npresent_effect = \"bilinear\"", false,
         "x\npresent_effect = \"fsr\""},
    };
    for (const RewriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string content = c.before;
        // The expected result follows from the case itself: equal texts demand false, so reporting
        // a change without making one fails here.
        EXPECT_EQ(RewriteGraphicsDefaults(content, c.capable), c.before != c.after);
        EXPECT_EQ(content, c.after);
    }
}

TEST(GraphicsDefaults, LegacyBlockIsExactlyItsBytes) {
    EXPECT_EQ(legacyGraphicsDefaultsBlock.size(), 339u);
    // With the last byte cut, 338 of 339 remain. The leading x puts text before them, so the
    // block's place at the very start cannot be why nothing is removed.
    std::string shorter = "x" + legacy.substr(0, legacy.size() - 1);
    const std::string before = shorter;
    EXPECT_FALSE(RewriteGraphicsDefaults(shorter, true));
    EXPECT_EQ(shorter, before);
}

}  // namespace
}  // namespace talvoren
