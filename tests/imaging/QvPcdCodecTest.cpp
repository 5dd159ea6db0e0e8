#include "imaging/codecs/QvPcdCodec.h"
#include "tests/imaging/CodecTestKit.h"

namespace {

constexpr int Sector = 2048;

// Writes bits most significant first.
class BitWriter {
public:
    void Put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            current_ = uint8_t(current_ << 1 | ((value >> i) & 1));
            if (++count_ == 8) {
                bytes_.append(char(current_));
                current_ = 0;
                count_ = 0;
            }
        }
    }
    // A section header: the sync marker, the plane, the row and one filler bit.
    void Section(int plane, int row)
    {
        Put(0xFFFFFE, 24);
        Put(uint32_t(plane), 2);
        Put(uint32_t(row), 13);
        Put(0, 1);
    }
    QByteArray Bytes() const
    {
        QByteArray out = bytes_;
        if (count_ > 0)
            out.append(char(current_ << (8 - count_)));
        return out;
    }

private:
    QByteArray bytes_;
    uint8_t current_ = 0;
    int count_ = 0;
};

// One Huffman table: entries of (length, code bits, key).
QByteArray Table(const std::vector<std::tuple<int, uint32_t, uint8_t>>& entries)
{
    QByteArray t(1, char(entries.size() - 1));
    for (const auto& [length, bits, key] : entries) {
        t.append(char(length - 1));
        const uint32_t code = length <= 16 ? bits << (16 - length) : bits;
        t.append(char(code >> 8));
        t.append(char(code & 0xFF));
        t.append(char(key));
    }
    return t;
}

// The usual table: "10" adds 5, "01" subtracts 1 (key 0xFF); "00" matches nothing.
QByteArray UsualTable()
{
    return Table({{2, 0b10, 5}, {2, 0b01, 0xFF}});
}

// An image pack with uniform base planes and the given correction data (tables, two filler
// words, sections), padded to whole sectors.
QByteArray Pack(uint8_t y, uint8_t c1, uint8_t c2, int rotation, const QByteArray& corrections)
{
    QByteArray pack(388 * Sector, '\0');
    pack.replace(2048, 3, "PCD");
    pack[3586] = char(rotation);
    QByteArray group;
    group.append(QByteArray(1536, char(y)));
    group.append(QByteArray(384, char(c1)));
    group.append(QByteArray(384, char(c2)));
    for (int g = 0; g < 256; ++g)
        pack.replace(96 * Sector + g * group.size(), group.size(), group);
    QByteArray tail = corrections;
    tail.append(QByteArray(4 * Sector - tail.size() % Sector, '\0'));
    return pack + tail;
}

QByteArray Corrections(const QByteArray& table, const std::function<void(BitWriter&)>& sections)
{
    BitWriter w;
    sections(w);
    w.Section(0, 1024);  // the end of the pass
    w.Put(0, 32);
    return table + QByteArray(4, '\0') + w.Bytes();
}

TRawImage Load(const QByteArray& bytes, int resolution = 3)
{
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    stream.SetPosition(0);
    return DecodePcd(&stream, resolution);
}

uint32_t At(const TRawImage& p, int x, int y)
{
    return p.PixelColor(x, y);
}

} // namespace

TEST(QvPcdCodec, ColorConversionAndUpsampling)
{
    const TPCDColorConverter converter;
    struct Case {
        uint8_t y, c1, c2;
        uint32_t rgb;
    };
    for (const Case c : {Case{128, 156, 137, 0x808080}, Case{100, 156, 157, 0x845B64}, Case{100, 176, 137, 0x646089}}) {
        uint8_t bgra[4];
        converter.ConvertRow(&c.y, &c.c1, &c.c2, 1, bgra);
        EXPECT_EQ(uint32_t(bgra[2] << 16 | bgra[1] << 8 | bgra[0]), c.rgb) << int(c.y) << "," << int(c.c1) << "," << int(c.c2);
        EXPECT_EQ(bgra[3], 255);
        const uint8_t ycc[3] = {c.y, c.c1, c.c2};
        uint8_t other[4];
        converter.ConvertRow(ycc, 1, other);
        EXPECT_EQ(std::memcmp(bgra, other, 4), 0);
    }

    uint8_t block[4 * 4] = {10, 20, 0, 0, 30, 40};
    PcdUpsample(2, 2, 4, block);
    const uint8_t expected[16] = {10, 15, 20, 20, 20, 25, 30, 30, 30, 35, 40, 40, 30, 35, 40, 40};
    EXPECT_EQ(std::memcmp(block, expected, 16), 0);
    uint8_t row[2 * 6] = {10, 20, 40};
    PcdUpsample(3, 1, 6, row);
    const uint8_t expectedRow[12] = {10, 15, 20, 30, 40, 40, 10, 15, 20, 30, 40, 40};
    EXPECT_EQ(std::memcmp(row, expectedRow, 12), 0);
}

TEST(QvPcdCodec, HeaderChecks)
{
    QByteArray pack(6144, '\0');
    pack.replace(2048, 3, "PCD");
    TMemoryStream stream;
    stream.WriteBuffer("xy", 2);
    stream.WriteBuffer(pack.constData(), pack.size());
    stream.SetPosition(2);
    EXPECT_FALSE(PcdCanLoadFromStream(&stream));  // exactly 6144 bytes left
    EXPECT_EQ(stream.Position(), 2);
    stream.Seek(0, TSeekOrigin::soEnd);
    stream.WriteBuffer("z", 1);
    stream.SetPosition(2);
    EXPECT_TRUE(PcdCanLoadFromStream(&stream));
    EXPECT_EQ(stream.Position(), 2);

    // Rotation codes through the orientation table.
    for (const auto& [code, orientation] : {std::pair{0, 0}, std::pair{1, 2}, std::pair{2, 0}, std::pair{3, 1}, std::pair{7, 1}}) {
        pack[3586] = char(code);
        TMemoryStream s;
        s.WriteBuffer(pack.constData(), pack.size());
        s.SetPosition(0);
        const TPCDHeader header = ReadPCDHeader(&s);
        EXPECT_TRUE(header.Accepted);
        EXPECT_EQ(header.Orientation, orientation) << code;
        EXPECT_EQ(s.Position(), 0);
    }

    try {
        Load(QByteArray(7000, 'x'));
        ADD_FAILURE() << "no error";
    } catch (const EQvPCDGraphicException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Stream does not contain PCD image"));
    }
    // A pack that ends inside its stored image fails with the stream's read error.
    EXPECT_THROW(Load(pack + QByteArray(100 * Sector, '\0')), EReadError);
}

TEST(QvPcdCodec, CorrectionsAreApplied)
{
    const QByteArray corrections = Corrections(UsualTable(), [](BitWriter& w) {
        w.Section(0, 0);
        w.Put(0b10, 2);  // +5
        w.Put(0b01, 2);  // -1
        w.Put(0b10, 2);  // +5
        w.Put(0b00, 2);  // no entry: on to the next section
        w.Put(0, 6);
        w.Section(0, 5);
        w.Put(0b01, 2);
    });
    const TRawImage picture = Load(Pack(128, 156, 137, 0, corrections));
    ASSERT_EQ(picture.Width, 1536);
    ASSERT_EQ(picture.Height, 1024);
    EXPECT_EQ(At(picture, 0, 0), 0x858585u);
    EXPECT_EQ(At(picture, 1, 0), 0x7F7F7Fu);
    EXPECT_EQ(At(picture, 2, 0), 0x858585u);
    EXPECT_EQ(At(picture, 3, 0), 0x808080u);
    EXPECT_EQ(At(picture, 0, 5), 0x7F7F7Fu);
    EXPECT_EQ(At(picture, 1535, 1023), 0x808080u);

    // A sample of 0 lowered by 1 stays 0.
    const TRawImage dark = Load(Pack(0, 156, 137, 0, Corrections(UsualTable(), [](BitWriter& w) {
        w.Section(0, 0);
        w.Put(0b01, 2);
    })));
    EXPECT_EQ(At(dark, 0, 0), 0u);
}

TEST(QvPcdCodec, DamagedCorrectionsStayInsideTheirRows)
{
    // Codes past the row's end, a section for a row beyond the picture, and chrominance sections
    // with only one table read are all skipped.
    const QByteArray corrections = Corrections(UsualTable(), [](BitWriter& w) {
        w.Section(0, 3);
        for (int i = 0; i < 1540; ++i)
            w.Put(0b10, 2);
        w.Section(0, 2000);
        for (int i = 0; i < 10; ++i)
            w.Put(0b10, 2);
        w.Section(2, 0);
        w.Put(0b10, 2);
    });
    const TRawImage picture = Load(Pack(128, 156, 137, 0, corrections));
    EXPECT_EQ(At(picture, 1535, 3), 0x858585u);
    EXPECT_EQ(At(picture, 0, 4), 0x808080u);
    EXPECT_EQ(At(picture, 0, 0), 0x808080u);

    // A code longer than 16 bits ends the pass: the enlarged base image stays.
    const TRawImage uncorrected = Load(Pack(128, 156, 137, 0, Corrections(Table({{17, 1, 5}}), [](BitWriter& w) {
        w.Section(0, 0);
        w.Put(0b1, 1);
    })));
    EXPECT_EQ(At(uncorrected, 0, 0), 0x808080u);

    // A section of plane 1 abandons the load silently.
    EXPECT_THROW(Load(Pack(128, 156, 137, 0, Corrections(UsualTable(), [](BitWriter& w) { w.Section(1, 0); }))), EAbort);
}

TEST(QvPcdCodec, OrientationAndPackKinds)
{
    const QByteArray corrections = Corrections(UsualTable(), [](BitWriter& w) {
        w.Section(0, 0);
        w.Put(0b10, 2);
    });
    // Pixel (0, 0) is the marked one; a quarter turn moves it to a corner.
    const TRawImage clockwise = Load(Pack(128, 156, 137, 3, corrections));
    ASSERT_EQ(clockwise.Width, 1024);
    ASSERT_EQ(clockwise.Height, 1536);
    EXPECT_EQ(At(clockwise, 1023, 0), 0x858585u);
    const TRawImage counter = Load(Pack(128, 156, 137, 1, corrections));
    ASSERT_EQ(counter.Width, 1024);
    EXPECT_EQ(At(counter, 0, 1535), 0x858585u);
    const TRawImage unturned = Load(Pack(128, 156, 137, 2, corrections));
    EXPECT_EQ(unturned.Width, 1536);

    // The stored 768 x 512 image alone.
    const TRawImage base = Load(Pack(90, 156, 137, 0, corrections), 2);
    EXPECT_EQ(base.Width, 768);
    EXPECT_EQ(At(base, 0, 0), 0x5A5A5Au);

    // An overview pack reads sector 5 and decodes at its stored size, without corrections.
    QByteArray overview(6 * Sector + 768 * 512 * 3 / 2, char(60));
    overview.replace(0, 7, "PCD_OPA");
    overview.replace(5 * Sector, 768 * 512 * 3 / 2,
                     QByteArray(768 * 512 * 3 / 2, char(60)));
    for (int g = 0; g < 256; ++g) {
        const int at = 5 * Sector + g * 2304;
        overview.replace(at + 1536, 768, QByteArray(384, char(156)) + QByteArray(384, char(137)));
    }
    const TRawImage small = Load(overview);
    EXPECT_EQ(small.Width, 768);
    EXPECT_EQ(small.Height, 512);
    EXPECT_EQ(At(small, 10, 10), 0x3C3C3Cu);
}
