// Picture files put on a sheet, as the workbook writer reads them: from a
// file by its name, or from a stream a program hands over. The writer finds
// the picture's kind and size and holds its bytes in the drawing group.
#include "fuzz_target.h"
#include "xls_library.h"

#include "outside/rtl_exceptions.h"
#include "spreadsheet/XLSFile.h"
#include "spreadsheet/XLSWorkbook.h"

#include <QBuffer>
#include <QImage>

namespace {

enum TPictureInput : uint8_t { PictureFile, PictureStream, PictureInputs };

// Writes a workbook holding the picture; false when the writer refused it.
bool WrittenWith(const std::function<void(TXLSImages &)> &add)
{
    fuzzseeds::InstallXLSLibrary();
    try {
        TXLSFile file;
        add(*file.Workbook()->Sheets()->GetSheet(0)->Images());
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        file.SaveToStream(out);
        return true;
    } catch (const Exception &) {
        return false;
    }
}

bool ReadPictureFile(const QByteArray &picture)
{
    const QString path = fuzzing::WriteInput(picture, QStringLiteral(".png"));
    fuzzing::Reaching("readImageData");
    return WrittenWith([&](TXLSImages &images) { images.Add(path, 0, 0); });
}

bool ReadPictureStream(const QByteArray &picture)
{
    QByteArray bytes = picture;
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    fuzzing::Reaching("readWholeDevice");
    return WrittenWith([&](TXLSImages &images) { images.AddFromStream(stream, 0, 0, 1, 2); });
}

constexpr fuzzing::TChoice<TPictureInput> kReaders[] = {
    {PictureFile, ReadPictureFile},
    {PictureStream, ReadPictureStream},
};
static_assert(std::size(kReaders) == PictureInputs && fuzzing::InKindOrder(kReaders));

QByteArray ImageBytes(const char *format)
{
    QImage image(7, 3, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return buffer.data();
}

}  // namespace

bool FuzzRead(const QByteArray &input)
{
    return fuzzing::ReadChosen(input, kReaders);
}

QList<TFuzzSeed> FuzzSeeds()
{
    QList<TFuzzSeed> seeds;
    for (const char *format : {"PNG", "JPG", "BMP"})
        for (TPictureInput kind : {PictureFile, PictureStream})
            seeds.append({QStringLiteral("%1-%2").arg(QLatin1String(format)).arg(int(kind)),
                          fuzzing::Choose(kind, ImageBytes(format))});
    return seeds;
}
