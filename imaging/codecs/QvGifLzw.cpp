#include "imaging/codecs/QvGifLzw.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int MaxCodes = 4096;
constexpr int MaxCodeWidth = 12;

// The data bytes of every sub-block after the minimum code size byte, joined; stops at the
// terminator or where the stream ends (a cut sub-block gives what is there).
QByteArray JoinSubBlocks(const QByteArray& codeStream)
{
    QByteArray data;
    qsizetype pos = 1;
    while (pos < codeStream.size()) {
        const int length = uint8_t(codeStream[pos++]);
        if (length == 0)
            break;
        const qsizetype take = std::min<qsizetype>(length, codeStream.size() - pos);
        data.append(codeStream.constData() + pos, take);
        pos += take;
    }
    return data;
}

// Reads codes least-significant bit first.
class TCodeReader {
public:
    explicit TCodeReader(const QByteArray& data)
        : data_(reinterpret_cast<const uint8_t*>(data.constData())), size_(data.size()) {}
    // Bytes consumed so far.
    qsizetype Position() const { return pos_; }
    // -1 at the end of the data.
    int Next(int width)
    {
        while (bitCount_ < width) {
            if (pos_ >= size_)
                return -1;
            buffer_ |= uint32_t(data_[pos_++]) << bitCount_;
            bitCount_ += 8;
        }
        const int code = int(buffer_ & ((1u << width) - 1));
        buffer_ >>= width;
        bitCount_ -= width;
        return code;
    }

private:
    const uint8_t* data_;
    qsizetype size_;
    qsizetype pos_ = 0;
    uint32_t buffer_ = 0;
    int bitCount_ = 0;
};

// Where the next pixel goes: columns left to right, rows straight down or in interlace passes.
class TPixelSink {
public:
    TPixelSink(uint8_t* indices, int width, int height, bool interlaced)
        : indices_(indices), width_(width), height_(height), interlaced_(interlaced) {}

    bool Done() const { return row_ >= height_; }
    int RowsDone() const { return rowsDone_; }
    void Put(uint8_t index)
    {
        if (Done())
            return;
        indices_[int64_t(row_) * width_ + column_] = index;
        if (++column_ < width_)
            return;
        column_ = 0;
        ++rowsDone_;
        NextRow();
    }

private:
    void NextRow()
    {
        if (!interlaced_) {
            ++row_;
            return;
        }
        static constexpr int start[4] = {0, 4, 2, 1};
        static constexpr int step[4] = {8, 8, 4, 2};
        row_ += step[pass_];
        // A frame shorter than a pass's first row skips that pass.
        while (row_ >= height_ && ++pass_ < 4)
            row_ = start[pass_];
        if (pass_ >= 4)
            row_ = height_;
    }

    uint8_t* indices_;
    int width_;
    int height_;
    bool interlaced_;
    int row_ = 0;
    int column_ = 0;
    int pass_ = 0;
    int rowsDone_ = 0;
};

} // namespace

int64_t LzwMaxPixels(int64_t dataBytes)
{
    int64_t bits = std::max<int64_t>(dataBytes, 0) * 8;
    int codeWidth = 3;
    int limit = 8;
    int nextFree = 6;
    int64_t longest = 1;
    if (bits < codeWidth)
        return 0;
    bits -= codeWidth;
    int64_t pixels = 1;
    while (nextFree < MaxCodes) {
        if (bits < codeWidth)
            return pixels;
        bits -= codeWidth;
        pixels += ++longest;
        if (++nextFree >= limit && codeWidth < MaxCodeWidth) {
            ++codeWidth;
            limit <<= 1;
        }
    }
    return pixels + bits / MaxCodeWidth * longest;
}

TLzwDecodeResult LzwDecode(const QByteArray& codeStream, int colorBits, int width, int height, bool interlaced,
                           uint8_t* indices, const TLzwProgress& progress)
{
    TLzwDecodeResult result;
    if (width <= 0 || height <= 0 || codeStream.isEmpty())
        return result;
    int size = uint8_t(codeStream[0]);
    bool badSize = false;
    if (size < 2 || size > 9) {
        size = std::clamp(size, 2, 9);
        badSize = true;
        result.Corrupted = true;
    }
    const int clear = 1 << size;
    const int endOfInformation = clear + 1;
    const int pixelMask = (1 << std::clamp(colorBits, 0, 8)) - 1;

    // Zeroed tables: a code that refers to an entry never defined expands to index 0, never garbage.
    std::vector<uint16_t> prefix(MaxCodes, 0);
    std::vector<uint8_t> suffix(MaxCodes, 0);
    std::vector<uint8_t> stack(MaxCodes + 1);

    const QByteArray data = JoinSubBlocks(codeStream);
    TCodeReader reader(data);
    TPixelSink sink(indices, width, height, interlaced);

    int codeWidth = size + 1;
    int limit = 1 << codeWidth;
    int nextFree = clear + 2;
    bool tableFull = false;
    int previous = -1;
    uint8_t firstPixel = 0;
    bool seenClear = false;
    // Reported when it changes, not for each of the codes that leave it as it was.
    int percentReported = -1;
    const auto report = [&] {
        if (!progress || data.isEmpty())
            return;
        const int percent = int(int64_t(reader.Position()) * 100 / data.size());
        if (percent != percentReported) {
            percentReported = percent;
            progress(percent);
        }
    };

    while (!sink.Done()) {
        report();
        const int code = reader.Next(codeWidth);
        if (code < 0 || code == endOfInformation)
            break;
        if (code == clear) {
            if (badSize && seenClear)
                break;
            seenClear = true;
            codeWidth = size + 1;
            limit = 1 << codeWidth;
            nextFree = clear + 2;
            tableFull = false;
            previous = -1;
            continue;
        }
        if (badSize && seenClear) {
            // With a size that had to be guessed, only the first code after the clear is trusted.
            sink.Put(uint8_t(code & pixelMask));
            break;
        }
        if (previous < 0) {
            // The first code of a table (after a clear, or without one) is a plain pixel.
            if (code >= nextFree)
                continue;  // nothing to repeat yet
            firstPixel = uint8_t(code & pixelMask);
            sink.Put(firstPixel);
            previous = code;
            continue;
        }
        int top = 0;
        int current = code;
        if (code >= nextFree) {
            // The string being defined: the previous string and its own first pixel.
            stack[top++] = firstPixel;
            current = previous;
        }
        while (current >= clear) {
            if (top >= MaxCodes) {
                result.Corrupted = true;
                result.RowsDone = sink.RowsDone();
                return result;
            }
            stack[top++] = suffix[size_t(current)];
            current = prefix[size_t(current)];
        }
        firstPixel = uint8_t(current & pixelMask);
        stack[top++] = firstPixel;
        while (top > 0 && !sink.Done())
            sink.Put(stack[--top]);

        if (!tableFull) {
            prefix[size_t(nextFree)] = uint16_t(previous);
            suffix[size_t(nextFree)] = firstPixel;
            ++nextFree;
            if (nextFree >= limit) {
                if (codeWidth < MaxCodeWidth) {
                    ++codeWidth;
                    limit <<= 1;
                } else {
                    tableFull = true;  // until the next clear code
                }
            }
        }
        previous = code;
    }
    report();
    result.RowsDone = sink.RowsDone();
    return result;
}

namespace {

// Packs codes least-significant bit first into 255-byte sub-blocks.
class TCodeWriter {
public:
    explicit TCodeWriter(QByteArray& out) : out_(out) {}
    void Put(int code, int width)
    {
        buffer_ |= uint32_t(code) << bitCount_;
        bitCount_ += width;
        while (bitCount_ >= 8) {
            block_.append(char(buffer_ & 0xFF));
            buffer_ >>= 8;
            bitCount_ -= 8;
            if (block_.size() == 255)
                FlushBlock();
        }
    }
    void Finish()
    {
        if (bitCount_ > 0)
            block_.append(char(buffer_ & 0xFF));
        buffer_ = 0;
        bitCount_ = 0;
        FlushBlock();
        out_.append('\0');
    }

private:
    void FlushBlock()
    {
        if (block_.isEmpty())
            return;
        out_.append(char(block_.size()));
        out_.append(block_);
        block_.clear();
    }

    QByteArray& out_;
    QByteArray block_;
    uint32_t buffer_ = 0;
    int bitCount_ = 0;
};

// The string table: an open-addressing hash of 17777 slots over a pool of 4096 entries.
class TStringTable {
public:
    static constexpr int Slots = 17777;

    TStringTable() : slots_(Slots, -1) { pool_.reserve(MaxCodes); }
    void Clear()
    {
        std::fill(slots_.begin(), slots_.end(), -1);
        pool_.clear();
    }
    // The code of (prefix, pixel), or -1; `slot` receives where it is or would go.
    int Find(int prefixCode, uint8_t pixel, int64_t hash, int& slot) const
    {
        slot = int(hash % Slots);
        while (slots_[size_t(slot)] >= 0) {
            const Entry& e = pool_[size_t(slots_[size_t(slot)])];
            if (e.prefix == prefixCode && e.pixel == pixel)
                return e.code;
            slot = (slot + 1) % Slots;
        }
        return -1;
    }
    void Add(int slot, int prefixCode, uint8_t pixel, int code)
    {
        slots_[size_t(slot)] = int(pool_.size());
        pool_.push_back(Entry{prefixCode, code, pixel});
    }

private:
    struct Entry {
        int prefix;
        int code;
        uint8_t pixel;
    };
    std::vector<int> slots_;
    std::vector<Entry> pool_;
};

} // namespace

QByteArray LzwEncode(const uint8_t* indices, int width, int height, int bitsPerPixel, const TLzwProgress& progress)
{
    const int initialWidth = bitsPerPixel == 1 ? 3 : bitsPerPixel + 1;
    const int clear = 1 << (initialWidth - 1);
    const int endOfInformation = clear + 1;
    const uint8_t pixelMask = uint8_t((1 << bitsPerPixel) - 1);

    QByteArray out;
    out.append(char(initialWidth - 1));
    TCodeWriter writer(out);
    TStringTable table;

    int codeWidth = initialWidth;
    int limit = 1 << codeWidth;
    int counter = endOfInformation;
    writer.Put(clear, codeWidth);

    int current = -1;     // code of the current string, -1 when none
    int64_t hash = 0;     // hash of the current string
    int length = 0;       // pixels in the current string
    const int64_t total = int64_t(width) * height;
    for (int64_t i = 0; i < total; ++i) {
        if (progress && i > 0 && i % width == 0)
            progress(int(i / width * 100 / height));
        const uint8_t pixel = uint8_t(indices[i] & pixelMask);
        if (current < 0) {
            current = pixel;
            hash = (int64_t(pixel) + 3) * 301;
            length = 1;
            continue;
        }
        const int64_t extended = ((int64_t(pixel) + length + 4) * hash) % TStringTable::Slots;
        int slot = 0;
        const int found = table.Find(current, pixel, extended, slot);
        if (found >= 0) {
            current = found;
            hash = extended;
            ++length;
            continue;
        }
        writer.Put(current, codeWidth);
        ++counter;
        table.Add(slot, current, pixel, counter);
        current = pixel;
        hash = (int64_t(pixel) + 3) * 301;
        length = 1;
        if (counter >= limit) {
            limit <<= 1;
            ++codeWidth;
        } else if (counter >= MaxCodes - 2) {
            // The table is full: write the pixel on its own, start again with a clear code.
            writer.Put(current, codeWidth);
            writer.Put(clear, codeWidth);
            codeWidth = initialWidth;
            limit = 1 << codeWidth;
            counter = endOfInformation;
            table.Clear();
            current = -1;
        }
    }
    if (current >= 0)
        writer.Put(current, codeWidth);
    writer.Put(endOfInformation, codeWidth);
    writer.Finish();
    if (progress && total > 0)
        progress(100);
    return out;
}
