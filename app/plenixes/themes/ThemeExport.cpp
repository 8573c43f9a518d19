/*
 * Flattens a resolved theme into a list of named colours and writes that list out as two JSON
 * colour files, a JSON report and an HTML page. The token list comes in three layers: foundation
 * colours, scale steps that point at neutral overlays by id, and then the roles of the shell and
 * content palettes. The export sorts the list by id once and feeds the same sorted pairs to both
 * colour files and the page, so their order agrees. One provenance record is shared by the JSON
 * texts. The number and CSS helpers format the colours on the page, and a JSON failure at any step
 * discards the whole result.
 */
#include "app/plenixes/themes/ThemeExport.h"

#include "app/plenixes/themes/ThemeCoding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace plenix::themes {

namespace {

// Names an overlay by its opacity in whole percent, so an alpha of 0.08 gives the suffix "-8".
// Rounding matters: 0.29 * 100 comes out just under 29 in binary floating point, and a plain cast
// would name it 28. The scale aliases in tokens() must spell the same ids.
std::string overlayName(const char* neutral, double alpha)
{
    return std::string(neutral) + "-" + std::to_string(static_cast<long long>(std::round(alpha * 100)));
}

// Sorts by the prefix of the role's raw value, so renaming a raw value can move its token to
// another group. Whatever matches neither prefix falls through to text.
ThemeTokenGroup roleGroup(ThemeRole role)
{
    const std::string_view name = rawValue(role);
    if (name.starts_with("background"))
        return ThemeTokenGroup::surface;
    if (name.starts_with("border"))
        return ThemeTokenGroup::border;
    return ThemeTokenGroup::text; // "text" and "icon"
}

ThemeTokenGroup scaleGroup(ThemeScaleFamily family)
{
    switch (family) {
    case ThemeScaleFamily::backgroundLight:
    case ThemeScaleFamily::backgroundDark:
        return ThemeTokenGroup::surface;
    case ThemeScaleFamily::text:
    case ThemeScaleFamily::icon:
        return ThemeTokenGroup::text;
    case ThemeScaleFamily::border:
        return ThemeTokenGroup::border;
    }
    // Reached only by a value outside the enumerators; leaving out a default case lets compilers
    // warn when a new family is not handled.
    return ThemeTokenGroup::surface;
}

} // namespace

// The order of the steps matters: the scale tokens look their colours up among the foundation
// tokens, so those must be in the list first.
std::vector<ThemeToken> ResolvedTheme::tokens() const
{
    std::vector<ThemeToken> list;
    // Only a capacity hint; a longer list still works and merely reallocates.
    list.reserve(212);
    // Foundation colours added here stand on their own, so both the alias and the scale family
    // stay empty.
    const auto foundation = [&](std::string id, ThemeTokenGroup group, const ThemeColor& color) {
        list.push_back(
            ThemeToken {std::move(id), group, ThemeTokenScope::foundation, color, std::nullopt, std::nullopt});
    };

    foundation("base-seed", ThemeTokenGroup::base, foundations.seed);
    foundation("base-heavy", ThemeTokenGroup::base, foundations.strong);
    foundation("base-light", ThemeTokenGroup::base, foundations.subtle);
    foundation("neutral-dark-1000", ThemeTokenGroup::neutral, foundations.black);
    foundation("neutral-light-1000", ThemeTokenGroup::neutral, foundations.white);
    foundation("neutral-dark", ThemeTokenGroup::neutral, foundations.neutralDark);
    foundation("neutral-light", ThemeTokenGroup::neutral, foundations.neutralLight);
    for (std::size_t index = 0; index < foundations.tones.size(); ++index) {
        char name[48];
        // Numbering starts at 1 and is padded to two digits, so index 0 becomes "neutral-tone-01"
        // and sorting by text matches numeric order up to 99.
        std::snprintf(name, sizeof name, "neutral-tone-%02zu", index + 1);
        foundation(name, ThemeTokenGroup::neutral, foundations.tones[index]);
    }
    for (const ThemeColor& overlay : foundations.darkOverlays)
        foundation(overlayName("neutral-dark", overlay.display.alpha), ThemeTokenGroup::neutral, overlay);
    for (const ThemeColor& overlay : foundations.lightOverlays)
        foundation(overlayName("neutral-light", overlay.display.alpha), ThemeTokenGroup::neutral, overlay);

    // Holds copies rather than pointers into the list, because the pushes below may reallocate the
    // list while a looked-up colour is still in use. If two ids are equal, the first one is kept.
    std::map<std::string, ThemeColor> named;
    for (const ThemeToken& token : list)
        named.emplace(token.id, token.color);

    for (const ThemeScaleFamily family : allCases<ThemeScaleFamily>()) {
        // Only the light background family draws on the light overlays; the dark background, text,
        // icon and border families all take the dark ones.
        const char* neutral = family == ThemeScaleFamily::backgroundLight ? "neutral-light" : "neutral-dark";
        for (const ThemeFoundations::ScaleStep& step : ThemeFoundations::scaleSteps(family)) {
            std::string alias = std::string(neutral) + "-" + std::to_string(step.step);
            // Every theme from the resolver has each step's overlay; `at` makes a broken one fail loudly.
            const ThemeColor& color = named.at(alias);
            // The scale token carries both the overlay's colour and its id as alias, so a reader
            // can use either. Moving the alias is fine here because the colour refers to the map's
            // value, not to the key string.
            list.push_back(ThemeToken {std::string(rawValue(family)) + "-" + std::string(rawValue(step.emphasis)),
                scaleGroup(family), ThemeTokenScope::foundation, color, std::move(alias), family});
        }
    }

    // The pairs hold pointers, so neither palette is copied. The dot that ends the prefix is what
    // later makes the export nest these tokens under their scope.
    for (const auto& [scope, palette] :
        {std::pair {ThemeTokenScope::shell, &shell}, std::pair {ThemeTokenScope::content, &content}}) {
        const std::string prefix = std::string(rawValue(scope)) + ".";
        for (const ThemeRole role : allCases<ThemeRole>()) {
            std::optional<std::string> alias;
            // An alias target gets the same prefix as the role, so it refers to a role within the
            // same palette. The role's own colour is stored even when an alias is present.
            if (const auto target = palette->aliases.find(role); target != palette->aliases.end())
                alias = prefix + std::string(rawValue(target->second));
            list.push_back(ThemeToken {prefix + std::string(rawValue(role)), roleGroup(role), scope, (*palette)[role],
                std::move(alias), std::nullopt});
        }
    }
    return list;
}

std::string ThemeExport::number(double value)
{
    char text[64];
    // Zero is tested separately because it lies below the threshold but should read "0.0" rather
    // than take an exponent.
    const bool exponent = value != 0 && std::fabs(value) < 0.0001;
    // Without a precision argument, to_chars picks the shortest digits that read back as the same
    // double. It writes no terminator, so the string below is cut at the returned pointer.
    const auto written = std::to_chars(text, text + sizeof text, value,
        exponent ? std::chars_format::scientific : std::chars_format::fixed);
    std::string result(text, written.ptr);
    // Gives 1 as "1.0" and leaves 0.5 alone, while 0.00005 stays "5e-05". Infinities and NaN are
    // kept out so that they do not gain a decimal part.
    if (!exponent && std::isfinite(value) && result.find('.') == std::string::npos)
        result += ".0";
    return result;
}

// Alpha stays on its 0 to 1 scale while the channels are multiplied: red 1, green 0.5, blue 0 at
// full opacity gives "rgba(255.0,127.5,0.0,1.0)".
std::string ThemeExport::css(const SRGB& color)
{
    return "rgba(" + number(color.red * 255) + "," + number(color.green * 255) + "," + number(color.blue * 255) + ","
        + number(color.alpha) + ")";
}

namespace {

using JSON = nlohmann::json;

// Embedded in the page so that it needs no separate stylesheet. The class names checker, sample,
// preview and controls are repeated in the markup of atlasPage() and must change together with it.
constexpr const char* styleRules =
    "body{font:14px system-ui;margin:32px;color:#222;background:#eee}h1{font-size:26px}main{display:grid;"
    "grid-template-columns:repeat(auto-fit,minmax(245px,1fr));gap:12px}article{background:white;padding:14px;"
    "border-radius:8px}b{font-size:12px}section{display:flex;gap:8px;margin:10px 0}.checker{background:"
    "repeating-conic-gradient(#fff 0% 25%,#b3b3b3 0% 50%) 0 0/20px 20px}.sample{flex:1;padding:8px}.sample "
    "div{height:55px}.sample small{display:block;color:#555;background:white;font-size:10px}code{font-size:11px}"
    ".preview{padding:36px;margin:24px 0}.controls{display:flex;gap:12px;flex-wrap:wrap}.controls "
    "span{padding:12px;border-radius:5px}p{max-width:900px}";

// One labelled chip in the preview, with a text role drawn on the role it is meant to sit on. The
// label goes into the HTML as it stands, so it must not contain markup characters.
struct ControlSample {
    const char* label;
    ThemeRole foreground;
    ThemeRole backing;
};

// The chips appear on the page in this order, and both roles of each are looked up in the shell
// palette.
constexpr ControlSample controlSamples[] = {
    {"Primary", ThemeRole::textPrimary, ThemeRole::chrome},
    {"Secondary", ThemeRole::textSecondary, ThemeRole::chrome},
    {"Placeholder", ThemeRole::placeholder, ThemeRole::inset},
    {"Selected \u2713", ThemeRole::selectedText, ThemeRole::selected},
    {"Accent", ThemeRole::textOnAccent, ThemeRole::accent},
    {"Hover", ThemeRole::onAccentHover, ThemeRole::accentHover},
    {"Pressed", ThemeRole::onAccentPressed, ThemeRole::accentPressed},
    {"Disabled", ThemeRole::textDisabled, ThemeRole::inset},
    {"Success", ThemeRole::success, ThemeRole::successBacking},
    {"Warning", ThemeRole::warning, ThemeRole::warningBacking},
    {"Error", ThemeRole::error, ThemeRole::errorBacking},
    {"Information", ThemeRole::information, ThemeRole::informationBacking},
};

// A record in its own JSON form, read back as a plain (key-sorted) value.
template <class T>
JSON plain(const T& value)
{
    // dump() throws on text that is not valid UTF-8; make() catches that and turns it into an
    // error.
    return JSON::parse(encodeJSON(value).dump());
}

std::string text(const JSON& value)
{
    return value.dump(2) + "\n";
}

// Splits an id at its dots and drops empty parts, so "a..b" gives "a" and "b", and an empty id
// gives nothing.
std::vector<std::string> pieces(const std::string& id)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= id.size()) {
        // Clamping a failed search to the length lets the last part go through the same path. For
        // "a.b" the cuts fall at 1 and 3, then start becomes 4 and the loop ends.
        const std::size_t dot = std::min(id.find('.', start), id.size());
        if (dot > start)
            parts.push_back(id.substr(start, dot - start));
        start = dot + 1;
    }
    return parts;
}

// Writes the page in one pass: heading, preview of the shell controls on the theme's background,
// then one card for each pair in the order given.
std::string atlasPage(const ResolvedTheme& theme, const std::vector<std::pair<std::string, ThemeColor>>& pairs)
{
    const ThemePalette& shell = theme.shell;
    std::string page = "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><title>Plenix theme atlas</title>\n"
                       "<style>";
    page += styleRules;
    page += "</style>\n<h1>";
    page += theme.input.mode == ThemeMode::light ? "Light" : "Dark";
    page += " \u00b7 ";
    page += rawValue(theme.input.contrast);
    page += " contrast</h1>\n<p>Recipe " + std::to_string(theme.input.recipe) + " \u00b7 role registry "
        + std::to_string(theme.roleVersion) + " \u00b7 seed identity " + theme.foundations.seed.display.hex()
        + ". Canonical numeric input is in the adjacent JSON. Background below is derived from that seed. These are "
          "encoded-sRGB previews, not native pixel-parity claims.</p>\n";

    std::string background;
    // The stops are used rather than the three anchors because CSS blends linearly in sRGB, and
    // the stops are spaced to keep that blend close to the true one. A theme without a gradient
    // falls back to its plain background role.
    if (theme.gradient) {
        background = "linear-gradient(135deg, ";
        for (std::size_t index = 0; index < theme.gradient->stops.size(); ++index) {
            const ThemeGradient::Stop& stop = theme.gradient->stops[index];
            if (index > 0)
                background += ",";
            // Positions run from 0 to 1 and CSS wants percent, so 0.25 is written as "25.0%".
            background += ThemeExport::css(stop.color.display) + " " + ThemeExport::number(stop.position * 100) + "%";
        }
        background += ")";
    } else {
        background = ThemeExport::css(shell[ThemeRole::background].display);
    }
    page += "<div class=\"preview\" style=\"background:" + background + "\"><div class=\"controls\">";
    for (const ControlSample& sample : controlSamples) {
        page += "<span style='color:" + ThemeExport::css(shell[sample.foreground].display)
            + ";background:" + ThemeExport::css(shell[sample.backing].display) + ";border:1px solid "
            + ThemeExport::css(shell[ThemeRole::boundary].display) + "'>" + sample.label + "</span>";
    }
    page += "</div></div>\n<p>Checkerboards show actual token transparency. Additional samples use labeled opaque "
            "chrome and Content backings. Define scales retain their authored alpha; component control colors have "
            "separate contrast-validated roles. Disabled and decorative roles are exempt; required text and "
            "boundaries are validated in the report.</p>\n<main>";

    // Each colour is also shown over one shell and one content surface, since a translucent colour
    // looks different on each.
    const std::pair<const char*, SRGB> backings[] = {
        {"chrome", shell[ThemeRole::chrome].display},
        {"Content", theme.content[ThemeRole::background].display},
    };
    for (std::size_t index = 0; index < pairs.size(); ++index) {
        const auto& [id, color] = pairs[index];
        if (index > 0)
            page += "\n";
        // The fill keeps its alpha, so the checkerboard or the backing shows through it.
        const std::string fill = ThemeExport::css(color.display);
        page += "<article><b>" + id + "</b><section><div class='sample checker'><div style='background:" + fill
            + "'></div><small>Transparency</small></div>";
        for (const auto& [label, backing] : backings) {
            page += "<div class='sample' style='background:" + ThemeExport::css(backing) + "'><div style='background:"
                + fill + "'></div><small>" + label + " " + backing.hex() + "</small></div>";
        }
        page += "</section><code>" + color.display.hex() + " \u00b7 \u03b1 " + ThemeExport::number(color.display.alpha)
            + "</code></article>";
    }
    page += "</main></html>";
    return page;
}

} // namespace

std::expected<ThemeExport, ThemeExportError> ThemeExport::make(const ResolvedTheme& theme)
{
    // The handler below covers JSON exceptions only; the std::out_of_range that tokens() raises
    // for a missing overlay passes on to the caller.
    try {
        std::vector<std::pair<std::string, ThemeColor>> pairs;
        for (ThemeToken& token : theme.tokens())
            pairs.emplace_back(std::move(token.id), token.color);
        // Equal ids would keep their token order, and in the JSON objects below the last of them
        // would win.
        std::ranges::stable_sort(pairs, {}, &std::pair<std::string, ThemeColor>::first);

        // Started as an explicit object because a default JSON value is null and would be written
        // as such when left empty.
        JSON tree = JSON::object();
        JSON flat = JSON::object();
        for (const auto& [id, color] : pairs) {
            // The OKLCH components come from the seed, but the alpha comes from the display
            // colour, which is where opacity is set. The library turns a list into an object only
            // when each item is a pair starting with a string, so the three components stay an
            // array.
            const JSON value {{"colorSpace", "oklch"},
                {"components", {color.oklch.lightness(), color.oklch.chroma(), color.oklch.hue()}},
                {"alpha", color.display.alpha}};
            const JSON display {{"colorSpace", "srgb"},
                {"components", {color.display.red, color.display.green, color.display.blue}},
                {"alpha", color.display.alpha}, {"hex", color.display.hex()}};
            // The doubled braces around the extension are needed: with a single pair the library
            // would build a two-item array instead of an object.
            JSON token {{"$type", "color"}, {"$value", value}, {"$extensions", {{"local.plenix.display", display}}}};
            const auto parts = pieces(id);
            // An id made of a scope and a role is nested, so "a.b" lands at tree["a"]["b"], while
            // an id without a dot stays at the top level. The flat file keeps the whole id as its
            // key in both cases.
            if (parts.size() == 2)
                tree[parts[0]][parts[1]] = std::move(token);
            else
                tree[id] = std::move(token);
            flat[id] = display;
        }

        // Built once and placed in the tokens, paper and report texts, so they name the same
        // source. A theme without a gradient still gets the key, with null as its value.
        const JSON provenance {
            {"input", plain(theme.input)},
            {"roleVersion", theme.roleVersion},
            {"recipe", theme.input.recipe},
            {"outputSpace", "encoded SDR sRGB; straight alpha"},
            {"mapping", "fixed-L/h chroma bisection, 24 iterations, linear channel tolerance 1e-7"},
            {"interchange", "DTCG 2025.10 structured OKLCH color subset"},
            {"gradient", theme.gradient ? plain(*theme.gradient) : JSON(nullptr)},
        };
        tree["$extensions"] = JSON {{"local.plenix.recipe", provenance}};
        flat["metadata"] = provenance;

        // Role and reason are stored by raw value; with no exemptions the report shows an empty
        // object rather than null.
        JSON exemptions = JSON::object();
        for (const auto& [role, exemption] : theme.shell.exemptions)
            exemptions[std::string(rawValue(role))] = std::string(rawValue(exemption));
        // The colour count is the number of listed tokens, so a colour that appears both as an
        // overlay and as a scale step counts twice.
        const JSON report {
            {"provenance", provenance},
            {"diagnostics", plain(theme.diagnostics)},
            {"contrast", {{"shell", plain(theme.shell.checks)}, {"content", plain(theme.content.checks)}}},
            {"colorCount", pairs.size()},
            {"gradientEvidence", "Bounded channel-error samples; not a continuous contrast proof."},
            {"exemptions", {{"shell", exemptions}}},
        };

        ThemeExport result;
        result.tokens = text(tree);
        result.paper = text(flat);
        result.report = text(report);
        result.atlas = atlasPage(theme, pairs);
        return result;
    } catch (const nlohmann::json::exception& failure) {
        // Encoding fails only on text that is not UTF-8, such as a preset id from a
        // damaged record.
        return std::unexpected(ThemeExportError {failure.what()});
    }
}

} // namespace plenix::themes
