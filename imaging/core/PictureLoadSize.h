#pragma once
// A request that travels with the loading thread rather than through the load callbacks, whose
// arguments (Sender, FileName, Picture) have no room for it: while a TPictureLoadSizeScope lives,
// the pictures loaded on its thread are only shown as small as its function says. Given the size of
// the image in the file, the function gives the least size the loaded image must keep; a format
// that can decode reduced (JPEG) decodes at the smallest reduction that still covers it, the others
// load as always. The player opens a scope around its load callback, so that every callback
// (plain files, the editor's, the viewer's own storage) loads for the screen without knowing it.
//
// A scope belongs to the thread that made it; scopes nest, the innermost applies.

#include "platform/vclgraphics/GraphicsTypes.h"

#include <functional>

using TLeastLoadSize = std::function<TSize(const TSize& imageSize)>;

class TPictureLoadSizeScope {
public:
    explicit TPictureLoadSizeScope(TLeastLoadSize leastSize);
    ~TPictureLoadSizeScope();
    TPictureLoadSizeScope(const TPictureLoadSizeScope&) = delete;
    TPictureLoadSizeScope& operator=(const TPictureLoadSizeScope&) = delete;

    // The least size for an image of imageSize under the innermost scope of this thread; 0 x 0
    // (the whole picture) outside every scope.
    static TSize LeastSizeFor(const TSize& imageSize);

private:
    TLeastLoadSize leastSize_;
    TPictureLoadSizeScope* outer_;
};
