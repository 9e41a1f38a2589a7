#pragma once
// Cell comments and rich-format text.
//
// A sheet keeps its comments in a TCellComments list keyed by cell. A lookup
// of a cell without a comment gives a fresh temporary comment that the list
// keeps but does not count; it becomes stored the first time one of its
// setters keeps a value. Comments are handed out as shared handles: a handle
// stays safe to touch after a later lookup, after Clear and after the list
// is gone (then it is detached and its setters store nothing).
//
// The rich-format description is a small text language of this library that
// says which characters of a text use which font:
//   first-last(key:value;key:value;);
// with 1-based character positions (both included) and the keys
//   style:  any of b (bold), i (italic), u (underline)
//   color:  hexadecimal blue-green-red colour, with or without a leading "$"
//   size:   the height in points
//   font:   the typeface name
//   script: super or sub
// e.g. "1-5(style:b;color:000000;size:10;font:Arial;);". Text outside every
// group uses the base font of the cell or text box.

#include "spreadsheet/HList.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

class TCellComments;
class TVirtualFontTable;

// The library's default row height and column width in pixels: 17 and 64 at
// exactly 96 pixels per inch, 22 and 80 at any other screen resolution.
int32_t DefaultRowHeightPx();
int32_t DefaultColumnWidthPx();

class TCellComment : public std::enable_shared_from_this<TCellComment> {
public:
    // Not stored; empty text, author and rich format; a box of twice the
    // default column width by five times the default row height less 2.
    TCellComment(TCellComments *AOwner, uint16_t ARow, uint16_t AColumn);
    TCellComment(const TCellComment &) = delete;
    TCellComment &operator=(const TCellComment &) = delete;

    uint16_t Row() const { return FRow; }
    uint16_t Column() const { return FColumn; }
    bool Stored() const { return FStored; }
    const QString &Text() const { return FText; }
    const QString &Author() const { return FAuthor; }
    const QByteArray &RichFormat() const { return FRichFormat; }
    uint16_t WidthPx() const { return FWidthPx; }
    uint16_t HeightPx() const { return FHeightPx; }

    // A different value is taken; a non-empty one stores the comment.
    void SetText(const QString &AText);
    void SetAuthor(const QString &AAuthor);
    void SetRichFormat(const QByteArray &ARichFormat);
    // Always store the comment.
    void SetWidthPx(uint16_t AWidthPx);
    void SetHeightPx(uint16_t AHeightPx);

    // A stored comment leaves its list; a temporary one is left as it is.
    void Clear();
    // Text and description, with the author in bold in front when asked;
    // an empty description gives the whole text in Tahoma 8.
    void Assign(const QString &AText, const QString &AAuthor, const QByteArray &ARichFormat, bool AddAuthorToText);
    void AssignWithSize(const QString &AText, const QString &AAuthor, const QByteArray &ARichFormat,
                        uint16_t AWidthPx, uint16_t AHeightPx, bool AddAuthorToText);

private:
    friend class TCellComments;
    void Changed();

    TCellComments *FOwner;
    std::weak_ptr<void> FOwnerAlive;
    uint16_t FRow;
    uint16_t FColumn;
    bool FStored = false;
    QString FText;
    QString FAuthor;
    QByteArray FRichFormat;
    uint16_t FWidthPx;
    uint16_t FHeightPx;
};

class TCellComments {
public:
    TCellComments();
    ~TCellComments();
    TCellComments(const TCellComments &) = delete;
    TCellComments &operator=(const TCellComments &) = delete;

    // Raises EXLSError 5 "Invalid row or column number." for a column of
    // 256 or more (or below 0).
    static void CheckCommentColumn(int32_t AColumn);
    // The stored comment of the cell, or a new temporary comment for it
    // (the previous temporary comment is released). Never changes Count.
    // Raises EXLSError 5 for a column outside 0..255 or a row outside
    // 0..65535, and then keeps the temporary comment it had.
    std::shared_ptr<TCellComment> GetComment(int32_t ARow, int32_t AColumn);
    // The stored comment of the cell, or null.
    std::shared_ptr<TCellComment> FindComment(int32_t ARow, int32_t AColumn) const;

    // Stores AComment unless it is stored already or another stored comment
    // holds its cell (a stale handle then stays unstored).
    void CommentChanged(TCellComment *AComment);
    void StoreComment(TCellComment *AComment);
    // Only for a stored comment: it leaves the list.
    void RemoveComment(TCellComment *AComment);
    // Text, author, rich format and size through the setters, so the
    // destination is stored.
    void Copy(const TCellComment &ASource, TCellComment &ADest);

    // The stored comment at a list position; raises EListError outside.
    std::shared_ptr<TCellComment> GetItem(int32_t Position) const;
    int32_t Count() const { return static_cast<int32_t>(FStoredComments.size()); }

private:
    friend class TCellComment;
    static QByteArray KeyOf(uint16_t ARow, uint16_t AColumn);

    std::shared_ptr<int> FAlive;
    std::unique_ptr<THashedList> FItems;
    QList<std::shared_ptr<TCellComment>> FStoredComments;  // in FItems' order
    std::shared_ptr<TCellComment> FTmpItem;
};

// Rich-format routines. All positions are 1-based characters of the text;
// the font table is the workbook's. A position pair or size that is not a
// decimal integer, or a colour that is not hexadecimal, raises EConvertError
// before the table changes.

// The font described by one group's inside, on top of the base font: the
// position of an equal table font, added when new. An inside with no known key
// gives ABaseFont.
int32_t FontFromRichFormatSpec(const QByteArray &ASpec, int32_t ABaseFont, TVirtualFontTable &AFontTable);
// The group describing table font AFont over AFirst..ALast; empty for a
// position outside the table.
void FontToRichFormatGroup(int32_t AFirst, int32_t ALast, int32_t AFont, QByteArray &AText,
                           TVirtualFontTable &AFontTable);
// Formatting runs of a shared string: per group, 4-byte runs (position,
// file font number) for the start and for the end back in the base font.
// Positions are kept inside a text of ATextLength characters: a group is cut
// to the text and dropped when nothing of it is left.
void RichFormatToStringRuns(const QByteArray &ADescription, int32_t ATextLength, int32_t ABaseFont,
                            TVirtualFontTable &AFontTable, QByteArray &ARuns);
// Formatting runs of a comment's text box: 8-byte runs (position, file font
// number, four zero bytes); a closing run that an adjacent group's start
// replaces is left out. The same bounds as RichFormatToStringRuns.
void RichFormatToTxoRuns(const QByteArray &ADescription, int32_t ATextLength, int32_t ABaseFont,
                         TVirtualFontTable &AFontTable, QByteArray &ARuns);
// Every group's positions raised by AOffset.
void ShiftRichFormat(const QByteArray &ADescription, int32_t AOffset, QByteArray &AResult);
// The width in pixels that a text in its fonts needs, as the column auto-fit
// estimates it; at least 12 for a text that is not empty, 0 for an empty one.
// ARotation is the cell's rotation code (90 gives the height).
int32_t RichTextWidthPx(const QString &AText, int32_t ARotation, const QByteArray &ADescription,
                        TVirtualFontTable &AFontTable, int32_t ABaseFont);
