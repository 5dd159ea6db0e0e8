// The module's PNG exports: libpng's functions behind wrappers that catch libpng's errors with
// setjmp and hand them to the client as messages, and stream procedures that turn a short read or
// write into libpng's own error.

#include "QvGraphics/QvGraphicDLL/QvPngWrap.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>
#include <type_traits>

// Keeps each export's C name unmangled and visible outside the shared library even when symbols
// are hidden by default.
#define QVPNG_EXPORT extern "C" __attribute__((visibility("default")))

// The PLTE, bKGD, tRNS and background wrappers pass the client's colour records to libpng by
// reinterpreting pointers, so their size and last field's offset must match libpng's.
static_assert(sizeof(TQvPngColor) == sizeof(png_color) && offsetof(TQvPngColor, blue) == offsetof(png_color, blue));
static_assert(
    sizeof(TQvPngColor16) == sizeof(png_color_16) && offsetof(TQvPngColor16, gray) == offsetof(png_color_16, gray));

// The handle the client holds for one libpng read or write struct. libpng gets this record as both
// its error pointer and its I/O pointer, so the module's callbacks find the client's procedures
// here, while the client's own pointers are kept in errorPtr and ioPtr.
struct TQvPngStruct {
    png_structp png = nullptr;
    // Set by the first fatal error; the record then only accepts being destroyed.
    bool failed = false;
    // Passed back as the first argument of errorFn and warnFn.
    void* errorPtr = nullptr;
    TQvPngMessageProc errorFn = nullptr;
    TQvPngMessageProc warnFn = nullptr;
    // Passed to readFn, writeFn and flushFn, and returned by qv_png_get_io_ptr in place of
    // libpng's I/O pointer.
    void* ioPtr = nullptr;
    TQvPngReadProc readFn = nullptr;
    TQvPngWriteProc writeFn = nullptr;
    TQvPngFlushProc flushFn = nullptr;
    // The last fatal message, cut to 255 characters plus the terminator; Fail hands it to errorFn.
    char message[256] = {};
};

namespace {

// TQvPngInfo is only an opaque name for libpng's info record; the cast changes nothing.
png_infop Info(TQvPngInfo* info)
{
    return reinterpret_cast<png_infop>(info);
}
// Create registers the record as libpng's error pointer, so this recovers it inside libpng's
// callbacks.
TQvPngStruct* Self(png_const_structrp png)
{
    return static_cast<TQvPngStruct*>(png_get_error_ptr(png));
}

// libpng's error function: keeps the message and goes back to the wrapper's setjmp. Never returns.
[[noreturn]] void ModuleError(png_structp png, png_const_charp message)
{
    TQvPngStruct* s = Self(png);
    // strncpy leaves no terminator when the message fills the copy, hence the explicit one below;
    // a 300-character message keeps its first 255.
    std::strncpy(s->message, message ? message : "unknown libpng error", sizeof(s->message) - 1);
    s->message[sizeof(s->message) - 1] = '\0';
    // The client's errorFn is not called here but in Fail, once control is back in the wrapper's
    // frame.
    png_longjmp(png, 1);
}

void ModuleWarning(png_structp png, png_const_charp message)
{
    // Warnings do not end the call: they go to warnFn with errorPtr, a null message as an empty
    // string, and are dropped when warnFn is null.
    TQvPngStruct* s = Self(png);
    if (s->warnFn)
        s->warnFn(s->errorPtr, message ? message : "");
}

void ModuleRead(png_structp png, png_bytep data, size_t length)
{
    // Any short read ends the wrapped call: with no readFn got is 0, and asking for 8192 bytes but
    // getting 100 raises libpng's error, which jumps back to Guarded through ModuleError.
    auto* s = static_cast<TQvPngStruct*>(png_get_io_ptr(png));
    const size_t got = s->readFn ? s->readFn(s->ioPtr, data, length) : 0;
    if (got != length)
        png_error(png, "Read Error");
}

void ModuleWrite(png_structp png, png_bytep data, size_t length)
{
    // The same for writing: a write that puts fewer bytes than asked, or no writeFn, fails the
    // call.
    auto* s = static_cast<TQvPngStruct*>(png_get_io_ptr(png));
    const size_t put = s->writeFn ? s->writeFn(s->ioPtr, data, length) : 0;
    if (put != length)
        png_error(png, "Write Error");
}

void ModuleFlush(png_structp png)
{
    // Flushing is optional; without flushFn libpng's flush request does nothing.
    auto* s = static_cast<TQvPngStruct*>(png_get_io_ptr(png));
    if (s->flushFn)
        s->flushFn(s->ioPtr);
}

void Fail(TQvPngStruct* s)
{
    // Set before the client is told, so that a call back into the module from errorFn is refused
    // by Guarded.
    s->failed = true;
    if (s->errorFn)
        s->errorFn(s->errorPtr, s->message);
}

// Runs one libpng call under setjmp. Call is a lambda holding only references, so nothing with a
// destructor lives across the jump. False when libpng failed now or earlier.
template <class Call> bool Guarded(TQvPngStruct* s, const Call& call)
{
    // longjmp skips destructors, so the lambda must own nothing that needs one; reference captures
    // satisfy this.
    static_assert(std::is_trivially_destructible_v<Call>);
    // A null handle or one that already failed is never passed to libpng; the wrappers then return
    // their initial values, such as 0 or null.
    if (!s || !s->png || s->failed)
        return false;
    // setjmp returns 0 when the jump target is set and 1 when ModuleError jumps back through
    // png_longjmp.
    if (setjmp(png_jmpbuf(s->png))) {
        Fail(s);
        return false;
    }
    call();
    return true;
}

TQvPngStruct* Create(
    bool write, const char* version, void* errorPtr, TQvPngMessageProc errorFn, TQvPngMessageProc warnFn)
{
    // With nothrow new, an allocation failure yields null instead of an exception crossing the C
    // interface.
    auto* s = new (std::nothrow) TQvPngStruct;
    if (!s)
        return nullptr;
    s->errorPtr = errorPtr;
    s->errorFn = errorFn;
    s->warnFn = warnFn;
    // The record is passed as libpng's error pointer; libpng checks version against its own and
    // returns null if it refuses, and the record is then freed.
    s->png = write ? png_create_write_struct(version, s, ModuleError, ModuleWarning)
                   : png_create_read_struct(version, s, ModuleError, ModuleWarning);
    if (!s->png) {
        delete s;
        return nullptr;
    }
    return s;
}

} // namespace

QVPNG_EXPORT int qv_png_sig_cmp(const uint8_t* sig, size_t start, size_t num_to_check)
{
    // A null signature gives -1, which is nonzero like any mismatch from png_sig_cmp and so reads
    // as not a PNG.
    return sig ? png_sig_cmp(sig, start, num_to_check) : -1;
}

QVPNG_EXPORT TQvPngStruct* qv_png_create_read_struct(
    const char* user_png_ver, void* error_ptr, TQvPngMessageProc error_fn, TQvPngMessageProc warn_fn)
{
    return Create(false, user_png_ver, error_ptr, error_fn, warn_fn);
}

QVPNG_EXPORT TQvPngStruct* qv_png_create_write_struct(
    const char* user_png_ver, void* error_ptr, TQvPngMessageProc error_fn, TQvPngMessageProc warn_fn)
{
    return Create(true, user_png_ver, error_ptr, error_fn, warn_fn);
}

QVPNG_EXPORT TQvPngInfo* qv_png_create_info_struct(TQvPngStruct* png_ptr)
{
    png_infop info = nullptr;
    // Null when the handle is unusable or libpng fails, since info keeps its initial null.
    Guarded(png_ptr, [&] { info = png_create_info_struct(png_ptr->png); });
    return reinterpret_cast<TQvPngInfo*>(info);
}

QVPNG_EXPORT void qv_png_destroy_read_struct(
    TQvPngStruct** png_ptr_ptr, TQvPngInfo** info_ptr_ptr, TQvPngInfo** end_info_ptr_ptr)
{
    // Not guarded, because a handle that failed must still be destroyable. A null or already
    // cleared handle is ignored.
    if (!png_ptr_ptr || !*png_ptr_ptr)
        return;
    TQvPngStruct* s = *png_ptr_ptr;
    png_structp png = s->png;
    // libpng clears the local copy and the client's info pointers; the record is freed here and
    // the client's handle nulled, so a second call returns at the check above.
    png_destroy_read_struct(
        &png, reinterpret_cast<png_infopp>(info_ptr_ptr), reinterpret_cast<png_infopp>(end_info_ptr_ptr));
    delete s;
    *png_ptr_ptr = nullptr;
}

QVPNG_EXPORT void qv_png_destroy_write_struct(TQvPngStruct** png_ptr_ptr, TQvPngInfo** info_ptr_ptr)
{
    if (!png_ptr_ptr || !*png_ptr_ptr)
        return;
    TQvPngStruct* s = *png_ptr_ptr;
    png_structp png = s->png;
    // As for reading, with no end-info record.
    png_destroy_write_struct(&png, reinterpret_cast<png_infopp>(info_ptr_ptr));
    delete s;
    *png_ptr_ptr = nullptr;
}

QVPNG_EXPORT size_t qv_png_get_rowbytes(TQvPngStruct* png_ptr, TQvPngInfo* info_ptr)
{
    size_t bytes = 0;
    // 0 when the handle is unusable or libpng fails.
    Guarded(png_ptr, [&] { bytes = png_get_rowbytes(png_ptr->png, Info(info_ptr)); });
    return bytes;
}

QVPNG_EXPORT void qv_png_read_update_info(TQvPngStruct* png_ptr, TQvPngInfo* info_ptr)
{
    Guarded(png_ptr, [&] { png_read_update_info(png_ptr->png, Info(info_ptr)); });
}

QVPNG_EXPORT void qv_png_set_sig_bytes(TQvPngStruct* png_ptr, int num_bytes)
{
    Guarded(png_ptr, [&] { png_set_sig_bytes(png_ptr->png, num_bytes); });
}

QVPNG_EXPORT void qv_png_set_read_fn(TQvPngStruct* png_ptr, void* io_ptr, TQvPngReadProc read_data_fn)
{
    // libpng gets the record, not io_ptr, as its I/O pointer so that ModuleRead can reach readFn;
    // a null read_data_fn makes every read fail.
    Guarded(png_ptr, [&] {
        png_ptr->ioPtr = io_ptr;
        png_ptr->readFn = read_data_fn;
        png_set_read_fn(png_ptr->png, png_ptr, ModuleRead);
    });
}

QVPNG_EXPORT void qv_png_set_write_fn(
    TQvPngStruct* png_ptr, void* io_ptr, TQvPngWriteProc write_data_fn, TQvPngFlushProc output_flush_fn)
{
    // The same for writing; output_flush_fn may be null.
    Guarded(png_ptr, [&] {
        png_ptr->ioPtr = io_ptr;
        png_ptr->writeFn = write_data_fn;
        png_ptr->flushFn = output_flush_fn;
        png_set_write_fn(png_ptr->png, png_ptr, ModuleWrite, ModuleFlush);
    });
}

QVPNG_EXPORT void* qv_png_get_io_ptr(TQvPngStruct* png_ptr)
{
    // Returns the client's pointer kept by set_read_fn or set_write_fn, null before either.
    return png_ptr ? png_ptr->ioPtr : nullptr;
}

QVPNG_EXPORT void qv_png_read_info(TQvPngStruct* png_ptr, TQvPngInfo* info_ptr)
{
    Guarded(png_ptr, [&] { png_read_info(png_ptr->png, Info(info_ptr)); });
}

QVPNG_EXPORT uint32_t qv_png_get_IHDR(TQvPngStruct* png_ptr, TQvPngInfo* info_ptr, uint32_t* width, uint32_t* height,
    int* bit_depth, int* color_type, int* interlace_method, int* compression_method, int* filter_method)
{
    uint32_t result = 0;
    Guarded(png_ptr, [&] {
        // Width and height pass through locals so the client may give null for either; on failure
        // result stays 0 and the outputs keep their values.
        png_uint_32 w = 0, h = 0;
        result = png_get_IHDR(png_ptr->png, Info(info_ptr), &w, &h, bit_depth, color_type, interlace_method,
            compression_method, filter_method);
        if (width)
            *width = w;
        if (height)
            *height = h;
    });
    return result;
}

QVPNG_EXPORT void qv_png_set_IHDR(TQvPngStruct* png_ptr, TQvPngInfo* info_ptr, uint32_t width, uint32_t height,
    int bit_depth, int color_type, int interlace_method, int compression_method, int filter_method)
{
    Guarded(png_ptr, [&] {
        png_set_IHDR(png_ptr->png, Info(info_ptr), width, height, bit_depth, color_type, interlace_method,
            compression_method, filter_method);
    });
}

QVPNG_EXPORT uint32_t qv_png_get_PLTE(
    TQvPngStruct* png_ptr, TQvPngInfo* info_ptr, TQvPngColor** palette, int* num_palette)
{
    uint32_t result = 0;
    Guarded(png_ptr, [&] {
        // The palette pointer is libpng's own, reinterpreted under the layout check at the top;
        // when result is 0, palette is null if libpng was called and untouched if the handle had
        // failed.
        png_colorp colours = nullptr;
        result = png_get_PLTE(png_ptr->png, Info(info_ptr), &colours, num_palette);
        if (palette)
            *palette = reinterpret_cast<TQvPngColor*>(colours);
    });
    return result;
}

QVPNG_EXPORT void qv_png_set_PLTE(
    TQvPngStruct* png_ptr, TQvPngInfo* info_ptr, const TQvPngColor* palette, int num_palette)
{
    Guarded(png_ptr,
        [&] { png_set_PLTE(png_ptr->png, Info(info_ptr), reinterpret_cast<png_const_colorp>(palette), num_palette); });
}

QVPNG_EXPORT uint32_t qv_png_get_gAMA(TQvPngStruct* png_ptr, TQvPngInfo* info_ptr, double* file_gamma)
{
    uint32_t result = 0;
    // 0 when the chunk is absent or the handle has failed.
    Guarded(png_ptr, [&] { result = png_get_gAMA(png_ptr->png, Info(info_ptr), file_gamma); });
    return result;
}

QVPNG_EXPORT void qv_png_set_gAMA(TQvPngStruct* png_ptr, TQvPngInfo* info_ptr, double file_gamma)
{
    Guarded(png_ptr, [&] { png_set_gAMA(png_ptr->png, Info(info_ptr), file_gamma); });
}

QVPNG_EXPORT void qv_png_set_gamma(TQvPngStruct* png_ptr, double screen_gamma, double override_file_gamma)
{
    Guarded(png_ptr, [&] { png_set_gamma(png_ptr->png, screen_gamma, override_file_gamma); });
}

QVPNG_EXPORT uint32_t qv_png_get_pHYs(
    TQvPngStruct* png_ptr, TQvPngInfo* info_ptr, uint32_t* res_x, uint32_t* res_y, int* unit_type)
{
    uint32_t result = 0;
    Guarded(png_ptr, [&] {
        // The same local pattern as in get_IHDR.
        png_uint_32 x = 0, y = 0;
        result = png_get_pHYs(png_ptr->png, Info(info_ptr), &x, &y, unit_type);
        if (res_x)
            *res_x = x;
        if (res_y)
            *res_y = y;
    });
    return result;
}

QVPNG_EXPORT void qv_png_set_pHYs(
    TQvPngStruct* png_ptr, TQvPngInfo* info_ptr, uint32_t res_x, uint32_t res_y, int unit_type)
{
    Guarded(png_ptr, [&] { png_set_pHYs(png_ptr->png, Info(info_ptr), res_x, res_y, unit_type); });
}

QVPNG_EXPORT uint32_t qv_png_get_oFFs(
    TQvPngStruct* png_ptr, TQvPngInfo* info_ptr, int32_t* offset_x, int32_t* offset_y, int* unit_type)
{
    uint32_t result = 0;
    Guarded(png_ptr, [&] {
        png_int_32 x = 0, y = 0;
        // Offsets are signed, so the locals are png_int_32.
        result = png_get_oFFs(png_ptr->png, Info(info_ptr), &x, &y, unit_type);
        if (offset_x)
            *offset_x = x;
        if (offset_y)
            *offset_y = y;
    });
    return result;
}

// Defines an export for a libpng call whose only argument is the struct: QVPNG_SIMPLE(png_set_bgr)
// gives qv_png_set_bgr, which calls png_set_bgr under Guarded.
#define QVPNG_SIMPLE(name)                                                                                             \
    QVPNG_EXPORT void qv_##name(TQvPngStruct* png_ptr)                                                                 \
    {                                                                                                                  \
        Guarded(png_ptr, [&] { name(png_ptr->png); });                                                                 \
    }

QVPNG_SIMPLE(png_set_strip_16)
QVPNG_SIMPLE(png_set_packing)
QVPNG_SIMPLE(png_set_bgr)
QVPNG_SIMPLE(png_set_swap)
QVPNG_SIMPLE(png_set_packswap)
QVPNG_SIMPLE(png_set_invert_alpha)
QVPNG_SIMPLE(png_set_swap_alpha)
QVPNG_SIMPLE(png_set_gray_to_rgb)
QVPNG_SIMPLE(png_set_expand)
QVPNG_SIMPLE(png_set_palette_to_rgb)
QVPNG_SIMPLE(png_set_tRNS_to_alpha)

// Removed from libpng after 1.2; its successor does the same.
QVPNG_EXPORT void qv_png_set_gray_1_2_4_to_8(TQvPngStruct* png_ptr)
{
    Guarded(png_ptr, [&] { png_set_expand_gray_1_2_4_to_8(png_ptr->png); });
}

QVPNG_EXPORT uint32_t qv_png_get_bKGD(TQvPngStruct* png_ptr, TQvPngInfo* info_ptr, TQvPngColor16** background)
{
    uint32_t result = 0;
    Guarded(png_ptr, [&] {
        png_color_16p colour = nullptr;
        // As in get_PLTE: libpng's own pointer, left null when libpng reports no background.
        result = png_get_bKGD(png_ptr->png, Info(info_ptr), &colour);
        if (background)
            *background = reinterpret_cast<TQvPngColor16*>(colour);
    });
    return result;
}

QVPNG_EXPORT void qv_png_set_bKGD(TQvPngStruct* png_ptr, TQvPngInfo* info_ptr, const TQvPngColor16* background)
{
    Guarded(png_ptr,
        [&] { png_set_bKGD(png_ptr->png, Info(info_ptr), reinterpret_cast<png_const_color_16p>(background)); });
}

QVPNG_EXPORT void qv_png_set_tRNS(TQvPngStruct* png_ptr, TQvPngInfo* info_ptr, const uint8_t* trans_alpha,
    int num_trans, const TQvPngColor16* trans_color)
{
    Guarded(png_ptr, [&] {
        // Both pointers go to libpng unchanged; trans_color is reinterpreted under the layout
        // check at the top.
        png_set_tRNS(
            png_ptr->png, Info(info_ptr), trans_alpha, num_trans, reinterpret_cast<png_const_color_16p>(trans_color));
    });
}

QVPNG_EXPORT void qv_png_set_background(TQvPngStruct* png_ptr, const TQvPngColor16* background_color,
    int background_gamma_code, int need_expand, double background_gamma)
{
    Guarded(png_ptr, [&] {
        png_set_background(png_ptr->png, reinterpret_cast<png_const_color_16p>(background_color), background_gamma_code,
            need_expand, background_gamma);
    });
}

QVPNG_EXPORT int qv_png_set_interlace_handling(TQvPngStruct* png_ptr)
{
    int passes = 0;
    // 0 on failure; otherwise libpng's pass count, 7 for an interlaced image and 1 for any other.
    Guarded(png_ptr, [&] { passes = png_set_interlace_handling(png_ptr->png); });
    return passes;
}

QVPNG_EXPORT void qv_png_read_row(TQvPngStruct* png_ptr, uint8_t* row, uint8_t* display_row)
{
    // A fatal error mid-row leaves the handle failed; each later row call then returns at once
    // without reading.
    Guarded(png_ptr, [&] { png_read_row(png_ptr->png, row, display_row); });
}

QVPNG_EXPORT void qv_png_write_row(TQvPngStruct* png_ptr, const uint8_t* row)
{
    Guarded(png_ptr, [&] { png_write_row(png_ptr->png, row); });
}

QVPNG_EXPORT void qv_png_write_info(TQvPngStruct* png_ptr, TQvPngInfo* info_ptr)
{
    Guarded(png_ptr, [&] { png_write_info(png_ptr->png, Info(info_ptr)); });
}

QVPNG_EXPORT void qv_png_write_end(TQvPngStruct* png_ptr, TQvPngInfo* info_ptr)
{
    Guarded(png_ptr, [&] { png_write_end(png_ptr->png, Info(info_ptr)); });
}

QVPNG_EXPORT void qv_png_read_image(TQvPngStruct* png_ptr, uint8_t** image)
{
    // image is the array of row pointers, one per row, filled in a single guarded call.
    Guarded(png_ptr, [&] { png_read_image(png_ptr->png, image); });
}

QVPNG_EXPORT void qv_png_read_end(TQvPngStruct* png_ptr, TQvPngInfo* info_ptr)
{
    Guarded(png_ptr, [&] { png_read_end(png_ptr->png, Info(info_ptr)); });
}

QVPNG_EXPORT uint32_t qv_png_get_sRGB(TQvPngStruct* png_ptr, TQvPngInfo* info_ptr, int* file_srgb_intent)
{
    uint32_t result = 0;
    Guarded(png_ptr, [&] { result = png_get_sRGB(png_ptr->png, Info(info_ptr), file_srgb_intent); });
    return result;
}

QVPNG_EXPORT void qv_png_set_sRGB(TQvPngStruct* png_ptr, TQvPngInfo* info_ptr, int srgb_intent)
{
    Guarded(png_ptr, [&] { png_set_sRGB(png_ptr->png, Info(info_ptr), srgb_intent); });
}

QVPNG_EXPORT uint32_t qv_png_get_valid(TQvPngStruct* png_ptr, TQvPngInfo* info_ptr, uint32_t flag)
{
    uint32_t result = 0;
    // 0 on failure looks the same as a flag that is not set.
    Guarded(png_ptr, [&] { result = png_get_valid(png_ptr->png, Info(info_ptr), flag); });
    return result;
}

QVPNG_EXPORT void qv_png_set_compression_level(TQvPngStruct* png_ptr, int level)
{
    Guarded(png_ptr, [&] { png_set_compression_level(png_ptr->png, level); });
}

QVPNG_EXPORT void qv_png_set_filler(TQvPngStruct* png_ptr, uint32_t filler, int flags)
{
    Guarded(png_ptr, [&] { png_set_filler(png_ptr->png, filler, flags); });
}

// Every export matches the declaration the program binds it with.
#define QVPNG_CHECK_SIGNATURE(result, name, params)                                                                    \
    static_assert(std::is_same_v<decltype(&qv_##name), result(*) params>, "signature of qv_" #name);
// Each (result, name, params) entry of the list expands to a check that stops the build, naming
// the function, when an export's type differs.
QV_PNG_FUNCTIONS(QVPNG_CHECK_SIGNATURE)
