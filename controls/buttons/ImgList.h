#pragma once
// A list of equally sized pictures that buttons and lists draw by index.
// Pictures are kept as ARGB32 images whose alpha is their mask.
// GUI thread only.

#include <QImage>
#include <QList>
#include <QObject>

class QPainter;

class TCustomImageList : public QObject {
    Q_OBJECT
public:
    explicit TCustomImageList(int width = 16, int height = 16, QObject* parent = nullptr);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int Count() const { return int(FImages.size()); }

    // Adds a picture, scaled to the list's size when it has another size;
    // returns its index.
    int Add(const QImage& image);
    // Adds a picture whose pixels of maskColor are transparent.
    int AddMasked(const QImage& image, QRgb maskColor);
    void Replace(int index, const QImage& image);
    void Delete(int index);
    void Clear();

    // The picture at index, or a null image for an index out of range.
    QImage GetImage(int index) const;
    void Draw(QPainter& painter, int x, int y, int index, bool enabled = true) const;

signals:
    void Change();

private:
    QImage Fit(const QImage& image) const;

    int FWidth;
    int FHeight;
    QList<QImage> FImages;
};

using TImageList = TCustomImageList;
