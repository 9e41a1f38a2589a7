#include "outside/mdef.h"
#include "testsupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

template <class Rec>
void ExpectLayout(const char *name)
{
    SCOPED_TRACE(name);
    EXPECT_TRUE(Rec::LayoutIsContiguous());
    EXPECT_EQ(Rec().ToBytes().size(), Rec::Size);
}

}  // namespace

TEST(MdefRecords, EveryLayoutCoversItsWholeSize)
{
#define CHECK(Rec, size)              \
    EXPECT_EQ(Rec::Size, size) << #Rec; \
    ExpectLayout<Rec>(#Rec);
    CHECK(ignore_tag_type, 24)
    CHECK(fixed_character_format_rec32, 204)
    CHECK(fixed_lang_details_rec32, 1040)
    CHECK(TSectionMarkerRec, 204)
    CHECK(textsett_rec32, 3028)
    CHECK(colour_and_typeface_rec, 192)
    CHECK(TProgressParamsRec, 832)
    CHECK(TProxySettingsRec, 908)
    CHECK(TMediaMarkersRec, 1316)
    CHECK(Ttext_select_betweensW, 496)
    CHECK(Ttext_select_betweensA, 252)
    CHECK(TConcSettingsRec32, 2580)
#undef CHECK
}
