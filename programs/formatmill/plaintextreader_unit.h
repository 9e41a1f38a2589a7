#pragma once
// The text of the file the batch converter is working on, as lines, with the
// character kinds of the text, the repair of UTF-8 text that was read as
// 8-bit text, and the scrambled form of the text for saving.

#include "outside/possibly_dodgy_text_stringlist.h"
#include "programs/formatmill/file_filter_type.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TPlainTextReaderCType1 : public TPossiblyDodgyTextStringlist {
public:
    TPlainTextReaderCType1() = default;

    // The lines, each followed by CR LF.
    QString Text() const override;
    // When the list holds 8-bit text and the incoming text, narrowed back to
    // the bytes of that code page, is valid UTF-8 with at least one sequence
    // of two or more bytes, the UTF-8 decoding is stored instead and the
    // list's encoding becomes UTF-8 (without mark). The character kinds are
    // worked out for what is stored.
    void SetText(const QString &text) override;
    // Stores a step's result as it is: no repair, no kinds.
    void StoreTextDirect(QString text)
    {
        lastLineOpen_ = !text.isEmpty() && !text.endsWith(u'\n') && !text.endsWith(u'\r');
        StoreLines(std::move(text));
    }
    // A piece of a text that a step gave through StoreTextDirect, its line
    // breaks made CR LF as Text() makes them, but without the CR LF that
    // Text() puts after a last line the step left open: the next piece goes
    // on with that line. The lines are gone then.
    QString TakePiece()
    {
        QString text = TakeText();
        if (lastLineOpen_)
            text.chop(2);
        return text;
    }
    // The text in place of the lines, which are gone then: a step that makes
    // a new text of it holds that text and its result, not the lines too.
    QString TakeText()
    {
        QString text = Text();
        Clear();
        return text;
    }
    // Lets the kinds go, and with them the lines last set (which they keep
    // until asked for): for a user of the text that never asks for them.
    void ForgetKinds()
    {
        kindsOf_ = QString();
        kinds_.clear();
        kindsKnown_ = false;
    }
    // Stores a step's lines as they are; none may hold a CR or LF.
    void StoreLineList(QStringList lines) { StoreLinesAsTheyAre(std::move(lines)); }

    // With Encrypted set, writes encrypted_string as a scrambled file (the
    // encoding is then not used); otherwise the lines in the encoding. A
    // scrambled save of a string that is not a scrambled form fails. Where
    // encrypted_string is the mark alone (ScrambleMarkOf the text), the
    // text's units it counts are scrambled as they are written.
    bool SaveToFile(const QString &fileName, const TTextFileEncoding &encoding,
                    QString *error = nullptr) const override;
    using TPossiblyDodgyTextStringlist::SaveToFile;

    void SetEncryptedString(const QString &value) { encrypted_string = value; }

    // Looks for a text in the lines (joined as Text() gives them): anywhere,
    // before the first before_string, or after the first between1_string up
    // to the next between2_string (markers excluded; a missing marker finds
    // nothing). Without try_them_all, true when StringFound occurs there;
    // with it, the items of AStrings are tried in order and the first that
    // occurs is put into StringFound (an empty or missing list then finds
    // nothing). Comparisons are exact and find text inside words too.
    bool FoundInText(const QStringList *AStrings, const QString &before_string, const QString &between1_string,
                     const QString &between2_string, QString &StringFound, TFileFilterPlaceType place,
                     bool try_them_all) const;

    QString encrypted_string;
    // The CT_CTYPE1 kinds of the text last set through SetText, two entries
    // more than it has characters (the last two 0). Worked out when first
    // asked for: a conversion that never looks at them does not pay for them.
    const std::vector<uint16_t> &Wchar_kinds_start() const;
    bool Encrypted = false;

private:
    // The text SetText stored (shared with the list until a step changes
    // it), and its kinds once asked for.
    QString kindsOf_;
    // Whether the text last stored directly ended inside a line.
    bool lastLineOpen_ = false;
    mutable bool kindsKnown_ = false;
    mutable std::vector<uint16_t> kinds_;
};
