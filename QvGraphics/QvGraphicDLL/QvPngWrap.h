#pragma once
// The PNG part of the graphics module's C interface: libpng's reading and writing functions,
// each behind a wrapper of the module that keeps libpng's errors inside the module.
//
// Every wrapper is exported under the name "qv_" + libpng's name ("qv_png_read_row"). The module
// links the distribution's shared libpng, so an export spelt exactly like a libpng function would
// clash with it: inside the module the call would bind to the wrapper itself, and a lookup of the
// plain name through the module's handle can find libpng's own function behind the module's back.
// The program binds each prefixed export to the libpng name it stands for.
//
// Errors: libpng reports a fatal error through the module's own error function, which keeps the
// message and jumps back into the wrapper that made the call (setjmp lives only in the wrappers,
// with no C++ object alive across it). The wrapper then hands the message to the client's error
// procedure and returns at once with a zero or null result. From then on the record is spent: every
// later call on it returns at once, and it may only be destroyed. The client's procedures run on the
// calling thread and must not throw. Warnings go to the client's warning procedure and never stop
// an operation.
//
// Records are handed out per call of png_create_read_struct or png_create_write_struct; different
// records may be used on different threads at the same time.

#include <cstddef>
#include <cstdint>

extern "C" {

// A libpng read or write record together with the module's error and input/output state.
struct TQvPngStruct;
// libpng's information record.
struct TQvPngInfo;

// Layouts of libpng's png_color and png_color_16.
struct TQvPngColor {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

struct TQvPngColor16 {
    uint8_t index;
    uint16_t red;
    uint16_t green;
    uint16_t blue;
    uint16_t gray;
};

// An error or warning text for the client; ErrorPtr is the pointer given at creation.
using TQvPngMessageProc = void (*)(void* ErrorPtr, const char* Message);
// Reads up to Length bytes, returning how many it gave; fewer than asked is a read error.
using TQvPngReadProc = size_t (*)(void* IoPtr, uint8_t* Data, size_t Length);
// Writes Length bytes, returning how many were taken; fewer than asked is a write error.
using TQvPngWriteProc = size_t (*)(void* IoPtr, const uint8_t* Data, size_t Length);
using TQvPngFlushProc = void (*)(void* IoPtr);

} // extern "C"

// Every bound PNG function in binding order, with its result type and parameter list. The program
// declares its bound types from this list (QvPngDef) and the module checks each wrapper against
// it at compile time, so the two can never disagree.
#define QV_PNG_FUNCTIONS(X)                                                                                            \
    X(int, png_sig_cmp, (const uint8_t* sig, size_t start, size_t num_to_check))                                       \
    X(TQvPngStruct*, png_create_read_struct,                                                                           \
        (const char* user_png_ver, void* error_ptr, TQvPngMessageProc error_fn, TQvPngMessageProc warn_fn))            \
    X(TQvPngStruct*, png_create_write_struct,                                                                          \
        (const char* user_png_ver, void* error_ptr, TQvPngMessageProc error_fn, TQvPngMessageProc warn_fn))            \
    X(TQvPngInfo*, png_create_info_struct, (TQvPngStruct * png_ptr))                                                   \
    X(void, png_destroy_read_struct,                                                                                   \
        (TQvPngStruct * *png_ptr_ptr, TQvPngInfo * *info_ptr_ptr, TQvPngInfo * *end_info_ptr_ptr))                     \
    X(void, png_destroy_write_struct, (TQvPngStruct * *png_ptr_ptr, TQvPngInfo * *info_ptr_ptr))                       \
    X(size_t, png_get_rowbytes, (TQvPngStruct * png_ptr, TQvPngInfo * info_ptr))                                       \
    X(void, png_read_update_info, (TQvPngStruct * png_ptr, TQvPngInfo * info_ptr))                                     \
    X(void, png_set_sig_bytes, (TQvPngStruct * png_ptr, int num_bytes))                                                \
    X(void, png_set_read_fn, (TQvPngStruct * png_ptr, void* io_ptr, TQvPngReadProc read_data_fn))                      \
    X(void, png_set_write_fn,                                                                                          \
        (TQvPngStruct * png_ptr, void* io_ptr, TQvPngWriteProc write_data_fn, TQvPngFlushProc output_flush_fn))        \
    X(void*, png_get_io_ptr, (TQvPngStruct * png_ptr))                                                                 \
    X(void, png_read_info, (TQvPngStruct * png_ptr, TQvPngInfo * info_ptr))                                            \
    X(uint32_t, png_get_IHDR,                                                                                          \
        (TQvPngStruct * png_ptr, TQvPngInfo * info_ptr, uint32_t * width, uint32_t * height, int* bit_depth,           \
            int* color_type, int* interlace_method, int* compression_method, int* filter_method))                      \
    X(void, png_set_IHDR,                                                                                              \
        (TQvPngStruct * png_ptr, TQvPngInfo * info_ptr, uint32_t width, uint32_t height, int bit_depth,                \
            int color_type, int interlace_method, int compression_method, int filter_method))                          \
    X(uint32_t, png_get_PLTE,                                                                                          \
        (TQvPngStruct * png_ptr, TQvPngInfo * info_ptr, TQvPngColor * *palette, int* num_palette))                     \
    X(void, png_set_PLTE,                                                                                              \
        (TQvPngStruct * png_ptr, TQvPngInfo * info_ptr, const TQvPngColor* palette, int num_palette))                  \
    X(uint32_t, png_get_gAMA, (TQvPngStruct * png_ptr, TQvPngInfo * info_ptr, double* file_gamma))                     \
    X(void, png_set_gAMA, (TQvPngStruct * png_ptr, TQvPngInfo * info_ptr, double file_gamma))                          \
    X(void, png_set_gamma, (TQvPngStruct * png_ptr, double screen_gamma, double override_file_gamma))                  \
    X(uint32_t, png_get_pHYs,                                                                                          \
        (TQvPngStruct * png_ptr, TQvPngInfo * info_ptr, uint32_t * res_x, uint32_t * res_y, int* unit_type))           \
    X(void, png_set_pHYs,                                                                                              \
        (TQvPngStruct * png_ptr, TQvPngInfo * info_ptr, uint32_t res_x, uint32_t res_y, int unit_type))                \
    X(uint32_t, png_get_oFFs,                                                                                          \
        (TQvPngStruct * png_ptr, TQvPngInfo * info_ptr, int32_t * offset_x, int32_t * offset_y, int* unit_type))       \
    X(void, png_set_strip_16, (TQvPngStruct * png_ptr))                                                                \
    X(void, png_set_packing, (TQvPngStruct * png_ptr))                                                                 \
    X(void, png_set_bgr, (TQvPngStruct * png_ptr))                                                                     \
    X(uint32_t, png_get_bKGD, (TQvPngStruct * png_ptr, TQvPngInfo * info_ptr, TQvPngColor16 * *background))            \
    X(void, png_set_bKGD, (TQvPngStruct * png_ptr, TQvPngInfo * info_ptr, const TQvPngColor16* background))            \
    X(void, png_set_tRNS,                                                                                              \
        (TQvPngStruct * png_ptr, TQvPngInfo * info_ptr, const uint8_t* trans_alpha, int num_trans,                     \
            const TQvPngColor16* trans_color))                                                                         \
    X(void, png_set_background,                                                                                        \
        (TQvPngStruct * png_ptr, const TQvPngColor16* background_color, int background_gamma_code, int need_expand,    \
            double background_gamma))                                                                                  \
    X(void, png_set_swap, (TQvPngStruct * png_ptr))                                                                    \
    X(void, png_set_packswap, (TQvPngStruct * png_ptr))                                                                \
    X(int, png_set_interlace_handling, (TQvPngStruct * png_ptr))                                                       \
    X(void, png_read_row, (TQvPngStruct * png_ptr, uint8_t * row, uint8_t * display_row))                              \
    X(void, png_write_row, (TQvPngStruct * png_ptr, const uint8_t* row))                                               \
    X(void, png_write_info, (TQvPngStruct * png_ptr, TQvPngInfo * info_ptr))                                           \
    X(void, png_write_end, (TQvPngStruct * png_ptr, TQvPngInfo * info_ptr))                                            \
    X(void, png_read_image, (TQvPngStruct * png_ptr, uint8_t * *image))                                                \
    X(void, png_read_end, (TQvPngStruct * png_ptr, TQvPngInfo * info_ptr))                                             \
    X(uint32_t, png_get_sRGB, (TQvPngStruct * png_ptr, TQvPngInfo * info_ptr, int* file_srgb_intent))                  \
    X(void, png_set_sRGB, (TQvPngStruct * png_ptr, TQvPngInfo * info_ptr, int srgb_intent))                            \
    X(uint32_t, png_get_valid, (TQvPngStruct * png_ptr, TQvPngInfo * info_ptr, uint32_t flag))                         \
    X(void, png_set_compression_level, (TQvPngStruct * png_ptr, int level))                                            \
    X(void, png_set_filler, (TQvPngStruct * png_ptr, uint32_t filler, int flags))                                      \
    X(void, png_set_invert_alpha, (TQvPngStruct * png_ptr))                                                            \
    X(void, png_set_swap_alpha, (TQvPngStruct * png_ptr))                                                              \
    X(void, png_set_gray_to_rgb, (TQvPngStruct * png_ptr))                                                             \
    X(void, png_set_expand, (TQvPngStruct * png_ptr))                                                                  \
    X(void, png_set_gray_1_2_4_to_8, (TQvPngStruct * png_ptr))                                                         \
    X(void, png_set_palette_to_rgb, (TQvPngStruct * png_ptr))                                                          \
    X(void, png_set_tRNS_to_alpha, (TQvPngStruct * png_ptr))

// The prefix of the module's export names.
#define QV_PNG_EXPORT_PREFIX "qv_"
