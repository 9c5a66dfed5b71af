// picturetext_placeholder: what it refuses, its snprintf contract, and CSS
// that carries the very SVG, escaped only where a CSS string or a URL needs.
#include "picturetext/picturetext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Beside letters and digits this holds the + and / of base64 and its = padding, so the tests show
// that these pass through each form.
const std::string url = "data:image/png;base64,iVBORw0KGgo+/=";

// Asks twice, as with snprintf: the first call has no buffer and only returns the length, the
// second writes into a string of that size. The size + 1 counts the string's own terminator, where
// the closing NUL goes. A refused image gives an empty string.
std::string placeholder(const std::string& image, int form, int width = 32, int height = 32,
                        int soft = 0, int transparent = 0)
{
    std::string out(picturetext_placeholder(image.data(), image.size(), form, width, height, soft,
                                            transparent, nullptr, 0),
                    '\0');
    picturetext_placeholder(image.data(), image.size(), form, width, height, soft, transparent,
                            out.data(), out.size() + 1);
    return out;
}

TEST(Placeholder, RefusesWhatWouldBreakOutOfItsMarkup)
{
    // The row with a NUL passes its length of 8, since a string built from the bare literal would
    // end before the NUL and hold only "data:a".
    const struct {
        const char* why;
        std::string image;
        int form, width, height;
    } refused[] = {
        {"a quote", "data:x'/><script>", PICTURETEXT_PLACEHOLDER_SVG, 32, 32},
        {"a double quote", "data:x\"", PICTURETEXT_PLACEHOLDER_CSS, 32, 32},
        {"a space", "data:a b", PICTURETEXT_PLACEHOLDER_SVG, 32, 32},
        {"a NUL", std::string("data:a\0b", 8), PICTURETEXT_PLACEHOLDER_SVG, 32, 32},
        {"nothing", "", PICTURETEXT_PLACEHOLDER_SVG, 32, 32},
        {"no width", url, PICTURETEXT_PLACEHOLDER_SVG, 0, 32},
        {"a height below 0", url, PICTURETEXT_PLACEHOLDER_CSS, 32, -4},
        {"an unknown form", url, PICTURETEXT_PLACEHOLDER_URL + 1, 32, 32},
        {"a form below 0", url, -1, 32, 32},
    };
    for (const auto& c : refused) {
        // The buffer starts filled so that a refusal is seen to leave it alone, without even a
        // terminator at its start.
        char out[8] = "kept";
        EXPECT_EQ(picturetext_placeholder(c.image.data(), c.image.size(), c.form, c.width, c.height,
                                          0, 0, out, sizeof out),
                  0u)
            << c.why;
        EXPECT_STREQ(out, "kept") << c.why;
    }
    // A null image with a length that is not 0 must be refused before a byte of it is read.
    EXPECT_EQ(
        picturetext_placeholder(nullptr, 3, PICTURETEXT_PLACEHOLDER_SVG, 32, 32, 0, 0, nullptr, 0),
        0u);
}

TEST(Placeholder, WritesAsSnprintfDoes)
{
    const std::string whole = placeholder(url, PICTURETEXT_PLACEHOLDER_SVG);
    char small[10];
    // The result is the whole length even when the text is cut: 10 bytes take 9 characters and the
    // NUL.
    EXPECT_EQ(picturetext_placeholder(url.data(), url.size(), PICTURETEXT_PLACEHOLDER_SVG, 32, 32,
                                      0, 0, small, sizeof small),
              whole.size());
    EXPECT_EQ(std::string(small), whole.substr(0, sizeof small - 1));
}

// The CSS's url() unescaped is the SVG's data URL, and that unescaped is
// the SVG, for every way of drawing it.
TEST(Placeholder, CssAndUrlCarryTheSvg)
{
    // Each %XX becomes one character and the search goes on after it, so a decoded % is not
    // decoded again: %2541 gives %41, not A.
    const auto unescaped = [](std::string text) {
        for (size_t at = text.find('%'); at != text.npos; at = text.find('%', at + 1)) {
            text.replace(at, 3, 1, char(std::stoi(text.substr(at + 1, 2), nullptr, 16)));
        }
        return text;
    };
    for (const int soft : {0, 1}) {
        for (const int transparent : {0, 1}) {
            SCOPED_TRACE("soft " + std::to_string(soft) + ", transparent " +
                         std::to_string(transparent));
            // Width and height differ so that swapping them would show.
            const std::string svg =
                placeholder(url, PICTURETEXT_PLACEHOLDER_SVG, 320, 200, soft, transparent);
            const std::string svgUrl =
                placeholder(url, PICTURETEXT_PLACEHOLDER_URL, 320, 200, soft, transparent);
            const std::string css =
                placeholder(url, PICTURETEXT_PLACEHOLDER_CSS, 320, 200, soft, transparent);
            EXPECT_NE(svg.find("width='320' height='200'"), svg.npos) << svg;
            EXPECT_NE(svg.find("href='" + url + "'"), svg.npos) << svg;
            EXPECT_EQ(svg.find('"'), svg.npos) << "a double quote would end the CSS string";
            // Stops the test here on a wrong prefix, as the 19 characters cut off below are this
            // prefix's length.
            ASSERT_TRUE(svgUrl.starts_with("data:image/svg+xml,"));
            EXPECT_EQ(svgUrl.find_first_of("<>#\""), svgUrl.npos) << svgUrl;
            EXPECT_EQ(unescaped(svgUrl.substr(19)), svg);
            const std::string head = "aspect-ratio:320/200;background:url(\"";
            ASSERT_TRUE(css.starts_with(head)) << css;
            // The head, the URL and the tail are compared piece by piece and must make up the
            // whole CSS, with nothing between or after them.
            EXPECT_EQ(css.substr(head.size(), svgUrl.size()), svgUrl);
            EXPECT_EQ(css.substr(head.size() + svgUrl.size()), "\") 0 0/100% 100% no-repeat");
        }
    }
    // Transparency matters only to the soft drawing's edges.
    EXPECT_EQ(placeholder(url, PICTURETEXT_PLACEHOLDER_SVG, 32, 32, 0, 1),
              placeholder(url, PICTURETEXT_PLACEHOLDER_SVG, 32, 32, 0, 0));
    EXPECT_NE(placeholder(url, PICTURETEXT_PLACEHOLDER_SVG, 32, 32, 1, 1),
              placeholder(url, PICTURETEXT_PLACEHOLDER_SVG, 32, 32, 1, 0));
}

} // namespace
