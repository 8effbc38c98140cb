// The decoder tests' pictures and files, shared by every picture reader: one picture in
// every encoding, and the damaged and hostile files with the reason each must be refused
// for. Every reader must give the same results on all of them.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "canvas/picture.h"
#include "canvas/picture_reader.h"
#include "tests/canvas/bmp_writer.h"
#include "tests/support/fixtures.h"

namespace kirlo {

// The enumerator's value is the index into the table, so the names must stay in the enum's order,
// without gaps from 0. A new enumerator needs a name here, or the lookup reads past the array.
// GoogleTest finds this operator by argument-dependent lookup, so it has to be in the enum's own
// namespace.
inline std::ostream& operator<<(std::ostream& os, PictureError e) {
    const char* names[] = {"None", "Missing", "Unreadable", "NotBitmap", "Unsupported", "TooLarge", "Damaged"};
    return os << names[static_cast<int>(e)];
}

}  // namespace kirlo

namespace kirlo::testing {

// Reads `bytes` as a file x.bmp in `folder`.
inline PictureError ReadBytes(const TempFolder& folder, const Bytes& bytes, Picture& out) {
    // Calls that share a folder share this path too, so they must run one after another.
    const auto path = folder / "x.bmp";
    WriteFile(path, bytes);
    return ReadPicture(path, out);
}

// A figure with a hole on white, 13 wide so that every row needs padding.
inline Picture Figure() {
    // In 24 bits a row is 39 bytes padded to 40; in 1 bit it is 2 bytes padded to 4. The figure is
    // symmetric both ways, so it cannot show whether rows or columns were read in reverse order;
    // the other pictures can.
    return Draw({
        ".............",
        "....#####....",
        "...##...##...",
        "...#.....#...",
        "...##...##...",
        "....#####....",
        ".............",
    });
}

// Full and empty channels only: exact in every encoding with a palette or 16 bits.
inline Picture Primaries() { return Draw({"#.rby", "c#..r", "bbyy#"}); }

// Channel values that only 8-bit channels keep.
inline Picture Rich() {
    // The map gives the letters their own colours for this picture. Its eight colours fit a 4-bit
    // palette but not a 1-bit one, and values such as 3 or 10 lose their low bits in a 5-bit
    // channel.
    return Draw({"#.rgbyco", "oocgg.#r", "y#b.rrgo"}, {{'.', kWhite},
                                                       {'#', kBlack},
                                                       {'r', MakeColour(200, 10, 3)},
                                                       {'g', MakeColour(1, 2, 3)},
                                                       {'b', MakeColour(0, 128, 255)},
                                                       {'y', MakeColour(254, 254, 1)},
                                                       {'c', MakeColour(17, 99, 201)},
                                                       {'o', MakeColour(255, 128, 0)}});
}

struct EncodingCase {
    Encoding encoding;
    // False for the 1-bit palette, which has too few entries for the eight colours of Rich(), and
    // for the 16-bit encodings, which would round its channels.
    bool rich;  // the picture with arbitrary channel values too
};

// GoogleTest finds PrintTo through the argument's namespace; without it a failing parameter would
// be printed as raw bytes.
inline void PrintTo(const EncodingCase& c, std::ostream* os) { *os << Name(c.encoding); }

inline std::vector<EncodingCase> EncodingCases() {
    return {{Encoding::Pal1, false},      {Encoding::Pal4, true},         {Encoding::Pal8, true},
            {Encoding::Rgb16, false},     {Encoding::Rgb24, true},        {Encoding::Rgb32, true},
            {Encoding::Rle4, true},       {Encoding::Rle8, true},         {Encoding::TopDown24, true},
            {Encoding::TopDown8, true},   {Encoding::Bitfields16, false}, {Encoding::Bitfields32, true},
            {Encoding::V5Header32, true}, {Encoding::V5Alpha32, true}};
}

// Files that cannot be used: each gives its reason and an empty picture. The ones that can
// be decoded give the pixels they describe.
struct HostileCase {
    std::string name;
    // A function and not the bytes themselves, so that a file is built only when its case runs;
    // one of them is 400,000 bytes of stream.
    std::function<Bytes()> bytes;
    PictureError expected;
};

inline void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// Up to 8 bits the palette is filled to the full depth, 256 entries for 8 bits, with black at
// index 0 and white everywhere else. Zeroed pixel data is therefore valid and black, and a case
// that wants a bad index must shorten the palette itself. Deeper pixels get no palette from here.
inline BmpFields Small(int bits = 24, int width = 5, int height = 3) {
    BmpFields f;
    f.width = width;
    f.height = height;
    f.bits = static_cast<std::uint16_t>(bits);
    if (bits <= 8) {
        f.palette.assign(std::size_t{1} << bits, kWhite);
        f.palette[0] = kBlack;
    }
    return f;
}

inline Bytes Zeros(std::size_t n) { return Bytes(n, '\0'); }

inline Bytes Announced(std::int32_t width, std::int32_t height) {
    BmpFields f = Small(24, width, height);
    return BuildBmp(f, Zeros(64));
}

// The palette has all 256 entries, so no index in `stream` can be the reason for a refusal.
inline Bytes Rle8(const Bytes& stream, int width = 5, int height = 3) {
    BmpFields f = Small(8, width, height);
    f.compression = 1;
    return BuildBmp(f, stream);
}

// Sixteen bytes are enough for 2 x 2 pixels in 32 bits, and more than enough in 16 bits (two rows
// of 4), so the masks alone decide the result.
inline Bytes Bitfields(std::vector<std::uint32_t> masks, int bits = 32) {
    BmpFields f = Small(bits, 2, 2);
    f.compression = 3;
    f.masks = std::move(masks);
    return BuildBmp(f, Zeros(16));
}

// A small PNG file (4 x 4 white pixels).
inline Bytes Png() {
    static const char bytes[] =
        "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x04\0\0\0\x04\x08\x02\0\0\0\x26\x93\x09\x29\0\0\0\x0F"
        "IDAT\x78\x9C\x63\xF8\x8F\x04\x18\x88\xE3\0\0\xDB\x90\x2F\xD1\x6E\x45\xB0\xB2\0\0\0\0IEND\xAE\x42\x60\x82";
    // The length is passed because the data contains zero bytes, at which a plain C string would
    // end; the subtracted 1 is the literal's terminator.
    return Bytes(bytes, sizeof bytes - 1);
}

// Takes the file by value, so the caller's bytes stay as they were and calls can be nested to
// change two fields. `at` counts from the start of the file: the info header begins at 14, so 14 +
// 32 is its colour count.
inline Bytes WithField(Bytes b, std::size_t at, std::uint32_t v) {
    Set32(b, at, v);
    return b;
}

// `picture` in encoding `e` (without compression), cut one byte before the end of its last
// row's pixels: that row's padding is missing too, and one byte of its pixels.
inline Bytes ShortOfOnePixelByte(const Picture& picture, Encoding e) {
    const Bytes whole = EncodeBmp(picture, e);
    // Rows are rounded up to 4 bytes. For Figure() in 24 bits the stride is (312 + 31) / 32 * 4 =
    // 40 and the pixels take (312 + 7) / 8 = 39, so 1 + 1 bytes are cut. In 1 bit these are 4 and
    // 2, so 2 + 1 bytes are cut.
    const std::size_t stride = (static_cast<std::size_t>(picture.width) * Bits(e) + 31) / 32 * 4;
    const std::size_t rowPixels = (static_cast<std::size_t>(picture.width) * Bits(e) + 7) / 8;
    return whole.substr(0, whole.size() - (stride - rowPixels) - 1);
}

// The encodings without compression, whose pixel data has a length the headers fix.
inline std::vector<Encoding> UncompressedEncodings() {
    // The run-length encodings are left out because a stream that stops early can still be
    // accepted, as RleStopsInsideAnEscape expects.
    return {Encoding::Pal1,  Encoding::Pal4,        Encoding::Pal8,       Encoding::TopDown8,
            Encoding::Rgb16, Encoding::Bitfields16, Encoding::Rgb24,      Encoding::TopDown24,
            Encoding::Rgb32, Encoding::Bitfields32, Encoding::V5Header32, Encoding::V5Alpha32};
}

inline Bytes Valid24() { return EncodeBmp(Draw({"#.r.b", "yc#o.", "..gg."}), Encoding::Rgb24); }
inline Bytes Valid8() { return EncodeBmp(Draw({"#.r.b", "yc#o.", "..gg."}), Encoding::Pal8); }

inline std::vector<HostileCase> HostileCases() {
    // Cases are built to have one defect each where possible, so that the expected reason does not
    // depend on which check a reader makes first. Those with None are odd but usable files, which
    // a reader must accept without writing outside the picture.
    std::vector<HostileCase> cases = {
        {"Empty", [] { return Bytes(); }, PictureError::NotBitmap},
        {"Text", [] { return Bytes("This is not a picture.\n"); }, PictureError::NotBitmap},
        {"TextStartingWithBM", [] { return Bytes("BMW\n"); }, PictureError::Damaged},
        {"PngNamedBmp", Png, PictureError::NotBitmap},
        {"Width60000", [] { return Announced(60000, 60000); }, PictureError::TooLarge},
        {"Side2To31Minus1", [] { return Announced(INT_MAX, INT_MAX); }, PictureError::TooLarge},
        {"Width8193", [] { return Announced(8193, 1); }, PictureError::TooLarge},
        {"HeightIntMin", [] { return Announced(5, INT_MIN); }, PictureError::TooLarge},
        {"ZeroWidth", [] { return Announced(0, 3); }, PictureError::TooLarge},
        {"ZeroHeight", [] { return Announced(5, 0); }, PictureError::TooLarge},
        {"NegativeWidth", [] { return Announced(-5, 3); }, PictureError::TooLarge},
        {"LargestSideWithAllItsData", [] { return BuildBmp(Small(24, 8192, 1), Zeros(8192 * 3)); }, PictureError::None},
        {"LargestSideTruncated", [] { return BuildBmp(Small(24, 1, 8192), Zeros(4 * 8191)); }, PictureError::Damaged},
        {"DataOffsetPastTheEnd",
         [] { return WithField(Valid24(), 10, static_cast<std::uint32_t>(Valid24().size() + 100)); },
         PictureError::Damaged},
        {"DataOffsetInsideTheHeader", [] { return WithField(Valid24(), 10, 20); }, PictureError::Damaged},
        {"DataOffsetInsideThePalette", [] { return WithField(WithField(Valid8(), 14 + 32, 256), 10, 14 + 40 + 100); },
         PictureError::Damaged},
        {"PaletteLargerThanTheDepth", [] { return WithField(Valid8(), 14 + 32, 257); }, PictureError::Damaged},
        {"PaletteIndexPastThePalette",
         [] {
             // The indices are 0, 1, 5, 1 and the palette has two entries, so the third pixel is
             // the bad one. Setting colorsUsed states that count in the header.
             BmpFields f = Small(8, 4, 1);
             f.palette = {kBlack, kWhite};
             f.colorsUsed = 2;
             return BuildBmp(f, Bytes{'\0', '\1', '\5', '\1'});
         },
         PictureError::Damaged},
        {"FourBitIndexPastThePalette",
         [] {
             // The byte 0x1F holds both pixels: index 1, which is valid, and index 15, past the
             // three entries. The other three bytes are padding.
             BmpFields f = Small(4, 2, 1);
             f.palette = {kBlack, kWhite, kRed};
             f.colorsUsed = 3;
             return BuildBmp(f, Bytes{'\x1F', '\0', '\0', '\0'});
         },
         PictureError::Damaged},
        {"RleIndexPastThePalette",
         [] {
             // A run of four pixels with index 9, then the end-of-bitmap code; the palette has
             // only two entries.
             BmpFields f = Small(8, 4, 1);
             f.palette = {kBlack, kWhite};
             f.colorsUsed = 2;
             f.compression = 1;
             return BuildBmp(f, Bytes{'\x04', '\x09', '\0', '\1'});
         },
         PictureError::Damaged},
        {"RleRunOverrunsTheRow",
         [] {
             // The run of 255 pixels is longer than the whole picture of 15, yet None is expected:
             // the decoder must bound its writes itself.
             return Rle8({'\xFF', '\x01', '\0', '\1'});
         },
         PictureError::None},
        {"RleAbsoluteRunOverrunsTheRow",
         [] {
             // Nine literal indices for a row of five. The zero after them pads the odd count to
             // an even length, and must be skipped for the final end code to be recognised.
             return Rle8({'\0', '\x09', '\1', '\1', '\1', '\1', '\1', '\1', '\1', '\1', '\1', '\0', '\0', '\1'});
         },
         PictureError::None},
        {"RleDeltaPastThePicture",
         [] {
             // The delta moves 255 columns and 255 rows on, far outside 5 x 3, and a run of three
             // follows there. Those pixels have to be dropped.
             return Rle8({'\0', '\x02', '\xFF', '\xFF', '\x03', '\x01', '\0', '\1'});
         },
         PictureError::None},
        {"RleMoreRowsThanThePicture",
         [] {
             Bytes s;
             // Each round is a full row of five and an end-of-line code, so the row counter runs
             // to 100,000 for a picture of three rows.
             for (int i = 0; i < 100000; ++i) s += Bytes{'\x05', '\x01', '\0', '\0'};
             return Rle8(s);
         },
         PictureError::None},
        {"RleStopsInsideAnEscape",
         [] {
             // A run of two, then the first byte of an escape with no second. A stream that breaks
             // off is accepted, whereas an empty one is Damaged.
             return Rle8({'\x02', '\x01', '\0'});
         },
         PictureError::None},
        {"RleEmptyStream", [] { return Rle8({}); }, PictureError::Damaged},
        {"RleLargestPictureWithAlmostNoData",
         [] {
             // Two bytes legitimately describe 8192 x 8192 pixels, so a reader cannot refuse a
             // run-length file for having less data than pixels.
             return Rle8({'\0', '\1'}, 8192, 8192);
         },
         PictureError::None},
        {"RleTopDown",
         [] {
             return Rle8({'\0', '\1'}, 5, -3);
         },
         PictureError::Unsupported},
        {"BitfieldsAllMasksZero",
         [] {
             return Bitfields({0, 0, 0});
         },
         PictureError::Damaged},
        {"BitfieldsOneMaskZero",
         [] {
             return Bitfields({0xFF0000, 0xFF00, 0});
         },
         PictureError::None},
        {"BitfieldsMasksOverlap",
         [] {
             // Both masks are contiguous but share bits 16 to 23, so the overlap is the only
             // reason to refuse.
             return Bitfields({0xFF0000, 0xFFFF00, 0xFF});
         },
         PictureError::Damaged},
        {"BitfieldsMaskWiderThanThePixel",
         [] {
             // The third mask lies in bits 16 to 20, which a 16-bit pixel does not have.
             return Bitfields({0x7C00, 0x3E0, 0x1F0000}, 16);
         },
         PictureError::Damaged},
        {"BitfieldsMaskNotContiguous",
         [] {
             // The first mask has a gap, bits 12 to 15 and 20 to 23, but overlaps nothing. The
             // file is well formed, hence Unsupported and not Damaged.
             return Bitfields({0xF0F000, 0xF00, 0xFF});
         },
         PictureError::Unsupported},
        {"BitfieldsMasksMissing", [] { return Bitfields({}).substr(0, 14 + 40 + 4); }, PictureError::Damaged},
        {"TwoBitsPerPixel", [] { return BuildBmp(Small(2, 4, 1), Zeros(4)); }, PictureError::Unsupported},
        {"JpegCompression",
         [] {
             // The 48 bytes are exactly three rows of 15 + 1, so the length gives no reason to
             // refuse; the same holds for the next two cases.
             BmpFields f = Small(24);
             f.compression = 4;
             return BuildBmp(f, Zeros(48));
         },
         PictureError::Unsupported},
        {"RleWithWrongDepth",
         [] {
             BmpFields f = Small(24);
             f.compression = 1;
             return BuildBmp(f, Zeros(48));
         },
         PictureError::Unsupported},
        {"TwoPlanes",
         [] {
             BmpFields f = Small(24);
             f.planes = 2;
             return BuildBmp(f, Zeros(48));
         },
         PictureError::None},
        {"UnknownHeaderSize", [] { return WithField(Valid24(), 14, 64); }, PictureError::Unsupported},
    };
    // Cut at several points: inside the signature, the file header, the info header and the
    // pixel data, down to the last pixel's last byte missing (the last byte of the file is
    // the last row's padding, which may be cut off: EndsInsideTheLastRowsPadding).
    for (std::size_t cut : {std::size_t{2}, std::size_t{9}, std::size_t{14}, std::size_t{20}, std::size_t{53},
                            std::size_t{54}, std::size_t{60}, Valid24().size() - 2}) {
        // A cut at 2 keeps the complete signature, so even that is Damaged and not NotBitmap. The
        // lambda copies `cut` because it runs after the loop has ended.
        cases.push_back(
            {"CutAt" + std::to_string(cut), [cut] { return Valid24().substr(0, cut); }, PictureError::Damaged});
    }
    // Every depth, one byte of the pixels short (the figure's rows of 13 pixels end in
    // padding, but for 32 bits).
    for (const Encoding e : UncompressedEncodings()) {
        cases.push_back({std::string("OnePixelByteShort") + Name(e), [e] { return ShortOfOnePixelByte(Figure(), e); },
                         PictureError::Damaged});
    }
    // 500 bytes into the palette is 125 entries of four bytes.
    cases.push_back({"CutInsideThePalette", [] { return Valid8().substr(0, 14 + 40 + 500); }, PictureError::Damaged});
    return cases;
}

// Files written the way image editors write them, each of one 5 x 4 picture: the ones whose
// pixels are all there give them; the others keep their reason.
struct EditorCase {
    std::string name;
    std::function<Bytes()> bytes;
    PictureError expected;
};

inline void PrintTo(const EditorCase& c, std::ostream* os) { *os << c.name; }

inline Picture EditorPicture() { return Draw({"#.rby", "c#..r", "bbyy#", ".oo.g"}); }

// The picture as rows of 32-bit words, blue, green, red and an alpha byte of 0xFF.
inline Bytes OpaqueWords() {
    Bytes data = DataOf(EncodeBmp(EditorPicture(), Encoding::Rgb32));
    // Every fourth byte, starting at index 3, is the alpha byte of a word: 20 of them in 80 bytes.
    for (std::size_t i = 3; i < data.size(); i += 4) data[i] = '\xFF';
    return data;
}

// The palette that Small() fills in is cleared, so a case has one only if it sets it.
inline BmpFields EditorFields(int bits, std::uint32_t headerSize) {
    BmpFields f = Small(bits, 5, 4);
    f.palette.clear();
    f.headerSize = headerSize;
    return f;
}

// The picture's 8-bit indices with a palette of its colours only (colour count left open).
inline Bytes ShortPalette8(std::uint32_t headerSize = 40, std::size_t cut = 0) {
    BmpFields f = EditorFields(8, headerSize);
    // The indices in the data refer to this palette, so both must come from the same picture. Its
    // eight colours are far fewer than 256, and a reader must not assume a full palette.
    f.palette = PaletteOf(EditorPicture());
    const Bytes data = DataOf(EncodeBmp(EditorPicture(), Encoding::Pal8));
    // A row is 5 bytes of pixels and 3 of padding, so a `cut` of up to 3 loses only padding and 4
    // loses the last pixel. It must not exceed the data's 32 bytes, or the subtraction wraps and
    // nothing is cut.
    return BuildBmp(f, data.substr(0, data.size() - cut));
}

inline std::vector<EditorCase> EditorCases() {
    return {
        {"V4Header32WithAlphaMask",
         [] {
             BmpFields f = EditorFields(32, 108);
             f.masks = {0xFF0000, 0xFF00, 0xFF};
             f.alphaMask = 0xFF000000;
             return BuildBmp(f, OpaqueWords());
         },
         PictureError::None},
        {"V5Header32WithAlphaMask",
         [] {
             BmpFields f = EditorFields(32, 124);
             f.masks = {0xFF0000, 0xFF00, 0xFF};
             f.alphaMask = 0xFF000000;
             return BuildBmp(f, OpaqueWords());
         },
         PictureError::None},
        {"V5Header32WithAlphaMaskTopDown",
         [] {
             BmpFields f = EditorFields(32, 124);
             f.height = -4;
             f.masks = {0xFF0000, 0xFF00, 0xFF};
             f.alphaMask = 0xFF000000;
             Bytes rows = OpaqueWords(), flipped;
             // The words are stored bottom row first, while a negative height means top row first,
             // so the 20-byte rows are appended in reverse order.
             for (int r = 3; r >= 0; --r) flipped += rows.substr(static_cast<std::size_t>(r) * 20, 20);
             return BuildBmp(f, flipped);
         },
         PictureError::None},
        {"V2Header24",
         [] { return BuildBmp(EditorFields(24, 52), DataOf(EncodeBmp(EditorPicture(), Encoding::Rgb24))); },
         PictureError::None},
        {"V2Header32Bitfields",
         [] {
             BmpFields f = EditorFields(32, 52);
             f.compression = 3;
             // No mask covers the top byte, although OpaqueWords() sets it to 0xFF; the reader has
             // to ignore it.
             f.masks = {0xFF0000, 0xFF00, 0xFF};
             return BuildBmp(f, OpaqueWords());
         },
         PictureError::None},
        {"V3Header32BitfieldsWithAlphaMask",
         [] {
             BmpFields f = EditorFields(32, 56);
             f.compression = 3;
             f.masks = {0xFF0000, 0xFF00, 0xFF};
             f.alphaMask = 0xFF000000;
             return BuildBmp(f, OpaqueWords());
         },
         PictureError::None},
        {"V3Header16Bitfields",
         [] {
             BmpFields f = EditorFields(16, 56);
             f.compression = 3;
             f.masks = {0xF800, 0x07E0, 0x001F};
             // The last row differs from EditorPicture(): .cc.# for .oo.g, which leaves only the
             // colours that Primaries() uses too. Pixels of this case must be compared with this
             // picture.
             return BuildBmp(f, DataOf(EncodeBmp(Draw({"#.rby", "c#..r", "bbyy#", ".cc.#"}), Encoding::Bitfields16)));
         },
         PictureError::None},
        {"V3Header8", [] { return ShortPalette8(56); }, PictureError::None},
        {"NoPlanes",
         [] {
             BmpFields f = EditorFields(24, 40);
             f.planes = 0;
             return BuildBmp(f, DataOf(EncodeBmp(EditorPicture(), Encoding::Rgb24)));
         },
         PictureError::None},
        {"ThreePlanes",
         [] {
             BmpFields f = EditorFields(24, 40);
             f.planes = 3;
             return BuildBmp(f, DataOf(EncodeBmp(EditorPicture(), Encoding::Rgb24)));
         },
         PictureError::None},
        {"EightBitShortPalette", [] { return ShortPalette8(); }, PictureError::None},
        {"EightBitShortPaletteV5Header", [] { return ShortPalette8(124); }, PictureError::None},
        {"FourBitShortPalette",
         [] {
             BmpFields f = EditorFields(4, 40);
             f.palette = PaletteOf(EditorPicture());
             return BuildBmp(f, DataOf(EncodeBmp(EditorPicture(), Encoding::Pal4)));
         },
         PictureError::None},
        {"Rle8ShortPalette",
         [] {
             BmpFields f = EditorFields(8, 40);
             f.compression = 1;
             f.palette = PaletteOf(EditorPicture());
             return BuildBmp(f, DataOf(EncodeBmp(EditorPicture(), Encoding::Rle8)));
         },
         PictureError::None},
        {"CoreHeader8ShortPalette",
         [] {
             // This header has no colour count field, so the palette's length cannot be read from
             // it.
             return BuildCoreBmp(5, 4, 8, PaletteOf(EditorPicture()),
                                 DataOf(EncodeBmp(EditorPicture(), Encoding::Pal8)));
         },
         PictureError::None},
        {"CoreHeader24", [] { return BuildCoreBmp(5, 4, 24, {}, DataOf(EncodeBmp(EditorPicture(), Encoding::Rgb24))); },
         PictureError::None},
        {"EndsInsideTheLastRowsPadding24",
         [] {
             const Bytes b = EncodeBmp(EditorPicture(), Encoding::Rgb24);  // rows of 15 bytes and 1 of padding
             return b.substr(0, b.size() - 1);
         },
         PictureError::None},
        {"EndsInsideTheLastRowsPadding8", [] { return ShortPalette8(40, 2); }, PictureError::None},  // 5 + 3
        {"EndsAtTheLastPixel8", [] { return ShortPalette8(40, 3); }, PictureError::None},
        {"EndsInsideTheLastPixels8", [] { return ShortPalette8(40, 4); }, PictureError::Damaged},
        {"EndsInsideTheLastPixels24",
         [] {
             // One byte of padding and the last byte of the last pixel are gone; a byte less, as
             // in EndsInsideTheLastRowsPadding24, is accepted.
             const Bytes b = EncodeBmp(EditorPicture(), Encoding::Rgb24);
             return b.substr(0, b.size() - 2);
         },
         PictureError::Damaged},
        {"ShortPaletteIndexPastIt",
         [] {
             BmpFields f = EditorFields(8, 40);
             f.palette = {kBlack, kWhite};
             // The third index, 2, is past the two entries. The explicit length 8 keeps the
             // literal's zeros, and the 24 more make all four rows complete, so only the index is
             // wrong.
             return BuildBmp(f, Bytes("\0\1\2\1\0\0\0\0", 8) + Zeros(24));
         },
         PictureError::Damaged},
        {"ShortPaletteCoreHeaderIndexPastIt", [] { return BuildCoreBmp(2, 1, 8, {kBlack}, Bytes("\0\1\0\0", 4)); },
         PictureError::Damaged},
        {"NoPaletteAtAll", [] { return BuildBmp(EditorFields(8, 40), Zeros(32)); }, PictureError::Damaged},
    };
}

}  // namespace kirlo::testing
