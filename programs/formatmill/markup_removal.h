#pragma once
// Removing all mark-up from a text, as the batch converter's "removing all
// tags" and its remove-all-tags instruction do: what is left is the text a
// browser would show, its words whole. Comments, script and style elements
// go whole, then every tag within tagSpan characters (both brackets
// counted); a "<" that starts no tag ("1 < 2", "<3") is text. Taking a tag
// away leaves nothing in its place: the converter ends its own lines at
// blocks before this step. The rules are the page reader's (HtmlMarkupRemoved).

#include "core/html_utils.h"

inline QString TextWithoutMarkup(QStringView text, int32_t tagSpan)
{
    return HtmlMarkupRemoved(text, tagSpan, THtmlTagBreaks::Dropped);
}
