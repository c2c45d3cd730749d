// The lasting GL state, the sixteen textures with their filters, and the split-screen layout.
#include "render/renderer.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "image/bmp.h"
#include "platform/gl.h"
#include "platform/gl_control.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

struct ImageRow {
    const char* file;
    uint32_t TextureSet::*field; // null for the digits, which live in an array
    // 0 to 9 picks a digit, -1 goes with a named field, and -2 and -3 stand for the two explosion
    // textures.
    int digit;
    bool alpha;
    GLint minFilter;
    GLint wrap;
};

constexpr GLint mip = GL_LINEAR_MIPMAP_LINEAR;
// A row's index also chooses the colour of the image written for it, so the rows can be told apart
// by their texels.
const ImageRow imageTable[16] = {
    {"grid.bmp", &TextureSet::floor, -1, false, mip, GL_REPEAT},
    {"characters.bmp", &TextureSet::arenaWall, -1, false, mip, GL_REPEAT},
    {"zero.bmp", nullptr, 0, true, GL_LINEAR, GL_CLAMP},
    {"one.bmp", nullptr, 1, true, GL_LINEAR, GL_CLAMP},
    {"two.bmp", nullptr, 2, true, GL_LINEAR, GL_CLAMP},
    {"three.bmp", nullptr, 3, true, GL_LINEAR, GL_CLAMP},
    {"four.bmp", nullptr, 4, true, GL_LINEAR, GL_CLAMP},
    {"five.bmp", nullptr, 5, true, GL_LINEAR, GL_CLAMP},
    {"six.bmp", nullptr, 6, true, GL_LINEAR, GL_CLAMP},
    {"seven.bmp", nullptr, 7, true, GL_LINEAR, GL_CLAMP},
    {"eight.bmp", nullptr, 8, true, GL_LINEAR, GL_CLAMP},
    {"nine.bmp", nullptr, 9, true, GL_LINEAR, GL_CLAMP},
    {"paused.bmp", &TextureSet::pausedOverlay, -1, true, GL_LINEAR, GL_CLAMP},
    {"winner.bmp", &TextureSet::winnerOverlay, -1, true, GL_LINEAR, GL_CLAMP},
    {"crash.bmp", nullptr, -2, true, mip, GL_CLAMP},
    {"crash2.bmp", nullptr, -3, true, mip, GL_CLAMP},
};

uint32_t nameOf(const ImageRow& row) {
    if (row.field != nullptr) {
        return textureSet.*row.field;
    }
    if (row.digit >= 0) {
        return textureSet.digit[row.digit];
    }
    // Maps -2 to explosion 0 and -3 to explosion 1.
    return textureSet.explosion[-row.digit - 2];
}

// A colour that tells the images apart: row k gets red 10 k + 5.
std::array<uint8_t, 3> colourOf(int k) {
    // For k from 0 to 15 red runs from 5 to 155 and blue from 250 down to 100, so both fit in a
    // byte and no two rows share a colour.
    return {static_cast<uint8_t>(10 * k + 5), 200, static_cast<uint8_t>(250 - 10 * k)};
}

class Renderer : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running without a GL context.
        ASSERT_TRUE(gl.ok());
        folder = freshTestFolder("renderer");
        for (int k = 0; k < 16; ++k) {
            writeSolidImage(folder / imageTable[k].file, 8, colourOf(k));
        }
        home = fs::current_path();
        // These globals outlive a test. Cleared here, a nonzero texture name can only come from
        // the load under test.
        textureSet = TextureSet{};
        viewportLayout = ViewportLayout{0, 0};
    }
    void TearDown() override {
        // Leaves the folder before it is removed, also when a test stopped halfway.
        fs::current_path(home);
        fs::remove_all(folder);
    }

    void initInFolder() {
        // The images are found through the current directory, so it points at the test folder just
        // for the call.
        fs::current_path(folder);
        initRenderer();
        fs::current_path(home);
    }

    // A member, so the context exists before SetUp runs and lasts until after TearDown. Each test
    // gets a fixture, and with it a context, of its own.
    platform::OffscreenGl gl{64, 64};
    fs::path folder, home;
};

TEST_F(Renderer, LoadsEveryImageIntoItsFieldWithItsFilters) {
    initInFolder();
    for (int k = 0; k < 16; ++k) {
        const ImageRow& row = imageTable[k];
        SCOPED_TRACE(row.file);
        const uint32_t name = nameOf(row);
        ASSERT_NE(name, 0u);
        // The queries below ask about the bound texture, so each row has to be bound first.
        glBindTexture(GL_TEXTURE_2D, name);
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
        EXPECT_EQ(value, row.minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
        EXPECT_EQ(value, GL_LINEAR);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
        EXPECT_EQ(value, row.wrap);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
        EXPECT_EQ(value, row.wrap);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &value);
        // How many alpha bits a texture gets is up to the driver; only their presence is compared.
        EXPECT_EQ(value > 0, row.alpha);

        // The image in the field is the file of its row.
        uint8_t texel[8 * 8 * 3] = {};
        // Rows are packed without padding, so the 8 * 8 * 3 bytes of texel hold the whole image
        // whatever its width.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texel);
        const auto rgb = colourOf(k);
        // The image is one solid colour, so its first texel speaks for all of it.
        EXPECT_EQ(texel[0], rgb[0]);
        EXPECT_EQ(texel[1], rgb[1]);
        EXPECT_EQ(texel[2], rgb[2]);
    }
}

TEST_F(Renderer, LeavesTheStateTheFramesRelyOn) {
    initInFolder();

    float colour[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    // The parentheses around the second vector keep the commas in its braces from splitting the
    // macro's arguments.
    EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{0, 0, 0, 1}));

    struct Switch {
        GLenum cap;
        bool on;
    };
    // Switches that must be off are listed too: one left on at start-up would leak into frames
    // that do not set it.
    const Switch switches[] = {
        {GL_BLEND, true}, {GL_LIGHTING, true},    {GL_LIGHT0, true},     {GL_COLOR_MATERIAL, true},
        {GL_FOG, false},  {GL_DEPTH_TEST, false}, {GL_CULL_FACE, false}, {GL_TEXTURE_2D, false},
    };
    for (const Switch& s : switches) {
        SCOPED_TRACE(s.cap);
        EXPECT_EQ(glIsEnabled(s.cap) == GL_TRUE, s.on);
    }

    GLint value = 0;
    glGetIntegerv(GL_FRONT_FACE, &value);
    EXPECT_EQ(value, GL_CW);
    glGetIntegerv(GL_SHADE_MODEL, &value);
    EXPECT_EQ(value, GL_SMOOTH);
    glGetIntegerv(GL_FOG_MODE, &value);
    EXPECT_EQ(value, GL_EXP2);
    glGetIntegerv(GL_COLOR_MATERIAL_FACE, &value);
    EXPECT_EQ(value, GL_FRONT);
    glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &value);
    EXPECT_EQ(value, GL_AMBIENT_AND_DIFFUSE);

    float density = 0;
    glGetFloatv(GL_FOG_DENSITY, &density);
    EXPECT_FLOAT_EQ(density, 0.005f);
    glGetFloatv(GL_FOG_COLOR, colour);
    EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{0, 0, 0, 0}));

    glGetLightfv(GL_LIGHT0, GL_AMBIENT, colour);
    EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{0.2f, 0.2f, 0.2f, 1}));
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, colour);
    EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{0.7f, 0.7f, 0.7f, 1}));
    // The position is stored in eye space; the modelview is the identity at start-up.
    glGetLightfv(GL_LIGHT0, GL_POSITION, colour);
    // The fourth component, 1, makes this a light at a point; 0 would make it a direction.
    EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{500, 2000, 0, 1}));
}

TEST_F(Renderer, MissingImageLeavesOnlyItsOwnFieldZero) {
    // First, middle and last row, which are also the three ways nameOf finds a texture: a named
    // field, a digit and an explosion. Loading has to go on after a failure at each place.
    for (int missing : {0, 7, 15}) {
        SCOPED_TRACE(imageTable[missing].file);
        fs::remove(folder / imageTable[missing].file);
        // Without this, the name from the previous round could stay in the field of the missing
        // image and hide the failure.
        textureSet = TextureSet{};
        initInFolder();
        for (int k = 0; k < 16; ++k) {
            // Compares two truths, so it checks both that the missing image left zero and that the
            // others did not.
            EXPECT_EQ(nameOf(imageTable[k]) == 0, k == missing) << imageTable[k].file;
        }
        // Put back, so that the next round misses one image and not two.
        writeSolidImage(folder / imageTable[missing].file, 8, colourOf(missing));
    }
}

TEST_F(Renderer, ResizeRecordsTheLayoutAndCoversTheClientArea) {
    struct Case {
        int width, height;
        int viewWidth, halfHeight, viewportHeight;
    };
    // Half the height is rounded down: 453 gives 226, and two halves cover 452 rows. The viewport
    // keeps the full height but is never lower than 1, even when the height is 0.
    const Case cases[] = {
        {640, 480, 640, 240, 480},
        {640, 453, 640, 226, 453}, // the top row belongs to neither view
        {640, 0, 640, 0, 1},       // minimised
        {1, 1, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        resizeViewport(c.width, c.height);
        EXPECT_EQ(viewportLayout.viewWidth, c.viewWidth);
        EXPECT_EQ(viewportLayout.halfHeight, c.halfHeight);
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[0], 0);
        EXPECT_EQ(viewport[1], 0);
        // The GL viewport spans the whole client area here, not one player's half.
        EXPECT_EQ(viewport[2], c.width);
        EXPECT_EQ(viewport[3], c.viewportHeight);
    }
}

// The local game's two halves, player 1 above; a network game's one view over the whole client
// area, odd rows included.
TEST_F(Renderer, ViewsTakeTheirHalvesOrTheWholeWindow) {
    struct Case {
        uint8_t whole;
        int player;
        ViewRect rect;
    };
    // GL counts rows from the bottom, so player 1's upper half starts at y = 226 and player 2's at
    // 0. With the whole window, the player makes no difference.
    const Case cases[] = {
        {0, 1, {0, 226, 640, 226}},
        {0, 2, {0, 0, 640, 226}},
        {1, 1, {0, 0, 640, 453}},
        {1, 2, {0, 0, 640, 453}},
    };
    // An odd height tells the two modes apart: the halves leave row 452 out, the single view takes
    // all 453.
    resizeViewport(640, 453);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.whole) + " " + std::to_string(c.player));
        viewPlacement.wholeWindow = c.whole;
        const ViewRect r = viewRect(c.player);
        EXPECT_EQ(r.x, c.rect.x);
        EXPECT_EQ(r.y, c.rect.y);
        EXPECT_EQ(r.width, c.rect.width);
        EXPECT_EQ(r.height, c.rect.height);
    }
    // SetUp does not reset this global, so the split view is restored here for the tests that
    // follow.
    viewPlacement.wholeWindow = 0;
}

} // namespace
