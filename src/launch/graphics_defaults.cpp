#include "launch/graphics_defaults.h"

namespace talvoren {
namespace {

struct ReplacementRule {
    std::string_view pattern;
    std::string_view whenCapable;
    std::string_view otherwise;
};

// Each text starts with a line break, so a match is always at the start of a line.
constexpr ReplacementRule replacementRules[] = {
    {"\n# resolution_scale = 2", "\nresolution_scale = 1", "\nresolution_scale = 1"},
    {"\nasf2_unlock_fps = false", "\nasf2_unlock_fps = true", "\nasf2_unlock_fps = true"},
    {"\n# asf2_fps_cap = 0", "\nasf2_fps_cap = 60", "\nasf2_fps_cap = 30"},
    {"\npresent_effect = \"bilinear\"", "\npresent_effect = \"fsr\"",
     "\npresent_effect = \"fsr\""},
    {"\ntexture_cache_memory_limit_soft = 1024", "\ntexture_cache_memory_limit_soft = 2048",
     "\ntexture_cache_memory_limit_soft = 1024"},
    {"\ntexture_cache_memory_limit_hard = 2048", "\ntexture_cache_memory_limit_hard = 4096",
     "\ntexture_cache_memory_limit_hard = 2048"},
};

// A commented-out default ("# key = value") is only enabled when the key is not set already.
bool KeyAlreadySet(std::string_view content, std::string_view pattern,
                   std::string_view replacement) {
    if (pattern.substr(0, 3) != "\n# ") return false;
    const std::string_view key = replacement.substr(0, replacement.find(" = "));
    return content.find(key) != std::string_view::npos;
}

bool ApplyRule(std::string& content, std::string_view pattern, std::string_view replacement) {
    if (pattern == replacement) return false;
    const std::size_t at = content.find(pattern);
    if (at == std::string::npos) return false;
    const std::size_t after = at + pattern.size();
    if (after < content.size() && content[after] != '\n' && content[after] != '\r') return false;
    if (KeyAlreadySet(content, pattern, replacement)) return false;
    content.replace(at, pattern.size(), replacement);
    return true;
}

}  // namespace

const std::string_view legacyGraphicsDefaultsBlock =
    "\n"
    "# TALVOREN graphics defaults\n"
    "resolution_scale = 1\n"
    "asf2_render_scale = \"75\"\n"
    "asf2_gfx_light_environment_shadows = \"off\"\n"
    "asf2_gfx_dynamic_shadows = \"off\"\n"
    "asf2_gfx_bloom = \"off\"\n"
    "asf2_gfx_use_high_quality_bloom = \"off\"\n"
    "asf2_gfx_motion_blur = \"off\"\n"
    "asf2_gfx_depth_of_field = \"off\"\n"
    "asf2_gfx_ambient_occlusion = \"off\"\n"
    "asf2_gfx_distortion = \"off\"\n";

bool RewriteGraphicsDefaults(std::string& content, bool capableGpu) {
    bool changed = false;
    if (content.size() >= legacyGraphicsDefaultsBlock.size()) {
        const std::size_t at = content.find(legacyGraphicsDefaultsBlock);
        if (at != std::string::npos) {
            content.erase(at, legacyGraphicsDefaultsBlock.size());
            changed = true;
        }
    }
    for (const ReplacementRule& rule : replacementRules) {
        if (ApplyRule(content, rule.pattern, capableGpu ? rule.whenCapable : rule.otherwise)) {
            changed = true;
        }
    }
    return changed;
}

}  // namespace talvoren
