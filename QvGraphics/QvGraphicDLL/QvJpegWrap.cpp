// The graphics module's JPEG wrappers over libjpeg: the records behind opaque handles, the error
// manager that turns libjpeg's fatal errors into a status, and the source and destination
// managers over a COM stream.
//
// libjpeg leaves a fatal error by calling error_exit, which must not return. Ours formats the
// message, hands it to the client's callback and long-jumps back into the wrapper that called
// the library, which returns QVJ_ERROR. The jump target is set in Guarded, the only function that
// calls setjmp, and every library call runs inside it with no object that has a destructor alive
// across the jump. A handle that failed once refuses every later call: libjpeg's record is then
// only fit to be destroyed.
//
// Exports carry the prefix QVJ_EXPORT_PREFIX (see QvJpegDef.h) so they never take the names of
// the libjpeg functions they wrap.

#include "imaging/codecs/QvJpegDef.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include <jerror.h>
#include <jpeglib.h>

#define QVJ_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint32_t kBlockSize = 4096;
// The source gathers several blocks per refill: libjpeg-turbo takes its fast Huffman decoder only
// while a whole MCU's worst case (512 bytes a block) is buffered, and with single 4096-byte
// refills a colour file would decode most of its rows on the slow path.
constexpr uint32_t kSourceBlocks = 16;

static_assert(QVJ_MESSAGE_LENGTH == JMSG_LENGTH_MAX);
static_assert(QVJ_CS_YCCK == int32_t(JCS_YCCK) && QVJ_CS_GRAYSCALE == int32_t(JCS_GRAYSCALE)
              && QVJ_CS_CMYK == int32_t(JCS_CMYK) && QVJ_CS_RGB == int32_t(JCS_RGB)
              && QVJ_CS_EXT_BGRA == int32_t(JCS_EXT_BGRA));

// libjpeg's standard error manager plus the client's callback and our jump target.
struct TErrorManager {
    jpeg_error_mgr pub;  // first, so that cinfo->err points at the whole record
    TJpegErrorCallback callback;
    void* clientData;
    jmp_buf jump;
    bool failed;
    char message[JMSG_LENGTH_MAX];
    char warning[JMSG_LENGTH_MAX];  // the first warning's text
};

TErrorManager* ErrorsOf(j_common_ptr cinfo) { return reinterpret_cast<TErrorManager*>(cinfo->err); }

void ErrorExit(j_common_ptr cinfo)
{
    TErrorManager* errors = ErrorsOf(cinfo);
    errors->message[0] = 0;
    (*cinfo->err->format_message)(cinfo, errors->message);
    errors->failed = true;
    if (errors->callback) {
        try {
            errors->callback(errors->clientData, errors->message);
        } catch (...) {
            // The callback must not throw; if it does, the error still ends the call below.
        }
    }
    std::longjmp(errors->jump, 1);
}

// Warnings (level -1) are counted and the first one's text is kept for the client; trace
// messages are dropped; nothing is ever printed.
void EmitMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    if (cinfo->err->num_warnings == 0)
        (*cinfo->err->format_message)(cinfo, ErrorsOf(cinfo)->warning);
    ++cinfo->err->num_warnings;
}

void OutputMessage(j_common_ptr) {}

TErrorManager* NewErrorManager(TJpegErrorCallback callback, void* clientData)
{
    auto* errors = static_cast<TErrorManager*>(std::calloc(1, sizeof(TErrorManager)));
    if (!errors)
        return nullptr;
    jpeg_std_error(&errors->pub);
    errors->pub.error_exit = ErrorExit;
    errors->pub.emit_message = EmitMessage;
    errors->pub.output_message = OutputMessage;
    errors->callback = callback;
    errors->clientData = clientData;
    return errors;
}

// Runs one libjpeg operation with the jump target set. `body` holds references only.
template <class Body>
int32_t Guarded(j_common_ptr cinfo, Body&& body)
{
    static_assert(std::is_trivially_destructible_v<std::remove_reference_t<Body>>);
    if (!cinfo)
        return QVJ_ERROR;
    TErrorManager* errors = ErrorsOf(cinfo);
    if (errors->failed)
        return QVJ_ERROR;
    if (setjmp(errors->jump))
        return QVJ_ERROR;
    body();
    return QVJ_OK;
}

j_common_ptr Common(void* record) { return static_cast<j_common_ptr>(record); }
j_decompress_ptr Decompressor(void* record) { return static_cast<j_decompress_ptr>(record); }
j_compress_ptr Compressor(void* record) { return static_cast<j_compress_ptr>(record); }

template <class Record, class Create>
int32_t InitRecord(void** errorManager, void** record, TJpegErrorCallback callback, void* clientData, Create create)
{
    if (!errorManager || !record)
        return QVJ_ERROR;
    *errorManager = nullptr;
    *record = nullptr;
    TErrorManager* errors = NewErrorManager(callback, clientData);
    auto* cinfo = static_cast<Record*>(std::calloc(1, sizeof(Record)));
    if (!errors || !cinfo) {
        std::free(cinfo);
        std::free(errors);
        return QVJ_ERROR;
    }
    cinfo->err = &errors->pub;
    const int32_t status = Guarded(reinterpret_cast<j_common_ptr>(cinfo), [cinfo, create] { create(cinfo); });
    if (status != QVJ_OK) {
        jpeg_destroy(reinterpret_cast<j_common_ptr>(cinfo));
        std::free(cinfo);
        std::free(errors);
        return status;
    }
    *errorManager = errors;
    *record = cinfo;
    return QVJ_OK;
}

void Done(void* errorManager, void* record)
{
    if (record) {
        // Releases every pool of the memory manager and clears the global state.
        jpeg_destroy(Common(record));
        std::free(record);
    }
    std::free(errorManager);
}

// ---- Source manager over an IStream ------------------------------------------------------------

struct TStreamSource {
    jpeg_source_mgr pub;
    IStream* stream;
    JOCTET* buffer;
    bool startOfFile;
};

void InitSource(j_decompress_ptr cinfo)
{
    reinterpret_cast<TStreamSource*>(cinfo->src)->startOfFile = true;
}

// Reads blocks until the buffer is full or the stream ends; the bytes read.
uint32_t ReadBlocks(j_decompress_ptr cinfo, TStreamSource* src)
{
    uint32_t total = 0;
    while (total < kSourceBlocks * kBlockSize) {
        uint32_t got = 0;
        if (FAILED(src->stream->Read(src->buffer + total, kBlockSize, &got)))
            ERREXIT(cinfo, JERR_FILE_READ);
        total += std::min(got, kBlockSize);
        if (got < kBlockSize)
            break;
    }
    return total;
}

boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<TStreamSource*>(cinfo->src);
    uint32_t got = ReadBlocks(cinfo, src);
    if (got == 0) {
        if (src->startOfFile)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // A truncated file: finish it with an end-of-image marker so that what was read shows.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = JOCTET(0xFF);
        src->buffer[1] = JOCTET(JPEG_EOI);
        got = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = got;
    src->startOfFile = false;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count)
{
    jpeg_source_mgr* src = cinfo->src;
    if (count <= 0)
        return;
    while (count > long(src->bytes_in_buffer)) {
        count -= long(src->bytes_in_buffer);
        (*src->fill_input_buffer)(cinfo);
    }
    src->next_input_byte += size_t(count);
    src->bytes_in_buffer -= size_t(count);
}

void TermSource(j_decompress_ptr) {}

// ---- Destination manager over an IStream -------------------------------------------------------

struct TStreamDestination {
    jpeg_destination_mgr pub;
    IStream* stream;
    JOCTET* buffer;
};

void WriteBlock(j_compress_ptr cinfo, uint32_t count)
{
    auto* dest = reinterpret_cast<TStreamDestination*>(cinfo->dest);
    uint32_t written = 0;
    if (count > 0 && (FAILED(dest->stream->Write(dest->buffer, count, &written)) || written != count))
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

void InitDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<TStreamDestination*>(cinfo->dest);
    dest->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kBlockSize));
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kBlockSize;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo)
{
    WriteBlock(cinfo, kBlockSize);
    auto* dest = reinterpret_cast<TStreamDestination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kBlockSize;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo)
{
    WriteBlock(cinfo, uint32_t(kBlockSize - cinfo->dest->free_in_buffer));
}

} // namespace

// ---- Exports -----------------------------------------------------------------------------------

QVJ_EXPORT int32_t QvJpeg_jpeg_init_decompress(void** ErrorManager, void** Record, TJpegErrorCallback Callback,
                                               void* ClientData)
{
    return InitRecord<jpeg_decompress_struct>(ErrorManager, Record, Callback, ClientData, [](j_decompress_ptr cinfo) {
        jpeg_CreateDecompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    });
}

QVJ_EXPORT int32_t QvJpeg_jpeg_init_compress(void** ErrorManager, void** Record, TJpegErrorCallback Callback,
                                             void* ClientData)
{
    return InitRecord<jpeg_compress_struct>(ErrorManager, Record, Callback, ClientData, [](j_compress_ptr cinfo) {
        jpeg_CreateCompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
    });
}

QVJ_EXPORT void QvJpeg_jpeg_decompress_done(void* ErrorManager, void* Record) { Done(ErrorManager, Record); }

QVJ_EXPORT void QvJpeg_jpeg_compress_done(void* ErrorManager, void* Record) { Done(ErrorManager, Record); }

QVJ_EXPORT int32_t QvJpeg_jpeg_stdio_src(void* Record, IStream* Stream)
{
    j_decompress_ptr cinfo = Decompressor(Record);
    return Guarded(Common(Record), [cinfo, Stream] {
        if (!Stream)
            ERREXIT(cinfo, JERR_FILE_READ);
        auto* src = static_cast<TStreamSource*>(
            (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(TStreamSource)));
        src->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kSourceBlocks * kBlockSize));
        src->stream = Stream;
        src->startOfFile = true;
        src->pub.init_source = InitSource;
        src->pub.fill_input_buffer = FillInputBuffer;
        src->pub.skip_input_data = SkipInputData;
        src->pub.resync_to_restart = jpeg_resync_to_restart;
        src->pub.term_source = TermSource;
        src->pub.bytes_in_buffer = 0;
        src->pub.next_input_byte = nullptr;
        cinfo->src = &src->pub;
    });
}

QVJ_EXPORT int32_t QvJpeg_jpeg_stdio_dest(void* Record, IStream* Stream)
{
    j_compress_ptr cinfo = Compressor(Record);
    return Guarded(Common(Record), [cinfo, Stream] {
        if (!Stream)
            ERREXIT(cinfo, JERR_FILE_WRITE);
        auto* dest = static_cast<TStreamDestination*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(TStreamDestination)));
        dest->stream = Stream;
        dest->buffer = nullptr;
        dest->pub.init_destination = InitDestination;
        dest->pub.empty_output_buffer = EmptyOutputBuffer;
        dest->pub.term_destination = TermDestination;
        cinfo->dest = &dest->pub;
    });
}

QVJ_EXPORT int32_t QvJpeg_jpeg_read_header(void* Record, int32_t RequireImage)
{
    j_decompress_ptr cinfo = Decompressor(Record);
    return Guarded(Common(Record), [cinfo, RequireImage] { jpeg_read_header(cinfo, RequireImage ? TRUE : FALSE); });
}

QVJ_EXPORT int32_t QvJpeg_jpeg_start_decompress(void* Record)
{
    j_decompress_ptr cinfo = Decompressor(Record);
    return Guarded(Common(Record), [cinfo] { jpeg_start_decompress(cinfo); });
}

QVJ_EXPORT int32_t QvJpeg_jpeg_finish_decompress(void* Record)
{
    j_decompress_ptr cinfo = Decompressor(Record);
    return Guarded(Common(Record), [cinfo] { jpeg_finish_decompress(cinfo); });
}

QVJ_EXPORT int32_t QvJpeg_jpeg_start_compress(void* Record, int32_t WriteAllTables)
{
    j_compress_ptr cinfo = Compressor(Record);
    return Guarded(Common(Record), [cinfo, WriteAllTables] { jpeg_start_compress(cinfo, WriteAllTables ? TRUE : FALSE); });
}

QVJ_EXPORT int32_t QvJpeg_jpeg_finish_compress(void* Record)
{
    j_compress_ptr cinfo = Compressor(Record);
    return Guarded(Common(Record), [cinfo] { jpeg_finish_compress(cinfo); });
}

QVJ_EXPORT int32_t QvJpeg_jpeg_read_scanlines(void* Record, uint8_t** Rows, uint32_t MaxLines, uint32_t* LinesRead)
{
    j_decompress_ptr cinfo = Decompressor(Record);
    JDIMENSION read = 0;
    const int32_t status = Guarded(Common(Record), [cinfo, Rows, MaxLines, &read] {
        read = jpeg_read_scanlines(cinfo, reinterpret_cast<JSAMPARRAY>(Rows), MaxLines);
    });
    if (LinesRead)
        *LinesRead = status == QVJ_OK ? uint32_t(read) : 0;
    return status;
}

QVJ_EXPORT int32_t QvJpeg_jpeg_write_scanlines(void* Record, uint8_t** Rows, uint32_t Lines, uint32_t* LinesWritten)
{
    j_compress_ptr cinfo = Compressor(Record);
    JDIMENSION written = 0;
    const int32_t status = Guarded(Common(Record), [cinfo, Rows, Lines, &written] {
        written = jpeg_write_scanlines(cinfo, reinterpret_cast<JSAMPARRAY>(Rows), Lines);
    });
    if (LinesWritten)
        *LinesWritten = status == QVJ_OK ? uint32_t(written) : 0;
    return status;
}

QVJ_EXPORT void QvJpeg_jpeg_get_info(void* Record, int32_t* Width, int32_t* Height, int32_t* Components,
                                     uint8_t* DensityUnit, uint16_t* XDensity, uint16_t* YDensity,
                                     int32_t* JpegColorSpace)
{
    j_decompress_ptr cinfo = Decompressor(Record);
    // Before decompression starts the output size is not computed yet: the image's own size and
    // components stand for it.
    const bool started = cinfo->output_width != 0;
    *Width = int32_t(started ? cinfo->output_width : cinfo->image_width);
    *Height = int32_t(started ? cinfo->output_height : cinfo->image_height);
    *Components = started ? cinfo->output_components : cinfo->num_components;
    *DensityUnit = cinfo->density_unit;
    *XDensity = cinfo->X_density;
    *YDensity = cinfo->Y_density;
    *JpegColorSpace = cinfo->jpeg_color_space;
}

QVJ_EXPORT int32_t QvJpeg_jpeg_set_info(void* Record, int32_t Width, int32_t Height, int32_t Components,
                                        uint8_t DensityUnit, uint16_t XDensity, uint16_t YDensity,
                                        int32_t InColorSpace, int32_t Quality, uint8_t Progressive, uint8_t Optimize)
{
    j_compress_ptr cinfo = Compressor(Record);
    return Guarded(Common(Record), [=] {
        if (Width <= 0 || Height <= 0)
            ERREXIT(cinfo, JERR_EMPTY_IMAGE);
        cinfo->image_width = JDIMENSION(Width);
        cinfo->image_height = JDIMENSION(Height);
        cinfo->input_components = Components;
        cinfo->in_color_space = J_COLOR_SPACE(InColorSpace);
        jpeg_set_defaults(cinfo);
        cinfo->density_unit = DensityUnit;
        cinfo->X_density = XDensity;
        cinfo->Y_density = YDensity;
        jpeg_set_quality(cinfo, Quality, TRUE);
        if (Progressive)
            jpeg_simple_progression(cinfo);
        cinfo->optimize_coding = Optimize ? TRUE : FALSE;
    });
}

QVJ_EXPORT void QvJpeg_jpeg_set_out_colorspace(void* Record, int32_t ColorSpace)
{
    Decompressor(Record)->out_color_space = J_COLOR_SPACE(ColorSpace);
}

QVJ_EXPORT void QvJpeg_jpeg_set_scale(void* Record, uint32_t ScaleDenom)
{
    j_decompress_ptr cinfo = Decompressor(Record);
    cinfo->scale_num = 1;
    cinfo->scale_denom = ScaleDenom == 2 || ScaleDenom == 4 || ScaleDenom == 8 ? ScaleDenom : 1;
}

QVJ_EXPORT int32_t QvJpeg_jpeg_get_warning(void* Record, char* Message)
{
    const TErrorManager* errors = ErrorsOf(Common(Record));
    // libjpeg resets the count when it starts on a header; the kept text is then stale.
    const long count = errors->pub.num_warnings;
    if (count > 0)
        std::memcpy(Message, errors->warning, sizeof errors->warning);
    else
        Message[0] = 0;
    return int32_t(count);
}

// Each export has the type the program binds it with.
static_assert(std::is_same_v<decltype(QvJpeg_jpeg_init_decompress), TJpegInitDecompress>);
static_assert(std::is_same_v<decltype(QvJpeg_jpeg_init_compress), TJpegInitCompress>);
static_assert(std::is_same_v<decltype(QvJpeg_jpeg_decompress_done), TJpegDecompressDone>);
static_assert(std::is_same_v<decltype(QvJpeg_jpeg_compress_done), TJpegCompressDone>);
static_assert(std::is_same_v<decltype(QvJpeg_jpeg_stdio_src), TJpegStdioSrc>);
static_assert(std::is_same_v<decltype(QvJpeg_jpeg_stdio_dest), TJpegStdioDest>);
static_assert(std::is_same_v<decltype(QvJpeg_jpeg_read_header), TJpegReadHeader>);
static_assert(std::is_same_v<decltype(QvJpeg_jpeg_start_decompress), TJpegStartDecompress>);
static_assert(std::is_same_v<decltype(QvJpeg_jpeg_finish_decompress), TJpegFinishDecompress>);
static_assert(std::is_same_v<decltype(QvJpeg_jpeg_start_compress), TJpegStartCompress>);
static_assert(std::is_same_v<decltype(QvJpeg_jpeg_finish_compress), TJpegFinishCompress>);
static_assert(std::is_same_v<decltype(QvJpeg_jpeg_get_info), TJpegGetInfo>);
static_assert(std::is_same_v<decltype(QvJpeg_jpeg_set_info), TJpegSetInfo>);
static_assert(std::is_same_v<decltype(QvJpeg_jpeg_read_scanlines), TJpegReadScanlines>);
static_assert(std::is_same_v<decltype(QvJpeg_jpeg_write_scanlines), TJpegWriteScanlines>);
static_assert(std::is_same_v<decltype(QvJpeg_jpeg_set_out_colorspace), TJpegSetOutColorspace>);
static_assert(std::is_same_v<decltype(QvJpeg_jpeg_set_scale), TJpegSetScale>);
static_assert(std::is_same_v<decltype(QvJpeg_jpeg_get_warning), TJpegGetWarning>);
