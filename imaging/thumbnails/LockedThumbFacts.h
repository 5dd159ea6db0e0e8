#pragma once
// The facts a row's stored thumbnail was made with (its size, its background colour and the file's
// date), as the rows of the thumbnail lists keep them. The reader's worker writes them while the
// GUI thread reads them, so each access holds the row's lock. The row lends that lock rather than
// the facts owning one: the row's Lock and Unlock guard its thumbnail too, and the worker calls
// back into the row while it holds them (the lock is recursive for that reason).

#include "imaging/thumbnails/QvThumbReader.h"

#include <mutex>

class TLockedThumbFacts {
public:
    explicit TLockedThumbFacts(std::recursive_mutex& lock)
        : lock_(lock)
    {
    }
    TLockedThumbFacts(const TLockedThumbFacts&) = delete;
    TLockedThumbFacts& operator=(const TLockedThumbFacts&) = delete;

    TSize ThumbSize() const
    {
        std::lock_guard guard(lock_);
        return thumbSize_;
    }
    void SetThumbSize(const TSize& size)
    {
        std::lock_guard guard(lock_);
        thumbSize_ = size;
    }
    TColor BackgroundColor() const
    {
        std::lock_guard guard(lock_);
        return backgroundColor_;
    }
    void SetBackgroundColor(TColor color)
    {
        std::lock_guard guard(lock_);
        backgroundColor_ = color;
    }
    TDateTime FileDate() const
    {
        std::lock_guard guard(lock_);
        return fileDate_;
    }
    void SetFileDate(TDateTime date)
    {
        std::lock_guard guard(lock_);
        fileDate_ = date;
    }
    // Back to no facts: size 0 x 0, no colour, date 0.
    void Reset()
    {
        std::lock_guard guard(lock_);
        thumbSize_ = TSize { 0, 0 };
        backgroundColor_ = TThumbInfo::NoColor;
        fileDate_ = 0;
    }

private:
    std::recursive_mutex& lock_;
    TSize thumbSize_ { 0, 0 };
    TColor backgroundColor_ = TThumbInfo::NoColor;
    TDateTime fileDate_ = 0;
};
