#pragma once
// Texts given out from one block of code units, each holding the block
// through Qt's own count: many short texts then cost no heap block each.

#include <QString>

#include <algorithm>
#include <climits>
#include <cstddef>

// The counts of all the texts a block gives out are taken in one step when
// it is made (one locked add per text would stall every text made) and
// those not used are handed back when it goes; the block itself holds a
// count of its own all the while, so neither step can free it. Each text
// ends in a zero, as a text of its own would; one changed later copies
// itself out first, as the block is shared.
class TSharedTextBlock {
public:
    // A block of units of room, of which the first filled are written,
    // giving out at most texts texts.
    TSharedTextBlock(QString block, qsizetype filled, size_t texts)
        : fBlock(std::move(block)), fFilled(filled), fRefsLeft(texts <= size_t(MaxRefs) ? int(texts) : 0)
    {
        if (fRefsLeft > 0)
            Header()->ref_.fetchAndAddRelaxed(fRefsLeft);
    }
    ~TSharedTextBlock()
    {
        if (fRefsLeft > 0)
            Header()->ref_.fetchAndSubRelaxed(fRefsLeft);
    }
    TSharedTextBlock(const TSharedTextBlock &) = delete;
    TSharedTextBlock &operator=(const TSharedTextBlock &) = delete;

    // Room for texts of units code units in all, their zeros included.
    static TSharedTextBlock Room(size_t units, size_t texts)
    {
        return TSharedTextBlock(QString(qsizetype(units), Qt::Uninitialized), 0, texts);
    }

    // Where a text of units code units is to be written at the block's free
    // end (its zero is written already), or null when the block has not
    // that room or no count left for it. The text is given out by Adopt.
    char16_t *Reserve(qsizetype units)
    {
        if (fRefsLeft == 0 || fFilled + units + 1 > fBlock.size())
            return nullptr;
        char16_t *at = Units() + fFilled;
        at[units] = u'\0';
        fFilled += units + 1;
        return at;
    }

    // The text of units code units at at, which lies in the block, written
    // and followed by a zero: it adopts one of the counts taken for it.
    QString Adopt(const char16_t *at, qsizetype units)
    {
        --fRefsLeft;
        return QString(QString::DataPointer(Header(), const_cast<char16_t *>(at), units));
    }

    // The text, sharing the block: where it lies in the block, as it lies;
    // otherwise copied to the block's free end, or as a text of its own
    // when the block has no room or count left for it.
    QString Take(QStringView text)
    {
        const char16_t *units = Units();
        const auto *from = reinterpret_cast<const char16_t *>(text.utf16());
        const bool inBlock = from >= units && from + text.size() < units + fFilled;
        if (inBlock && fRefsLeft > 0)
            return Adopt(from, text.size());
        if (inBlock)
            return text.toString();
        char16_t *at = Reserve(text.size());
        if (!at)
            return text.toString();
        std::copy(from, from + text.size(), at);
        return Adopt(at, text.size());
    }

private:
    static constexpr int MaxRefs = INT_MAX / 2;
    QTypedArrayData<char16_t> *Header() { return fBlock.data_ptr().d_ptr(); }
    // Written in place while texts share the block: the units written are
    // never changed, and those past them are seen by no text.
    char16_t *Units() { return const_cast<char16_t *>(reinterpret_cast<const char16_t *>(fBlock.constData())); }

    QString fBlock;
    qsizetype fFilled = 0;
    int fRefsLeft = 0;
};
