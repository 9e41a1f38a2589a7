#pragma once
// Removing all mark-up from a text, as the batch converter's "removing all
// tags" and its remove-all-tags instruction do: what is left is the text a
// browser would show, its words whole. Comments, script and style elements
// go whole, then every tag within tagSpan characters (both brackets
// counted); a "<" that starts no tag ("1 < 2", "<3") is text. Taking a tag
// away leaves nothing in its place: the converter ends its own lines at
// blocks before this step. The rules are the page reader's (HtmlMarkupRemoved).

#include "core/html_utils.h"

#include <QString>
#include <QStringView>

#include <cstdint>

inline QString TextWithoutMarkup(QStringView text, int32_t tagSpan)
{
    return HtmlMarkupRemoved(text, tagSpan, THtmlTagBreaks::Dropped);
}

// The converter's mark-up step (the ends of paragraphs, divisions, headings
// and line-break tags made line ends, then TextWithoutMarkup) on a text
// given in pieces, piece after piece: the pieces' results, joined, are the
// step's result on the pieces joined, wherever they were cut. A tag, a
// comment, a script or a style element that a piece leaves open waits for
// the pieces after it, and so does the text after it: what is held is a tag
// span (a comment or element not closed holds the text until it closes, or
// until the last piece shows that it never does).
class TMarkupRemovalInPieces {
public:
    explicit TMarkupRemovalInPieces(int32_t tagSpan) : tagSpan_(tagSpan) {}

    // What is known of the result once the piece has come; last says that
    // no piece follows it.
    QString Take(QStringView piece, bool last);

private:
    // The part of rawHeld_ whose line-ending tags are told without the
    // text after it.
    qsizetype blockEndsTold(bool last) const;
    bool mayCloseHeldSpan(QStringView marked) const;

    int32_t tagSpan_;
    QString rawHeld_;     // the source text whose line-ending tags are not yet told
    QString markedHeld_;  // their result, not yet walked for mark-up
    // markedHeld_ starts with a comment or element that was not closed.
    bool spanOpen_ = false;
};
