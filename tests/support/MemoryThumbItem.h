#pragma once
// A row of a thumbnail list kept in memory, for the thumbnail reader's tests and benchmarks: the
// facts and the thumbnail as plain members, guarded by the row's own lock as the reader asks.
// References are not counted; the owner keeps the row alive while the reader runs.

#include "imaging/thumbnails/QvThumbReader.h"
#include "platform/vcl/GraphicsQt.h"

#include <QImage>
#include <QString>

#include <mutex>
#include <utility>

namespace testsupport {

class MemoryThumbItem : public IThumbItem {
public:
    explicit MemoryThumbItem(QString fileName)
        : fileName_(std::move(fileName))
    {
    }
    virtual ~MemoryThumbItem() = default;

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return FindListedInterface<IThumbItem>(this, iid, object) ? S_OK : E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

    QString GetFileName() override { return fileName_; }
    TSize GetThumbSize() override { return size_; }
    void SetThumbSize(const TSize& Size) override { size_ = Size; }
    TColor GetBackgroundColor() override { return color_; }
    void SetBackgroundColor(TColor Color) override { color_ = Color; }
    TDateTime GetFileDate() override { return date_; }
    void SetFileDate(TDateTime Date) override { date_ = Date; }
    void SaveThumbnail(TBitmap* Bitmap) override { thumb_ = Bitmap->Image().copy(); }
    void LoadThumbnail(TBitmap* Bitmap) override { Bitmap->SetImage(thumb_); }
    bool IsEmpty() override { return thumb_.isNull(); }
    bool GetInvalid() override { return false; }
    void Clear() override
    {
        thumb_ = QImage();
        size_ = TSize {};
        color_ = clNone;
        date_ = 0;
    }
    void Lock() override { mutex_.lock(); }
    void Unlock() override { mutex_.unlock(); }
    void Changed() override { }

    const QImage& Thumb() const { return thumb_; }

private:
    QString fileName_;
    TSize size_;
    TColor color_ = clNone;
    TDateTime date_ = 0;
    QImage thumb_;
    std::mutex mutex_;
};

} // namespace testsupport
