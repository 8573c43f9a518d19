/*
 * Checks how a resolved theme turns into a flat list of 212 colour tokens, and how the export
 * writes those tokens as three JSON texts and one HTML page. Two fixed themes, one dark with a
 * gradient and one light with increased contrast, are resolved on first use and shared between
 * tests as read-only data. The token tests pin the order, groups and aliases of the list; the
 * export tests then expect sizes that are sums of its sections, so adding a token or a role means
 * updating numbers in several tests.
 */
#include "app/plenixes/themes/ThemeExport.h"
#include "app/plenixes/themes/ThemePreset.h"

#include "app/plenixes/themes/ThemeResolverTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

namespace plenix::themes {
namespace {

using testing::input;
using testing::resolved;
using testing::seed;

// Supplies the dark theme with a gradient. Tests hold references into it across statements, which
// works because the static object lives until the program ends.
const ResolvedTheme& gradientTheme()
{
    // A function-local static is initialised on the first call, so the theme is resolved once per
    // run, and a failure while resolving surfaces in the test that asked first.
    static const ResolvedTheme theme =
        resolved(input(seed(0.7, 0.12, 230), {.mode = ThemeMode::dark, .background = ThemeBackground::gradient}));
    return theme;
}

// Supplies the theme without a gradient. Its mode is left at the default, which the atlas heading
// further down shows to be light.
const ResolvedTheme& solidTheme()
{
    static const ResolvedTheme theme = resolved(input(seed(0.8, 0.05, 40), {.contrast = ThemeContrast::increased}));
    return theme;
}

// Looks a token up by id and returns a reference into the given vector, so the vector must outlive
// the result; passing a temporary would leave it dangling. With duplicate ids the first match
// would win, which is why uniqueness is tested separately.
const ThemeToken& token(const std::vector<ThemeToken>& tokens, std::string_view id)
{
    const auto found = std::ranges::find(tokens, id, &ThemeToken::id);
    // Throwing makes a misspelt id fail the running test with the id in the message, where
    // dereferencing the end iterator would be undefined.
    if (found == tokens.end())
        throw std::runtime_error("no token " + std::string(id));
    return *found;
}

// Counts non-overlapping occurrences, because the search resumes after the whole match. The piece
// must not be empty: an empty piece matches without advancing and the loop would not end.
std::size_t count(const std::string& text, std::string_view piece)
{
    std::size_t found = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++found;
    return found;
}

// Pins the list by index, since later tests address sections by offset: 51 foundation tokens at 0
// to 50, 29 scale tokens at 51 to 79, 66 shell roles at 80 to 145 and 66 content roles at 146 to
// 211.
TEST(ThemeTokenTest, ListHasTwoHundredTwelveTokensInSectionOrder)
{
    const auto tokens = gradientTheme().tokens();
    ASSERT_EQ(tokens.size(), 212u);
    // A set drops duplicates, so its size matches the list only if no id occurs twice.
    std::set<std::string> ids;
    for (const ThemeToken& one : tokens)
        ids.insert(one.id);
    EXPECT_EQ(ids.size(), 212u);

    const std::vector<std::string> head {"base-seed", "base-heavy", "base-light", "neutral-dark-1000",
        "neutral-light-1000", "neutral-dark", "neutral-light", "neutral-tone-01"};
    for (std::size_t index = 0; index < head.size(); ++index)
        EXPECT_EQ(tokens[index].id, head[index]);
    // Seven base and neutral tokens come before tone 01 at index 7, so tone 12 lands at 7 + 11 =
    // 18.
    EXPECT_EQ(tokens[18].id, "neutral-tone-12");

    // The overlay steps, in list order. Sixteen dark ones fill 19 to 34 and sixteen light ones 35
    // to 50; for example index 3 is 6 percent, giving "neutral-dark-6" at 22 and "neutral-light-6"
    // at 38.
    const int percents[] = {1, 2, 4, 6, 8, 10, 16, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    for (std::size_t index = 0; index < 16; ++index) {
        EXPECT_EQ(tokens[19 + index].id, "neutral-dark-" + std::to_string(percents[index]));
        EXPECT_EQ(tokens[35 + index].id, "neutral-light-" + std::to_string(percents[index]));
    }
    EXPECT_EQ(tokens[51].id, "background-light-shout");
    EXPECT_EQ(tokens[79].id, "border-muted");
    EXPECT_EQ(tokens[80].id, "shell.background-base");
    EXPECT_EQ(tokens[145].id, "shell.border-connector");
    EXPECT_EQ(tokens[146].id, "content.background-base");
    EXPECT_EQ(tokens[211].id, "content.border-connector");

    const ResolvedTheme& theme = gradientTheme();
    EXPECT_EQ(token(tokens, "base-heavy").color, theme.foundations.strong);
    EXPECT_EQ(token(tokens, "neutral-dark-1000").color, theme.foundations.black);
    EXPECT_EQ(token(tokens, "neutral-dark-100").color, theme.foundations.darkOverlays.back());
    // Overlays are stored by step index, not by percentage: 6 is the fourth step, so it is element
    // 3.
    EXPECT_EQ(token(tokens, "neutral-light-6").color, theme.foundations.lightOverlays[3]);
    // Foundation tokens hold colours of their own, so they carry neither an alias nor a scale.
    // Their group follows from the id prefix alone.
    for (const ThemeToken& one : std::span(tokens).first(51)) {
        EXPECT_EQ(one.scope, ThemeTokenScope::foundation);
        EXPECT_EQ(one.group, one.id.starts_with("base") ? ThemeTokenGroup::base : ThemeTokenGroup::neutral);
        EXPECT_FALSE(one.alias || one.scale) << one.id;
    }
}

// One expected scale token: its id, its group and the id of the neutral token whose colour it
// takes.
struct ScaleRow {
    const char* id;
    ThemeTokenGroup group;
    const char* alias;
};

// Walks the 29 scale tokens in list order and checks that each names a neutral token and has that
// token's colour. The row order matters, because a row is matched by position and not by id.
TEST(ThemeTokenTest, ScaleTokensNameTheirNeutralStep)
{
    using enum ThemeTokenGroup;
    // Icons share the text group, and equal step names need not share a neutral: "text-loud" is
    // dark 90, while "icon-loud" is dark 80 and "border-loud" dark 10.
    const ScaleRow rows[] = {
        {"background-light-shout", surface, "neutral-light-1000"},
        {"background-light-loud", surface, "neutral-light-90"},
        {"background-light-strong", surface, "neutral-light-80"},
        {"background-light-default", surface, "neutral-light-40"},
        {"background-light-muted", surface, "neutral-light-20"},
        {"background-light-faint", surface, "neutral-light-2"},
        {"background-dark-shout", surface, "neutral-dark-1000"},
        {"background-dark-loud", surface, "neutral-dark-20"},
        {"background-dark-strong", surface, "neutral-dark-8"},
        {"background-dark-default", surface, "neutral-dark-6"},
        {"background-dark-muted", surface, "neutral-dark-4"},
        {"background-dark-faint", surface, "neutral-dark-2"},
        {"text-shout", text, "neutral-dark-100"},
        {"text-loud", text, "neutral-dark-90"},
        {"text-strong", text, "neutral-dark-70"},
        {"text-default", text, "neutral-dark-60"},
        {"text-muted", text, "neutral-dark-40"},
        {"text-faint", text, "neutral-dark-30"},
        {"icon-shout", text, "neutral-dark-100"},
        {"icon-loud", text, "neutral-dark-80"},
        {"icon-strong", text, "neutral-dark-60"},
        {"icon-default", text, "neutral-dark-50"},
        {"icon-muted", text, "neutral-dark-30"},
        {"icon-faint", text, "neutral-dark-20"},
        {"border-shout", border, "neutral-dark-80"},
        {"border-loud", border, "neutral-dark-10"},
        {"border-strong", border, "neutral-dark-8"},
        {"border-default", border, "neutral-dark-6"},
        {"border-muted", border, "neutral-dark-4"},
    };
    const auto tokens = solidTheme().tokens();
    for (std::size_t index = 0; index < std::size(rows); ++index) {
        // The scale section starts right after the 51 foundation tokens, so row 0 is token 51 and
        // row 28 is token 79.
        const ThemeToken& scale = tokens[51 + index];
        EXPECT_EQ(scale.id, rows[index].id);
        EXPECT_EQ(scale.group, rows[index].group) << scale.id;
        EXPECT_EQ(scale.alias, std::optional<std::string>(rows[index].alias)) << scale.id;
        EXPECT_EQ(scale.color, token(tokens, rows[index].alias).color) << scale.id;
        EXPECT_EQ(scale.scope, ThemeTokenScope::foundation);
        // Must be an ASSERT, because the next check dereferences the optional.
        ASSERT_TRUE(scale.scale.has_value());
        EXPECT_TRUE(scale.id.starts_with(rawValue(*scale.scale))) << scale.id;
    }
    // The two 1000 steps are the plain white and black of the foundations, so the aliases above
    // are tied to actual colours and not just to each other.
    EXPECT_EQ(token(tokens, "background-light-shout").color, solidTheme().foundations.white);
    EXPECT_EQ(token(tokens, "background-dark-shout").color, solidTheme().foundations.black);
    // Borders have five steps where the other scales have six; there is no faint one.
    EXPECT_EQ(std::ranges::count(tokens, std::string("border-faint"), &ThemeToken::id), 0);
}

// Compares the role tokens with the palettes they come from, in both directions: a role in the
// palette's alias map must name its target, and a role outside the map must have no alias.
TEST(ThemeTokenTest, RoleTokensCarryTheirPaletteAliases)
{
    const ResolvedTheme& theme = gradientTheme();
    const auto tokens = theme.tokens();
    for (const auto& [scope, palette] : {std::pair {"shell", &theme.shell}, std::pair {"content", &theme.content}}) {
        for (const ThemeRole role : allCases<ThemeRole>()) {
            // Role ids are the scope, a dot and the role name, which keeps the same role apart in
            // shell and content.
            const ThemeToken& one = token(tokens, std::string(scope) + "." + std::string(rawValue(role)));
            EXPECT_EQ(one.color, (*palette)[role]);
            EXPECT_EQ(rawValue(one.scope), scope);
            EXPECT_FALSE(one.scale.has_value());
            // The alias map goes from role to role within one palette, so the expected alias id
            // gets the same scope prefix as the token.
            const auto target = palette->aliases.find(role);
            if (target == palette->aliases.end())
                EXPECT_FALSE(one.alias.has_value()) << one.id;
            else
                EXPECT_EQ(one.alias, std::string(scope) + "." + std::string(rawValue(target->second)));
        }
    }
    // A literal case, so the test still proves something if the alias maps were empty and the loop
    // had only absent aliases to confirm.
    EXPECT_EQ(token(tokens, "shell.icon-primary").alias, std::optional<std::string>("shell.text-primary"));
    EXPECT_EQ(token(tokens, "content.background-scrim").group, ThemeTokenGroup::surface);
    EXPECT_EQ(token(tokens, "content.icon-accent").group, ThemeTokenGroup::text);
    EXPECT_EQ(token(tokens, "shell.border-focus").group, ThemeTokenGroup::border);
}

// A number and the exact text the export must write for it.
struct NumberRow {
    double value;
    const char* text;
};

// The text must be the shortest that reads back as the same double, with ".0" added to whole
// values. Below 0.0001 it switches to an exponent of at least two digits: 0.0001 stays as it is,
// 0.00001 becomes "1e-05".
TEST(ThemeExportTest, NumbersAreShortestWithADecimalPlace)
{
    const NumberRow rows[] = {
        {255, "255.0"},
        {127.5, "127.5"},
        {0, "0.0"},
        {1, "1.0"},
        {-0.5, "-0.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {0.000012345, "1.2345e-05"},
        {3.0 / 255, "0.011764705882352941"},
        {1e-10, "1e-10"},
        {62.5, "62.5"},
    };
    for (const NumberRow& row : rows)
        EXPECT_EQ(ThemeExport::number(row.value), row.text) << row.text;
    // Colour channels are scaled to 255 without rounding, so 0.5 gives 127.5, while alpha stays
    // between 0 and 1.
    EXPECT_EQ(ThemeExport::css(SRGB {1, 0.5, 0, 1}), "rgba(255.0,127.5,0.0,1.0)");
    EXPECT_EQ(ThemeExport::css(SRGB {0, 0, 0, 0.2}), "rgba(0.0,0.0,0.0,0.2)");
}

// Foundation and scale tokens sit at the top level of this text, while role tokens move into one
// object per scope and lose their prefix.
TEST(ThemeExportTest, TokensTextNestsRoleTokensUnderTheirScope)
{
    const auto exported = ThemeExport::make(gradientTheme());
    ASSERT_TRUE(exported.has_value());
    const auto tree = nlohmann::json::parse(exported->tokens);
    // 51 foundation and 29 scale tokens, plus "shell", "content" and "$extensions", make 83.
    EXPECT_EQ(tree.size(), 83u);
    EXPECT_TRUE(tree.contains("$extensions"));
    // The tree is const, and indexing a const JSON object with a missing key is undefined, so
    // presence is asserted before the lookups.
    ASSERT_TRUE(tree.contains("shell") && tree.contains("content"));
    for (const char* scope : {"shell", "content"}) {
        EXPECT_EQ(tree[scope].size(), 66u);
        for (const auto& [name, value] : tree[scope].items()) {
            // The three members are the type, the value and the extensions that carry the display
            // colour.
            EXPECT_EQ(value.size(), 3u) << name;
            EXPECT_EQ(value["$type"], "color");
        }
    }
    const ThemeColor& primary = gradientTheme().shell[ThemeRole::textPrimary];
    const auto& value = tree["shell"]["text-primary"];
    EXPECT_EQ(value["$value"]["colorSpace"], "oklch");
    // Exact comparison of doubles: the numbers written must parse back to the same bits, so
    // rounding them for output would break this.
    EXPECT_EQ(value["$value"]["components"],
        nlohmann::json::array({primary.oklch.lightness(), primary.oklch.chroma(), primary.oklch.hue()}));
    const auto& display = value["$extensions"]["local.plenix.display"];
    EXPECT_EQ(display["hex"], primary.display.hex());
    EXPECT_EQ(display["alpha"], primary.display.alpha);
    EXPECT_EQ(display["components"][0], primary.display.red);

    const auto& provenance = tree["$extensions"]["local.plenix.recipe"];
    // Seven members, all checked below by value or type, so a new provenance field has to be added
    // here too.
    EXPECT_EQ(provenance.size(), 7u);
    EXPECT_EQ(provenance["roleVersion"], 3);
    EXPECT_EQ(provenance["recipe"], 1);
    EXPECT_EQ(provenance["outputSpace"], "encoded SDR sRGB; straight alpha");
    EXPECT_EQ(provenance["mapping"], "fixed-L/h chroma bisection, 24 iterations, linear channel tolerance 1e-7");
    EXPECT_EQ(provenance["interchange"], "DTCG 2025.10 structured OKLCH color subset");
    EXPECT_EQ(provenance["input"]["mode"], "dark");
    EXPECT_TRUE(provenance["gradient"].is_object());
}

// Covers the two flat texts. Here role tokens keep their dotted ids as plain keys, unlike the
// nested tokens text.
TEST(ThemeExportTest, PaperAndReport)
{
    const auto exported = ThemeExport::make(solidTheme());
    ASSERT_TRUE(exported.has_value());
    const auto paper = nlohmann::json::parse(exported->paper);
    // The 212 tokens plus the "metadata" entry.
    EXPECT_EQ(paper.size(), 213u);
    EXPECT_TRUE(paper.contains("shell.text-primary"));
    // Without a gradient the key is still present and holds null, so readers can rely on it.
    EXPECT_TRUE(paper["metadata"]["gradient"].is_null());
    EXPECT_EQ(paper["base-seed"]["colorSpace"], "srgb");

    const auto report = nlohmann::json::parse(exported->report);
    EXPECT_EQ(report.size(), 6u);
    EXPECT_EQ(report["colorCount"], 212);
    EXPECT_EQ(report["gradientEvidence"], "Bounded channel-error samples; not a continuous contrast proof.");
    // Only the shell is listed as having exemptions; the content scope is left out instead of
    // appearing as an empty object.
    ASSERT_EQ(report["exemptions"].size(), 1u);
    EXPECT_EQ(report["exemptions"]["shell"].size(), 8u);
    EXPECT_EQ(report["exemptions"]["shell"]["background-scrim"], "decoration");
    EXPECT_EQ(report["exemptions"]["shell"]["text-on-accent-disabled"], "disabled");
    EXPECT_EQ(report["contrast"]["shell"].size(), 87u);
    EXPECT_EQ(report["contrast"]["content"].size(), 87u);
    EXPECT_EQ(report["diagnostics"].size(), solidTheme().diagnostics.size());
    // The same provenance goes into both texts, so they can be matched to one theme.
    EXPECT_EQ(report["provenance"], paper["metadata"]);

    for (const std::string* json : {&exported->tokens, &exported->paper, &exported->report}) {
        // Guards the index of the second-last character below.
        ASSERT_GE(json->size(), 2u);
        EXPECT_EQ(json->back(), '\n');
        // Together with the line above this demands exactly one newline at the end.
        EXPECT_NE((*json)[json->size() - 2], '\n');
        EXPECT_NE(json->find("fixed-L/h"), std::string::npos);
        // JSON also allows an escaped slash, and a parser would treat both forms alike, so the raw
        // text is searched.
        EXPECT_EQ(json->find("fixed-L\\/h"), std::string::npos);
    }
    // A second export of the same theme must equal the first, which rules out output that depends
    // on time or on unordered iteration.
    EXPECT_EQ(ThemeExport::make(solidTheme()), exported);
}

// Checks the HTML page by searching its text, so even a harmless change in attribute order or
// quoting shows up here.
TEST(ThemeExportTest, AtlasShowsEveryTokenInIdOrder)
{
    const auto exported = ThemeExport::make(solidTheme());
    ASSERT_TRUE(exported.has_value());
    const std::string& atlas = exported->atlas;
    EXPECT_TRUE(atlas.starts_with(
        "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><title>Plenix theme atlas</title>\n<style>body{"));
    EXPECT_TRUE(atlas.ends_with("</main></html>"));
    EXPECT_NE(atlas.find(
                  "<h1>Light \u00b7 increased contrast</h1>\n<p>Recipe 1 \u00b7 role registry 3 \u00b7 seed identity "
                  + solidTheme().foundations.seed.display.hex() + ". Canonical"),
        std::string::npos);
    EXPECT_EQ(count(atlas, "<article>"), 212u);
    EXPECT_EQ(count(atlas, "<span style='color:"), 12u);
    EXPECT_NE(atlas.find("'>Selected \u2713</span>"), std::string::npos);
    EXPECT_NE(atlas.find("<div class=\"preview\" style=\"background:"
                  + ThemeExport::css(solidTheme().shell[ThemeRole::background].display)
                  + "\"><div class=\"controls\">"),
        std::string::npos);

    // Articles in ascending id order, each with its two labelled backings.
    std::vector<std::string> ids;
    for (std::size_t at = atlas.find("<article><b>"); at != std::string::npos;
         at = atlas.find("<article><b>", at + 1)) {
        // The marker "<article><b>" is 12 characters long, so the id starts there and runs to the
        // next closing tag.
        const std::size_t start = at + 12;
        ids.push_back(atlas.substr(start, atlas.find("</b>", start) - start));
    }
    ASSERT_EQ(ids.size(), 212u);
    // Plain byte order, which differs from the token list: that one starts with "base-seed", the
    // atlas with "background-dark-default".
    EXPECT_TRUE(std::ranges::is_sorted(ids));
    EXPECT_EQ(ids.front(), "background-dark-default");
    // The chrome backing comes from the shell palette for every article, content tokens included.
    EXPECT_EQ(count(atlas, "<small>chrome " + solidTheme().shell[ThemeRole::chrome].display.hex() + "</small>"), 212u);
    const ThemeColor& seedColor = solidTheme().foundations.seed;
    EXPECT_NE(atlas.find("<article><b>base-seed</b><section><div class='sample checker'><div style='background:"
                  + ThemeExport::css(seedColor.display) + "'></div><small>Transparency</small></div>"),
        std::string::npos);
    // The search includes the start of the following article, which works because "base-seed" is
    // not last in id order.
    EXPECT_NE(atlas.find(
                  "</section><code>" + seedColor.display.hex() + " \u00b7 \u03b1 1.0</code></article>\n<article>"),
        std::string::npos);
}

// With a gradient the preview background lists the stops as percentages. The first and last are
// matched with their surrounding punctuation, so they must really stand at the two ends of the
// list.
TEST(ThemeExportTest, GradientPreviewListsTheStops)
{
    const ResolvedTheme& theme = gradientTheme();
    const auto exported = ThemeExport::make(theme);
    ASSERT_TRUE(exported.has_value());
    const ThemeGradient::Stop& first = theme.gradient->stops.front();
    const ThemeGradient::Stop& last = theme.gradient->stops.back();
    EXPECT_NE(exported->atlas.find(
                  "style=\"background:linear-gradient(135deg, " + ThemeExport::css(first.color.display) + " 0.0%,"),
        std::string::npos);
    EXPECT_NE(exported->atlas.find(ThemeExport::css(last.color.display) + " 100.0%)\"><div class=\"controls\">"),
        std::string::npos);
    EXPECT_NE(exported->atlas.find("<h1>Dark \u00b7 normal contrast</h1>"), std::string::npos);
}

// The bytes 0xFF and 0xFE cannot occur in UTF-8. Resolving accepts such a preset name, so the
// failure belongs to the export, which must return it as an error with a message and not let an
// exception escape.
TEST(ThemeExportTest, TextThatIsNotUTF8FailsTheExport)
{
    const ResolvedTheme theme = resolved(input(seed(0.6, 0.1, 10), {.preset = std::string("\xff\xfe")}));
    const auto exported = ThemeExport::make(theme);
    ASSERT_FALSE(exported.has_value());
    EXPECT_FALSE(exported.error().message.empty());
}

} // namespace
} // namespace plenix::themes
