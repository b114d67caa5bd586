// What of a long text the chart keeps for laying out: everything that can show, and a bounded
// amount whatever the text's length.
#include <gtest/gtest.h>

#include <string>

#include "graphs/shown_text.h"
#include "platform/gfx.h"

namespace {

std::u16string repeated(std::u16string_view part, std::size_t count)
{
    std::u16string text;
    for (std::size_t i = 0; i < count; ++i)
        text += part;
    return text;
}

} // namespace

TEST(shown_text, cuts_long_lines_and_surplus_lines_only)
{
    // At 32 pixels a character and 100 pixels: 100 characters a line, 7 lines.
    constexpr double size_px = 32;
    constexpr int extent_px = 100;
    const std::u16string line_of_100 = repeated(u"x", 100), line_of_150 = repeated(u"y", 150);
    struct cut_case {
        const char* what;
        std::u16string text, kept;
    };
    const cut_case cases[] = {
        { "a short text", u"Visits per day", u"Visits per day" },
        { "a line that fills the drawing", line_of_100, line_of_100 },
        { "a longer line", line_of_150, repeated(u"y", 100) },
        { "each line on its own", line_of_150 + u"\n" + line_of_150 + u"\r" + u"z",
            repeated(u"y", 100) + u"\n" + repeated(u"y", 100) + u"\r" + u"z" },
        { "CR LF is one line end", repeated(u"a\r\n", 9), repeated(u"a\r\n", 6) + u"a" },
        { "Unicode line and paragraph separators", repeated(u"b\u2028", 4) + repeated(u"c\u2029", 6),
            u"b\u2028b\u2028b\u2028b\u2028c\u2029c\u2029c" },
        { "lines beyond what can show", repeated(u"q\n", 20), repeated(u"q\n", 6) + u"q" },
        { "no half of a surrogate pair", repeated(u"x", 99) + repeated(u"\U0001F600", 3), repeated(u"x", 99) },
        { "an empty text", u"", u"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown_text(c.text, size_px, extent_px), c.kept) << c.what;
}

TEST(shown_text, keeps_every_glyph_that_can_show)
{
    // The narrowest glyphs that advance at all, measured with the fonts the chart draws with:
    // a run of them that spans the drawing must be kept whole. (A glyph that does not advance
    // at a size stays where the one before it stands, however many follow.)
    gfx::bitmap_t bitmap(10, 10);
    auto graphics = gfx::graphics_t::from_image(bitmap);
    constexpr int extent_px = 640;
    const std::u16string_view narrow[] = { u"i", u"l", u"'", u".", u" ", u"\u2009", u"\u200A", u"\u0131" };
    int advancing = 0;
    for (float size_pt : { 1.0f, 2.0f, 8.0f, 18.0f, 400.0f }) {
        for (int style : { gfx::font_style_regular, gfx::font_style_bold }) {
            gfx::font_t font { "Arial", size_pt, style };
            for (auto glyph : narrow) {
                // The difference leaves out the room the text keeps before and after it.
                auto width = [&](std::size_t count) {
                    return graphics->measure_string(repeated(glyph, count), font, {}, nullptr).width;
                };
                double advance = (width(200) - width(100)) / 100;
                if (advance <= 0)
                    continue;
                ++advancing;
                auto spanning = static_cast<std::size_t>(extent_px / advance) + 1;
                EXPECT_GE(shown_text(repeated(glyph, 2 * spanning), font.pixel_size(), extent_px).size(), spanning)
                    << "U+" << std::hex << int(glyph[0]) << std::dec << " at " << size_pt << " pt, advance " << advance;
            }
        }
    }
    EXPECT_GT(advancing, 60);
}
