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
    CHECK(TCheckSignature, 57)
    CHECK(TChosenFile_BaseRec, 72)
    CHECK(TChosenFileDetailsFullRec, 80)
    CHECK(TFileInfoExtraStatsRec, 40)
    CHECK(TFileHandledRec, 56)
    CHECK(TSearchStatsRec, 60)
    CHECK(one_text_stats_rec, 332)
    CHECK(TTimeLineDataRec, 117)
    CHECK(grid_head_type32, 204)
    CHECK(drawgrid_data_rec, 504)
    CHECK(TMVPrinter_rec, 920)
    CHECK(MV_keywords_settings_type32, 2664)
    CHECK(TKeyWord_Database_settings, 68)
    CHECK(TDetConsistSettings, 56)
    CHECK(wordlist_settings_rec, 24)
    CHECK(TMutual_info_settings32, 180)
    CHECK(TWordClusterSettingsRec, 40)
    CHECK(wordlist_index_settings_rec, 3352)
    CHECK(TCollocateEntryRec32, 272)
    CHECK(TKeyword_entry_rec, 60)
    CHECK(TLangFilenameAndColour, 1060)
    CHECK(TGeneralPlotSettings, 60)
    CHECK(TMovingWindowSettingsRec, 32)
    CHECK(TConcplotChoices, 28)
#undef CHECK
}
