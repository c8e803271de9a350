/*
 * Draws small pictures from formulas, stores their samples in many TIFF layouts and checks that
 * the decoder gives back the same straight RGBA, top row first. One picture function feeds both
 * sides: samplesOf runs it through a sampler to make the file's samples, and fixtures::makeBitmap
 * runs it again to make the expected bitmap. A picture and its sampler must therefore be paired so
 * that nothing is lost on the way. Further tests send pictures round through the encoders and
 * converters, then feed in damaged and oversized files, which have to be refused.
 */
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "allocation_probe.h"
#include "image/bitmap.h"
#include "image/convert.h"
#include "image_fixtures.h"

using namespace quillbin;
using namespace quillbin::image;
using fixtures::Pixel;

namespace {

// Neither side is a multiple of 16, so the last tile across holds 3 real columns and the last one
// down 2 real rows, and the padding must not reach the decoded picture.
constexpr std::uint32_t kWidth = 19, kHeight = 18;  // more than one 16 x 16 tile each way

// Straight colours whose premultiplied form divides back exactly (alpha 51 and
// 85 are 255/5 and 255/3, channels multiples of 15), so a premultiplied file
// can hold exactly this picture.
Pixel exactPixel(std::uint32_t x, std::uint32_t y) {
    static constexpr std::uint8_t kAlphas[] = {255, 85, 51, 0, 255};
    // At (1, 0) the index is 1, so alpha is 85 and red is 15: premultiplied that is 15 * 85 / 255
    // = 5, and read back 5 * 255 / 85 = 15.
    const std::uint8_t alpha = kAlphas[(x + 2 * y) % 5];
    // Premultiplying by 0 wipes out the colour, so only black can come back unchanged.
    if (alpha == 0) return {0, 0, 0, 0};
    return {static_cast<std::uint8_t>(x * 15 % 255), static_cast<std::uint8_t>(y * 15 % 255),
            static_cast<std::uint8_t>((x + y) * 15 % 255), alpha};
}

// Any straight colour, for layouts read without premultiplying.
Pixel anyPixel(std::uint32_t x, std::uint32_t y) {
    // The arithmetic is unsigned and the casts keep the low eight bits, so larger pictures just
    // wrap: at y = 29 green is 200 - 203, stored as 253.
    return {static_cast<std::uint8_t>(x * 13 + y), static_cast<std::uint8_t>(200 - y * 7),
            static_cast<std::uint8_t>(x * y), static_cast<std::uint8_t>(x * 11 + y * 5 + 1)};
}

// For layouts that store no alpha, where the decoder has to supply 255. Premultiplying leaves it
// alone too, since c * 255 / 255 is c.
Pixel opaquePixel(std::uint32_t x, std::uint32_t y) {
    Pixel p = anyPixel(x, y);
    p[3] = 255;
    return p;
}

// Derived from exactPixel so that the grey also survives premultiplying; a single grey sample must
// decode to three equal channels.
Pixel greyPixel(std::uint32_t x, std::uint32_t y) {
    const Pixel p = exactPixel(x, y);
    return {p[0], p[0], p[0], p[3]};
}

using Sampler = std::function<std::vector<std::uint8_t>(const Pixel&)>;

// Samples are interleaved and rows unpadded. The number of bytes the sampler returns has to agree
// with the TiffLayout used beside it: rgba gives 19 * 18 * 4 = 1368 in total.
std::vector<std::uint8_t> samplesOf(Pixel (*picture)(std::uint32_t, std::uint32_t), const Sampler& sampler) {
    std::vector<std::uint8_t> samples;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const auto s = sampler(picture(x, y));
            samples.insert(samples.end(), s.begin(), s.end());
        }
    }
    return samples;
}

std::vector<std::uint8_t> rgba(const Pixel& p) { return {p[0], p[1], p[2], p[3]}; }
std::vector<std::uint8_t> rgb(const Pixel& p) { return {p[0], p[1], p[2]}; }
std::vector<std::uint8_t> premultiplied(const Pixel& p) {
    // The product is an int, so 240 * 85 = 20400 fits before the division gives 80. The division
    // truncates, which is harmless only for pictures whose products are multiples of 255.
    const auto times = [&](std::uint8_t c) { return static_cast<std::uint8_t>(c * p[3] / 255); };
    return {times(p[0]), times(p[1]), times(p[2]), p[3]};
}
std::vector<std::uint8_t> rgb16(const Pixel& p) {
    std::vector<std::uint8_t> out;
    for (int c = 0; c < 3; ++c) {
        // Multiplying by 257 repeats the byte, 0x80 becoming 0x8080, so both dropping the low byte
        // and dividing by 257 lead back to the original value.
        const std::uint16_t wide = static_cast<std::uint16_t>(p[c] * 257);
        out.resize(out.size() + 2);
        std::memcpy(&out[out.size() - 2], &wide, 2);  // native order, as libtiff takes samples
    }
    return out;
}
std::vector<std::uint8_t> greyAlpha(const Pixel& p) { return {p[0], p[3]}; }

TEST(TiffDecode, ReadsEveryLayoutAsStraightRGBA) {
    const std::uint16_t unassociated = EXTRASAMPLE_UNASSALPHA, associated = EXTRASAMPLE_ASSOCALPHA;
    // The picture follows from what the layout can keep: opaquePixel where no alpha is stored,
    // exactPixel or greyPixel where colour is premultiplied, anyPixel only where straight colour
    // and alpha are both stored.
    const struct {
        const char* name;
        fixtures::TiffLayout layout;
        Pixel (*picture)(std::uint32_t, std::uint32_t);
        Sampler sampler;
    } cases[] = {
        {"RGB", {.photometric = PHOTOMETRIC_RGB, .samplesPerPixel = 3}, opaquePixel, rgb},
        {"RGBA unassociated", {.photometric = PHOTOMETRIC_RGB, .samplesPerPixel = 4, .extraSamples = {unassociated}}, anyPixel, rgba},
        {"RGBA unassociated LZW",
         {.photometric = PHOTOMETRIC_RGB, .samplesPerPixel = 4, .extraSamples = {unassociated}, .compression = COMPRESSION_LZW},
         anyPixel, rgba},
        {"RGBA associated", {.photometric = PHOTOMETRIC_RGB, .samplesPerPixel = 4, .extraSamples = {associated}}, exactPixel, premultiplied},
        {"RGBA unassociated tiled",
         {.photometric = PHOTOMETRIC_RGB, .samplesPerPixel = 4, .extraSamples = {unassociated}, .tiled = true}, exactPixel, rgba},
        {"RGBA associated tiled",
         {.photometric = PHOTOMETRIC_RGB, .samplesPerPixel = 4, .extraSamples = {associated}, .tiled = true}, exactPixel,
         premultiplied},
        {"RGBA unassociated planar",
         {.photometric = PHOTOMETRIC_RGB, .samplesPerPixel = 4, .extraSamples = {unassociated}, .planar = true}, exactPixel, rgba},
        {"RGB 16-bit", {.photometric = PHOTOMETRIC_RGB, .bitsPerSample = 16, .samplesPerPixel = 3}, opaquePixel, rgb16},
        {"grey with unassociated alpha",
         {.photometric = PHOTOMETRIC_MINISBLACK, .samplesPerPixel = 2, .extraSamples = {unassociated}}, greyPixel, greyAlpha},
        {"grey with associated alpha", {.photometric = PHOTOMETRIC_MINISBLACK, .samplesPerPixel = 2, .extraSamples = {associated}}, greyPixel,
         [](const Pixel& p) { return std::vector<std::uint8_t>{premultiplied(p)[0], p[3]}; }},
    };
    for (const auto& c : cases) {
        const auto decoded = decodeTIFF(fixtures::writeTIFF(c.layout, kWidth, kHeight, samplesOf(c.picture, c.sampler)));
        ASSERT_TRUE(decoded) << c.name;
        EXPECT_EQ(decoded->width, kWidth) << c.name;
        EXPECT_EQ(decoded->height, kHeight) << c.name;
        EXPECT_EQ(decoded->rgba, fixtures::makeBitmap(kWidth, kHeight, c.picture).rgba) << c.name;
    }
}

// Rows come out top first whatever the stored order, a band (a strip or a row
// of tiles) at a time: the bands of a bottom-up picture are read last first.
TEST(TiffDecode, TurnsBottomUpPicturesRightSideUpAcrossBands) {
    const std::uint16_t unassociated = EXTRASAMPLE_UNASSALPHA;
    for (const bool tiled : {false, true}) {
        for (const std::uint16_t orientation : {ORIENTATION_BOTLEFT, ORIENTATION_BOTRIGHT, ORIENTATION_TOPRIGHT}) {
            // These two tests hold only for the three orientations listed: BOTLEFT flips rows,
            // TOPRIGHT flips columns, BOTRIGHT flips both.
            const bool flipX = orientation != ORIENTATION_BOTLEFT;
            const bool flipY = orientation != ORIENTATION_TOPRIGHT;
            std::vector<std::uint8_t> samples;
            for (std::uint32_t y = 0; y < kHeight; ++y) {
                for (std::uint32_t x = 0; x < kWidth; ++x) {
                    // Maps a stored position to the picture position it shows. Bottom-up, stored
                    // row 0 is picture row 17, so the second row of tiles, stored rows 16 and 17,
                    // holds picture rows 1 and 0 and has to come out first.
                    const auto s = rgba(exactPixel(flipX ? kWidth - 1 - x : x, flipY ? kHeight - 1 - y : y));
                    samples.insert(samples.end(), s.begin(), s.end());
                }
            }
            const fixtures::TiffLayout layout{.photometric = PHOTOMETRIC_RGB, .samplesPerPixel = 4,
                                              .extraSamples = {unassociated}, .tiled = tiled, .orientation = orientation};
            const auto decoded = decodeTIFF(fixtures::writeTIFF(layout, kWidth, kHeight, samples));
            ASSERT_TRUE(decoded) << orientation << (tiled ? " tiled" : "");
            EXPECT_EQ(decoded->rgba, fixtures::makeBitmap(kWidth, kHeight, exactPixel).rgba)
                << orientation << (tiled ? " tiled" : "");
        }
    }
}

TEST(TiffDecode, ReadsPalettePictures) {
    fixtures::TiffLayout layout{.photometric = PHOTOMETRIC_PALETTE, .samplesPerPixel = 1};
    // Palette channels are 16 bits wide: 65535 must come out as 255 and 257 * 128 as 128. The
    // second row of indexes mirrors the first, so swapped rows would show.
    layout.palette = {{0, 0, 0}, {65535, 0, 0}, {0, 257 * 128, 65535}};
    const std::vector<std::uint8_t> indexes = {0, 1, 2, 2, 1, 0};
    const auto decoded = decodeTIFF(fixtures::writeTIFF(layout, 3, 2, indexes));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->rgba, (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 0, 0, 255, 0, 128, 255, 255,  //
                                                        0, 128, 255, 255, 255, 0, 0, 255, 0, 0, 0, 255}));
}

TEST(TiffDecode, SamePictureAsTiffOrPngGivesTheSamePngBytes) {
    // anyPixel would fail here, because the second TIFF below is premultiplied and would lose its
    // remainders.
    for (auto picture : {opaquePixel, exactPixel}) {
        const Bitmap bitmap = fixtures::makeBitmap(kWidth, kHeight, picture);
        Bytes png;
        ASSERT_TRUE(encodePNG(bitmap, png));
        const auto fromPng = decodePNG(png);
        ASSERT_TRUE(fromPng);
        Bytes expected;
        ASSERT_TRUE(encodePNG(*fromPng, expected));
        // Comparing PNG bytes stands for comparing pictures only if encoding is repeatable and
        // decoding keeps every value, so that is checked first.
        EXPECT_EQ(expected, png);

        const auto ownTiff = encodeTIFF(bitmap);
        ASSERT_TRUE(ownTiff);
        const std::uint16_t associated = EXTRASAMPLE_ASSOCALPHA;
        const Bytes tiffs[] = {*ownTiff, fixtures::writeTIFF({.photometric = PHOTOMETRIC_RGB, .samplesPerPixel = 4, .extraSamples = {associated}}, kWidth, kHeight,
                                                             samplesOf(picture, premultiplied))};
        for (const Bytes& tiff : tiffs) {
            const auto fromTiff = decodeTIFF(tiff);
            ASSERT_TRUE(fromTiff);
            Bytes reencoded;
            ASSERT_TRUE(encodePNG(*fromTiff, reencoded));
            EXPECT_EQ(reencoded, png);
            // Row by row, without the whole picture: the same bytes.
            Bytes converted;
            const auto size = convertTIFFToPNG(tiff, converted);
            ASSERT_TRUE(size);
            EXPECT_EQ(size->width, kWidth);
            EXPECT_EQ(size->height, kHeight);
            EXPECT_EQ(converted, png);
        }
        // And back: the TIFF this program offers beside a PNG.
        EXPECT_EQ(convertPNGToTIFF(png), ownTiff);
    }
}

TEST(TiffEncode, WritesUncompressedUnassociatedRGBAThatReadsBackExactly) {
    // At (15, 18) alpha wraps from 256 to 0 while red is 213, so an exact match also needs the
    // colour under fully transparent pixels to be kept.
    const Bitmap picture = fixtures::makeBitmap(300, 201, anyPixel);  // several strips
    const auto tiff = encodeTIFF(picture);
    ASSERT_TRUE(tiff);
    const auto decoded = decodeTIFF(*tiff);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, picture.width);
    EXPECT_EQ(decoded->height, picture.height);
    EXPECT_EQ(decoded->rgba, picture.rgba);

    // What other programs see in the file.
    const std::string path = testing::TempDir() + "quillbin-encoded-" + std::to_string(::getpid()) + ".tif";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(tiff->data(), 1, tiff->size(), file);
    std::fclose(file);
    TIFF* read = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(read, nullptr);
    // TIFFGetField takes untyped variable arguments and writes 16 bits for these tags, so the
    // variables must be exactly this wide.
    std::uint16_t compression = 0, photometric = 0, samples = 0, extraCount = 0;
    std::uint16_t* extraKinds = nullptr;
    TIFFGetField(read, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(read, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(read, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(read, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    EXPECT_EQ(compression, COMPRESSION_NONE);
    EXPECT_EQ(photometric, PHOTOMETRIC_RGB);
    EXPECT_EQ(samples, 4);
    // Must stop the test on failure, since extraKinds is read next. It points into memory owned by
    // the open TIFF, so it is neither freed here nor used after TIFFClose.
    ASSERT_EQ(extraCount, 1);
    EXPECT_EQ(extraKinds[0], EXTRASAMPLE_UNASSALPHA);
    TIFFClose(read);
    std::remove(path.c_str());

    // A 2 x 2 picture needs 2 * 2 * 4 = 16 bytes and this one brings 12, so encoding has to refuse
    // it rather than read past the end.
    EXPECT_FALSE(encodeTIFF(Bitmap{2, 2, std::vector<std::uint8_t>(12)}));
    EXPECT_FALSE(encodeTIFF(Bitmap{}));
}

TEST(TiffDecode, RejectsDamagedData) {
    const auto good = encodeTIFF(fixtures::makeBitmap(40, 30, anyPixel));
    ASSERT_TRUE(good);
    // In order: nothing at all, a header cut after four bytes, a directory offset far past the
    // end, and a byte order mark with a wrong version number behind it.
    std::vector<Bytes> damaged = {{}, {'I', 'I', 42, 0}, {'M', 'M', 0, 42, 0xFF, 0xFF, 0xFF, 0xF0}, Bytes(3000, 0x49)};
    // The pixels alone take 40 * 30 * 4 = 4800 bytes, so subtracting 200 cannot wrap below zero.
    for (std::size_t cut : {std::size_t{8}, std::size_t{100}, good->size() / 2, good->size() - 200}) {
        damaged.emplace_back(good->begin(), good->begin() + cut);
    }
    for (std::size_t i = 0; i < damaged.size(); ++i) EXPECT_FALSE(decodeTIFF(damaged[i])) << "case " << i;
    EXPECT_FALSE(decodePNG(*good));
}

TEST(TiffDecode, RefusesOversizedPicturesBeforeAllocating) {
    // The first has few pixels, 70,000 * 2 * 4 = 560,000 bytes as RGBA, so its width has to be the
    // reason to refuse it; the second would need 1.6 GB.
    for (const auto& tiff : {fixtures::writeBlankBilevelTIFF(70'000, 2), fixtures::writeBlankBilevelTIFF(20'000, 20'000)}) {
        LargestAllocation probe;
        EXPECT_FALSE(decodeTIFF(tiff));
        EXPECT_LT(probe.bytes(), 1u << 20);
    }
    // Strips too small for the declared picture, whatever the codec's largest
    // expansion: uncompressed, PackBits, deflate, fax.
    const struct {
        const char* what;
        Bytes tiff;
    } unfillable[] = {
        {"none 16384x16384", fixtures::tiffDeclaring(16'384, 16'384, 4, 8, COMPRESSION_NONE, Bytes(16, 0))},
        {"none, one row short", fixtures::tiffDeclaring(100, 100, 3, 8, COMPRESSION_NONE, Bytes(29'700, 7))},
        {"packbits", fixtures::tiffDeclaring(4096, 4096, 1, 8, COMPRESSION_PACKBITS, Bytes(64, 0x81))},
        {"deflate", fixtures::tiffDeclaring(8192, 8192, 3, 8, COMPRESSION_ADOBE_DEFLATE, Bytes(100, 0))},
        {"fax g4", fixtures::tiffDeclaring(16'384, 16'384, 1, 1, COMPRESSION_CCITTFAX4, Bytes(40, 0))},
    };
    // PackBits yields at most 128 bytes from two, so 64 bytes fill 4096 of the 16,777,216
    // declared. The one row short case has 99 * 300 = 29,700 bytes where 30,000 are needed.
    for (const auto& c : unfillable) {
        LargestAllocation probe;
        EXPECT_FALSE(decodeTIFF(c.tiff)) << c.what;
        EXPECT_LT(probe.bytes(), 1u << 20) << c.what;
    }
    // The other side of that limit: exactly 100 * 100 * 3 bytes must be accepted, so the check may
    // not demand more than the picture needs.
    const auto exact = decodeTIFF(fixtures::tiffDeclaring(100, 100, 3, 8, COMPRESSION_NONE, Bytes(30'000, 7)));
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->rgba[0], 7);

    const auto withinLimits = decodeTIFF(fixtures::writeBlankBilevelTIFF(3000, 2));
    ASSERT_TRUE(withinLimits);
    EXPECT_EQ(withinLimits->rgba[0], 255);
}

}  // namespace
