// Source texts whose names are not valid UTF-8 are read for editing by the
// names' own bytes, as the folder walker names them.
#include "corpus/sourcetext_edits.h"
#include "raw_names.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using testsupport::ScratchDir;

// A range with no space to replace leaves the text as it is and gives the
// range back: the text so named was read.
TEST(RawNamedSourceTexts, ARangeIsReadFromATextSoNamed)
{
    ScratchDir dir;
    RawFiles raw(dir);
    const QByteArray bytes = "one<tag>two three";
    const QString text = raw.write(testsupport::LatinCafe(".txt"), bytes);
    EXPECT_EQ(ReplaceSpacesInFileRangeA(text, '_', 1, 11), QByteArray("one<tag>two"));
    EXPECT_EQ(QString(ReplaceSpacesInFileRangeW(text, u'_', 4, 5)), QStringLiteral("<tag>"));
    EXPECT_EQ(raw.read(testsupport::LatinCafe(".txt")), bytes);
}
