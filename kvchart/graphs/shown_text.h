// The part of a text that a drawing can show: what laying out a label costs then follows the
// size of the drawing, not the length of the text (a title of millions of characters would
// otherwise be shaped whole, at every size the title step tries).
#pragma once

#include <string>
#include <string_view>

// The text cut to what could show in a drawing whose larger side is extent_px pixels, at a font
// of size_px pixels: on each line as many characters as would span the extent at 1/32 em each
// (no glyph that advances the pen at all is that narrow), and as many lines as would span it
// at half an em each (no line is that low). Whatever lies beyond runs off the drawing. Line
// ends are LF, CR, CR LF, U+2028 and U+2029, and are kept; a cut never splits a surrogate pair.
std::u16string shown_text(std::u16string_view text, double size_px, int extent_px);
